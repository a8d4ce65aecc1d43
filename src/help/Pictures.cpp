/*
 * Opens picture files from one folder, keeps each in a cache cell named after its accessor, and
 * draws them with masks or white left out. An accessor looks in its cell first, reads the file and
 * its double-size copy only when the cell is empty, and hands out the shared picture. The folder
 * and the cells live in one store, so changing the folder also empties the cells. Transparency is
 * worked out anew at each drawing, while a mask is joined into the pixels once, at loading.
 */
#include "help/Pictures.h"
#include "help/SharpName.h"

#include "link/Globals.h"

#include <QDir>
#include <QHash>

QImage Picture::Drawn() const
{
    return drawnOf(m_image);
}

QImage Picture::DrawnAt(qreal ratio) const
{
    // A ratio of 1.25 gets the plain copy and 1.5 the sharp one, unless the sharp one is null.
    return drawnOf(ratio >= 1.5 && !m_sharp.isNull() ? m_sharp : m_image);
}

QIcon Picture::ToIcon() const
{
    // Both copies pass through drawnOf, so the transparency mode shows the same at either pixel
    // ratio.
    QIcon icon(ToPixmap());
    if (!m_sharp.isNull())
        icon.addPixmap(QPixmap::fromImage(drawnOf(m_sharp)));
    return icon;
}

QImage Picture::drawnOf(const QImage& image) const
{
    // Modes other than 1 hand back the image as it is, sharing its pixels.
    if (Transparent != 1 || image.isNull())
        return image;
    // In this format each pixel is one QRgb, which the cast below relies on. Writing through
    // scanLine detaches the copy, so the stored picture keeps its white pixels and the mode can be
    // switched back.
    QImage drawn = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < drawn.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = 0;
    }
    return drawn;
}

void ApplyMask(QImage& picture, const QImage& mask)
{
    // The conversion gives each pixel an alpha byte to scale, even where the file had none.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Only the area both images share is touched, which keeps mask.pixel within range.
    const int width = qMin(picture.width(), mask.width());
    const int height = qMin(picture.height(), mask.height());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A mask gray of 55 lets 200 through, so an alpha of 128 becomes 128 * 200 / 255 =
            // 100, rounded down.
            const int through = 255 - qGray(mask.pixel(x, y));
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * through / 255);
        }
    }
}

namespace pictures {
namespace {

// The cache cells, by accessor, and the folder they are filled from.
struct Store {
    QString folder;
    // Kept apart from the folder's text, so that even an empty folder counts as set.
    bool folderSet = false;
    QHash<QString, PictureRef> cells;
};

Store& store()
{
    static Store s;
    return s;
}

// The copy of `file` drawn at twice the pixels, or a null image.
QImage sharpOf(const QString& file)
{
    return QImage(QDir(Folder()).filePath(SharpName(file, 2)));
}

// Opens `file` from the resources folder into `cell` unless it holds a
// picture already.
PictureRef& load(const QString& cellName, const char* file)
{
    // Indexing creates an empty cell for a new name. It stays empty when the file cannot be
    // opened, so the next call tries again.
    PictureRef& cell = store().cells[cellName];
    if (!cell) {
        QImage image(QDir(Folder()).filePath(QString::fromLatin1(file)));
        if (!image.isNull())
            cell = std::make_shared<Picture>(std::move(image), sharpOf(QString::fromLatin1(file)));
    }
    return cell;
}

} // namespace

QString Folder()
{
    if (store().folderSet)
        return store().folder;
    // With no help folder known there is nothing to go up from, and the result is empty.
    if (Globals::appHelpFolder.isEmpty())
        return {};
    // A help folder "/a/help" becomes "/a/help/..", which cleans to "/a".
    return QDir::cleanPath(QDir(Globals::appHelpFolder).filePath(QStringLiteral("..")));
}

void UseFolder(const QString& folder)
{
    store().folder = folder;
    store().folderSet = true;
    // Pictures already handed out live on with their holders; only later calls read from the new
    // folder.
    store().cells.clear();
}

void UseBundleFolder()
{
    store().folder.clear();
    store().folderSet = false;
    store().cells.clear();
}

PictureRef Plain(const char* cellName, const char* file)
{
    return load(QString::fromLatin1(cellName), file);
}

} // namespace pictures

PictureRef icon48()
{
    PictureRef& cell = pictures::store().cells[QStringLiteral("icon48")];
    if (cell)
        return cell;
    QImage image(QDir(pictures::Folder()).filePath(QStringLiteral("icon-48.png")));
    if (image.isNull())
        return nullptr;
    QImage sharp = pictures::sharpOf(QStringLiteral("icon-48.png"));
    // Joined once: later calls neither open a file nor draw.
    if (const PictureRef mask = icon48mask()) {
        // The mask is read through Image(), so its own transparency mode has no effect here.
        ApplyMask(image, mask->Image());
        // The sharp copy is kept only if the mask has a sharp copy of equal size. Otherwise it is
        // dropped, and DrawnAt falls back to the masked plain picture instead of showing an
        // unmasked one.
        if (!sharp.isNull() && sharp.size() == mask->Sharp().size())
            ApplyMask(sharp, mask->Sharp());
        else
            sharp = QImage();
    }
    cell = std::make_shared<Picture>(std::move(image), std::move(sharp));
    return cell;
}

// The accessor's name, turned into text, is also its cache key, so two accessors never share a
// cell.
#define VLA_PLAIN_PICTURE(name, file) \
    PictureRef name() { return pictures::Plain(#name, file); }

VLA_PLAIN_PICTURE(clock48, "clock-48.png")
VLA_PLAIN_PICTURE(icon48mask, "icon-48-mask.png")
VLA_PLAIN_PICTURE(navprint, "navprint.bmp")
VLA_PLAIN_PICTURE(navprintmask, "navprintmask.bmp")
VLA_PLAIN_PICTURE(navtslarge, "navtslarge.bmp")
VLA_PLAIN_PICTURE(navtssmall, "navtssmall.bmp")
VLA_PLAIN_PICTURE(navlstdown, "navlstdown.bmp")
VLA_PLAIN_PICTURE(navlstup, "navlstup.bmp")
VLA_PLAIN_PICTURE(navlstcoll, "navlstcoll.bmp")
VLA_PLAIN_PICTURE(navlstexp, "navlstexp.bmp")
VLA_PLAIN_PICTURE(navhistorycr, "navhistorycr.bmp")
VLA_PLAIN_PICTURE(navhistory, "navhistory.bmp")
VLA_PLAIN_PICTURE(navnextcr, "navnextcr.bmp")
VLA_PLAIN_PICTURE(navbackcr, "navbackcr.bmp")
VLA_PLAIN_PICTURE(navnext, "navnext.bmp")
VLA_PLAIN_PICTURE(navback, "navback.bmp")
VLA_PLAIN_PICTURE(navbackmask, "navbackmask.bmp")
VLA_PLAIN_PICTURE(navnextmask, "navnextmask.bmp")
VLA_PLAIN_PICTURE(navhistorymask, "navhistorymask.bmp")
VLA_PLAIN_PICTURE(navfind, "navfind.bmp")
VLA_PLAIN_PICTURE(navindex, "navindex.bmp")
VLA_PLAIN_PICTURE(navindexmask, "navindexmask.bmp")
VLA_PLAIN_PICTURE(navsearch, "navsearch.bmp")
VLA_PLAIN_PICTURE(navsearchmask, "navsearchmask.bmp")
VLA_PLAIN_PICTURE(navhomemask, "navhomemask.bmp")
VLA_PLAIN_PICTURE(contentsmask, "contentsmask.bmp")
VLA_PLAIN_PICTURE(navhome, "navhome.bmp")
VLA_PLAIN_PICTURE(bookblue, "bookblue.bmp")
VLA_PLAIN_PICTURE(bookblueopen, "bookblueopen.bmp")
VLA_PLAIN_PICTURE(grabber, "grabber.bmp")
VLA_PLAIN_PICTURE(docwhite, "docwhite.bmp")

#undef VLA_PLAIN_PICTURE
