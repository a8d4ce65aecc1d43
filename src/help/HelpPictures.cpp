/*
 * Loads small pictures from disk on demand and joins pictures with grey masks by scaling their
 * alpha. An accessor hands its own static cell to load, which finds the file through PictureFolder
 * and fills the cell once; from then on the folder plays no part for that picture. icon48 goes a
 * step further and keeps the result of Compose. Callers share the cached Picture objects, while
 * Drawable and Compose return image values that can be altered without touching the cache.
 */
#include "help/HelpPictures.h"

#include "link/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace help {

namespace {

// Built at first use, so it is ready even for a call made during static initialisation.
QString& folderOverride()
{
    static QString folder;
    return folder;
}

// One cache cell per accessor: filled by the first call that opens the
// file, never emptied.
PictureRef load(PictureRef& cell, const char* file)
{
    if (cell)
        return cell;
    QImage image;
    const QString path = QDir(PictureFolder()).filePath(QString::fromLatin1(file));
    if (QFileInfo(path).isFile() && image.load(path) && !image.isNull()) {
        // Reached only after a full decode, so a failed load leaves the cell null rather than
        // holding an empty picture.
        cell = std::make_shared<Picture>();
        cell->image = std::move(image);
    }
    return cell;
}

} // namespace

QImage Picture::Drawable() const
{
    if (Transparent != 1)
        return image;
    // An image already in ARGB32 shares its pixels here; the non-const scanLine below detaches
    // first, so the stored picture keeps its white.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Alpha is left out of the test, and only exact white matches: 0xFFFFFFFF is cleared,
        // 0xFFFEFFFF stays.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu)
                line[x] = 0;
    }
    return out;
}

QString PictureFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    // The help book lies in the resources folder: Contents/Resources/Help.
    if (Globals::appHelpFolder.isEmpty())
        return {};
    // cleanPath drops a trailing slash; without that, path() of "Resources/Help/" would give
    // "Resources/Help" instead of "Resources".
    return QFileInfo(QDir::cleanPath(Globals::appHelpFolder)).path();
}

void SetPictureFolder(const QString& folder)
{
    // An empty string brings back the bundle's folder. Pictures already loaded stay as they are,
    // so set this before their first use.
    folderOverride() = folder;
}

#define VLA_PICTURE(name, file)                                                                                        \
    PictureRef name()                                                                                                  \
    {                                                                                                                  \
        static PictureRef cell;                                                                                        \
        return load(cell, file);                                                                                       \
    }

// Each expansion has its own static cell, so no two accessors share an object.
VLA_PICTURE(clock48, "clock-48.png")
VLA_PICTURE(icon48mask, "icon-48-mask.png")
VLA_PICTURE(navprint, "navprint.bmp")
VLA_PICTURE(navprintmask, "navprintmask.bmp")
VLA_PICTURE(navtslarge, "navtslarge.bmp")
VLA_PICTURE(navtssmall, "navtssmall.bmp")
VLA_PICTURE(navlstdown, "navlstdown.bmp")
VLA_PICTURE(navlstup, "navlstup.bmp")
VLA_PICTURE(navlstcoll, "navlstcoll.bmp")
VLA_PICTURE(navlstexp, "navlstexp.bmp")
VLA_PICTURE(navhistorycr, "navhistorycr.bmp")
VLA_PICTURE(navhistory, "navhistory.bmp")
VLA_PICTURE(navnextcr, "navnextcr.bmp")
VLA_PICTURE(navbackcr, "navbackcr.bmp")
VLA_PICTURE(navnext, "navnext.bmp")
VLA_PICTURE(navback, "navback.bmp")
VLA_PICTURE(navbackmask, "navbackmask.bmp")
VLA_PICTURE(navnextmask, "navnextmask.bmp")
VLA_PICTURE(navhistorymask, "navhistorymask.bmp")
VLA_PICTURE(navfind, "navfind.bmp")
VLA_PICTURE(navindex, "navindex.bmp")
VLA_PICTURE(navindexmask, "navindexmask.bmp")
VLA_PICTURE(navsearch, "navsearch.bmp")
VLA_PICTURE(navsearchmask, "navsearchmask.bmp")
VLA_PICTURE(navhomemask, "navhomemask.bmp")
VLA_PICTURE(contentsmask, "contentsmask.bmp")
VLA_PICTURE(navhome, "navhome.bmp")
VLA_PICTURE(bookblue, "bookblue.bmp")
VLA_PICTURE(bookblueopen, "bookblueopen.bmp")
VLA_PICTURE(grabber, "grabber.bmp")
VLA_PICTURE(docwhite, "docwhite.bmp")

#undef VLA_PICTURE

PictureRef icon48()
{
    static PictureRef cell;
    if (cell)
        return cell;
    // A local, not the cell: the unmasked picture must not be taken for the finished icon by a
    // later call.
    PictureRef opened;
    load(opened, "icon-48.png");
    if (!opened)
        return cell;
    // Joined once with its mask; later calls draw nothing.
    auto joined = std::make_shared<Picture>();
    joined->image = Compose(opened.get(), icon48mask().get(), opened->image.size());
    cell = joined;
    return cell;
}

QImage Compose(const Picture* picture, const Picture* mask, QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    if (!picture)
        return out;
    {
        // The inner block ends the painter before the pixels are written directly.
        QPainter p(&out);
        p.drawImage(0, 0, picture->Drawable());
    }
    if (!mask)
        return out;
    // The mask's raw image is read, not Drawable, since its white carries meaning.
    const QImage m = mask->image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Outside the mask picture the composed picture keeps what it has.
            if (x >= m.width() || y >= m.height())
                continue;
            // Black lets the picture through, white hides it, greys between.
            const int through = 255 - qGray(m.pixel(x, y));
            // ARGB32 is not premultiplied, so only alpha needs scaling: a mask grey of 55 gives
            // through 200, and alpha 128 becomes 128 * 200 / 255 = 100.
            const QRgb c = line[x];
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) * through / 255);
        }
    }
    return out;
}

} // namespace help
