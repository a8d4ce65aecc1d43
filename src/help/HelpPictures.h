#pragma once
// The program's own pictures: the help window's toolbar, tab and list
// button pictures with their masks, the list row icons, the splitter grip,
// the small windows' icon and the clock picture. Each is reached only
// through the accessor that bears its name; the accessor opens its file
// among the bundle's resources on the first call that finds it and hands
// out that same object for the rest of the run, so a change one caller
// makes (the transparency mode) is seen by every later caller.

#include <QImage>
#include <QString>

#include <memory>

namespace help {

struct Picture {
    QImage image;
    // 1: white pixels are not drawn (see Drawable).
    int Transparent = 0;

    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
    // The picture as it is drawn: with Transparent 1, white is see-through.
    QImage Drawable() const;
};

using PictureRef = std::shared_ptr<Picture>;

// The folder the accessors open their files from: the bundle's resources
// (the folder that holds the help book) unless set. Tests point it at a
// temporary folder.
QString PictureFolder();
void SetPictureFolder(const QString& folder);

// One accessor per picture; nullptr while its file cannot be opened (the
// next call looks again).
PictureRef clock48();
PictureRef icon48mask();
PictureRef icon48();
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

// `picture` drawn through `mask` (black lets the picture through, white
// hides it) into a fresh 32-bit picture of `size`; a missing mask lets
// everything through. The toolbar and tab buttons compose this way.
QImage Compose(const Picture* picture, const Picture* mask, QSize size);

} // namespace help
