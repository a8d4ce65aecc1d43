#pragma once
// The file of a picture's copy drawn with `ratio` pixels a point:
// "navback.bmp" at 2 is "navback@2x.bmp", the name by which Qt's image
// reader opens it at pixel ratio 2. The picture drawer writes these files
// and the program opens them by the same rule.

#include <QString>

namespace pictures {

inline QString SharpName(const QString& file, int ratio)
{
    if (ratio == 1)
        return file;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return file.left(dot) + QStringLiteral("@%1x").arg(ratio) + file.mid(dot);
}

} // namespace pictures
