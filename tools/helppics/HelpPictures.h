#pragma once
// The program's 32 pictures, drawn by code (each also at twice the pixels): file name and image of each.
// Pictures shown with transparency mode 1 have white backgrounds (white is
// not drawn); the masks are black where their picture shows and white where
// it is hidden.

#include <QImage>
#include <QString>

#include <vector>

namespace helppics {

struct DrawnPicture {
    QString file;  // bare file name, ".bmp" or ".png"
    QImage image;
};

// Every picture, in a fixed order, drawn with `ratio` pixels a point (2:
// the sharp copies for screens of device pixel ratio 2).
std::vector<DrawnPicture> DrawAll(int ratio = 1);

// Writes every picture, and its sharp copy (pictures::SharpName), into `folder`; false when a
// file cannot be written.
bool WriteAll(const QString& folder);

// The program's icon for the desktop's icon theme (menus, task bars), in
// each size the theme is given: the 48-pixel drawing scaled, see-through
// where its mask hides it (the 48-pixel one is the picture the program
// shows as its windows' icon). Shipped in resources/icons, installed into
// share/icons.
inline constexpr const char* kAppIconName = "vla2200-utility";
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
QImage AppIcon(int size);
// The icon's file in an icon theme folder: "hicolor/NxN/apps/<name>.png".
QString AppIconPath(int size);
// Writes the icon in every size into the icon theme folder `folder`.
bool WriteAppIcons(const QString& folder);

} // namespace helppics
