#pragma once
// The program's pictures: one accessor per picture file among the
// application bundle's resources. An accessor opens its file on the first
// call that finds it and hands out that same picture for the rest of the
// run, so a change one user makes (the help window sets the transparency
// mode of some) is seen by every later user. A file that cannot be opened
// gives no picture, and the next call looks for it again.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <memory>

class Picture {
public:
    explicit Picture(QImage image, QImage sharp = {}) : m_image(std::move(image)), m_sharp(std::move(sharp)) {}

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // The picture as opened (for icon48: with its mask joined in).
    const QImage& Image() const { return m_image; }

    // 0: every pixel is drawn; 1: white pixels are not drawn.
    int Transparent = 0;

    // The picture as drawing shows it: under mode 1 white pixels are
    // transparent.
    QImage Drawn() const;
    QPixmap ToPixmap() const { return QPixmap::fromImage(Drawn()); }

    // The copy drawn at twice the pixels (its "@2x" file, pixel ratio 2),
    // for screens of device pixel ratio 2; null when there is none.
    const QImage& Sharp() const { return m_sharp; }
    // The picture for a screen of device pixel ratio `ratio`, as drawing
    // shows it: the sharp copy from 1.5 up when there is one.
    QImage DrawnAt(qreal ratio) const;
    // Both copies, for views that pick by the screen's pixel ratio.
    QIcon ToIcon() const;

private:
    QImage drawnOf(const QImage& image) const;

    QImage m_image;
    QImage m_sharp;
};

using PictureRef = std::shared_ptr<Picture>;

// Lets `picture` show only where `mask` is dark: each pixel keeps the share
// of its opacity that the mask pixel at the same place is black (black lets
// the picture through, white hides it). Pixels the mask does not cover keep
// their opacity. `picture` becomes 32-bit with alpha.
void ApplyMask(QImage& picture, const QImage& mask);

namespace pictures {

// The folder the accessors open their files from: the one set last, else
// the bundle's resources (the folder above the bundle's help folder).
QString Folder();
// Opens the pictures from `folder` from now on, with every cache cell
// empty again (start-up of a test, or a program whose resources lie
// elsewhere).
void UseFolder(const QString& folder);
// Opens the pictures from the bundle's resources again, as before any
// UseFolder, with every cache cell empty.
void UseBundleFolder();

} // namespace pictures

// The accessors: nullptr while the file cannot be opened.
PictureRef clock48();
PictureRef icon48mask();
PictureRef icon48(); // joined with icon48mask once, when it loads
PictureRef navprint();
PictureRef navprintmask();
PictureRef navtslarge();
PictureRef navtssmall();
PictureRef navlstdown();
PictureRef navlstup();
PictureRef navlstcoll();
PictureRef navlstexp();
PictureRef navhistorycr();
PictureRef navhistory();
PictureRef navnextcr();
PictureRef navbackcr();
PictureRef navnext();
PictureRef navback();
PictureRef navbackmask();
PictureRef navnextmask();
PictureRef navhistorymask();
PictureRef navfind();
PictureRef navindex();
PictureRef navindexmask();
PictureRef navsearch();
PictureRef navsearchmask();
PictureRef navhomemask();
PictureRef contentsmask();
PictureRef navhome();
PictureRef bookblue();
PictureRef bookblueopen();
PictureRef grabber();
PictureRef docwhite();
