#pragma once
// The program's 32 pictures, drawn by code: file name and image of each.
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

// Every picture, in a fixed order.
std::vector<DrawnPicture> DrawAll();

// Writes every picture into `folder`; false when a file cannot be written.
bool WriteAll(const QString& folder);

} // namespace helppics
