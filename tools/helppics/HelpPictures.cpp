#include "helppics/HelpPictures.h"

#include "help/SharpName.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QScopeGuard>

namespace helppics {
namespace {

// Colours of the drawings.
const QColor kWhite(255, 255, 255);
const QColor kPaper(250, 250, 250);   // near white: stays when white is not drawn
const QColor kListFill(235, 235, 235); // the list buttons' usual face
const QColor kInk(40, 40, 40);
const QColor kGreyInk(120, 120, 120);
const QColor kIdle(128, 128, 128);    // a history button with nowhere to go
const QColor kIdleEdge(96, 96, 96);
const QColor kGo(34, 139, 58);        // a history button that leads somewhere
const QColor kGoEdge(18, 90, 36);
const QColor kBlue(47, 95, 200);
const QColor kDarkBlue(20, 45, 120);
const QColor kLightBlue(190, 215, 245);

// How many pixels each point of a drawing takes: 1, or 2 for the sharp
// copies a screen of device pixel ratio 2 shows ("@2x" files). Every
// drawing is made in points on an image of that pixel ratio, so the same
// code draws both.
int& pixelRatio()
{
    static int ratio = 1;
    return ratio;
}

QImage canvas(int w, int h, const QColor& fill, QImage::Format format = QImage::Format_RGB32)
{
    const int r = pixelRatio();
    QImage image(w * r, h * r, format);
    image.setDevicePixelRatio(r);
    image.fill(fill);
    return image;
}

// Masks: black where the picture shows, white elsewhere; one bit deep.
QImage maskFrom(const QImage& drawing)
{
    return drawing.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

// A shape filled in `fill` with a one-pixel `edge` around it, drawn
// without smoothing so that the mask of the same shape covers it exactly.
void shape(QImage& image, const QPolygon& polygon, const QColor& fill, const QColor& edge)
{
    QPainter p(&image);
    p.setPen(edge);
    p.setBrush(fill);
    p.drawPolygon(polygon);
}

QImage shapeMask(int w, int h, const QPolygon& polygon)
{
    QImage image = canvas(w, h, kWhite);
    shape(image, polygon, Qt::black, Qt::black);
    return maskFrom(image);
}

// Back and Next: an arrow; History: a small down-pointing triangle.
const QPolygon kBackArrow({QPoint(1, 9), QPoint(9, 1), QPoint(9, 6), QPoint(16, 6), QPoint(16, 12),
                           QPoint(9, 12), QPoint(9, 17)});
const QPolygon kNextArrow({QPoint(13, 9), QPoint(5, 1), QPoint(5, 6), QPoint(0, 6), QPoint(0, 12),
                           QPoint(5, 12), QPoint(5, 17)});
const QPolygon kHistoryTriangle({QPoint(0, 0), QPoint(8, 0), QPoint(4, 4)});

QImage arrow(int w, int h, const QPolygon& polygon, bool active)
{
    QImage image = canvas(w, h, kIdle);
    shape(image, polygon, active ? kGo : kIdle, active ? kGoEdge : kIdleEdge);
    return image;
}

// Home: a house with a red roof and a door.
const QPolygon kHouse({QPoint(9, 1), QPoint(18, 10), QPoint(15, 10), QPoint(15, 18), QPoint(3, 18),
                       QPoint(3, 10), QPoint(0, 10)});

QImage home()
{
    QImage image = canvas(19, 19, kIdle);
    shape(image, kHouse, QColor(240, 230, 200), QColor(90, 60, 40));
    QPainter p(&image);
    p.setPen(QColor(120, 30, 20));
    p.setBrush(QColor(190, 60, 40));
    p.drawPolygon(QPolygon({QPoint(9, 1), QPoint(18, 10), QPoint(0, 10)}));
    p.setPen(QColor(90, 60, 40));
    p.setBrush(QColor(130, 90, 50));
    p.drawRect(7, 12, 4, 6);
    p.setBrush(kLightBlue);
    p.drawRect(12, 12, 2, 2);
    return image;
}

// Print: a printer with a sheet going in and one coming out.
const QPolygon kPrinter({QPoint(4, 1), QPoint(14, 1), QPoint(14, 7), QPoint(18, 7), QPoint(18, 14),
                         QPoint(15, 14), QPoint(15, 18), QPoint(3, 18), QPoint(3, 14), QPoint(0, 14),
                         QPoint(0, 7), QPoint(4, 7)});

QImage print()
{
    QImage image = canvas(19, 19, kIdle);
    shape(image, kPrinter, kPaper, kInk);
    QPainter p(&image);
    p.setPen(kInk);
    p.setBrush(QColor(170, 170, 175));
    p.drawRect(0, 7, 18, 7);
    p.setBrush(kPaper);
    p.drawRect(3, 12, 12, 6);
    p.setPen(kGreyInk);
    p.drawLine(5, 14, 13, 14);
    p.drawLine(5, 16, 11, 16);
    p.setPen(kGo);
    p.drawPoint(16, 9);
    return image;
}

// The Index tab: a card with an alphabet tab and lines.
const QPolygon kCard({QPoint(2, 1), QPoint(13, 1), QPoint(13, 14), QPoint(2, 14)});

QImage indexCard()
{
    QImage image = canvas(16, 16, kWhite);
    shape(image, kCard, kPaper, kDarkBlue);
    QPainter p(&image);
    p.fillRect(3, 2, 3, 12, kBlue);
    p.setPen(kGreyInk);
    for (int y = 4; y <= 12; y += 3)
        p.drawLine(8, y, 11, y);
    return image;
}

// Search and Find: a magnifying glass.
void magnifier(QImage& image, const QColor& ring, const QColor& lens)
{
    QPainter p(&image);
    p.setPen(QPen(QColor(110, 70, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(10, 10, 14, 14);
    p.setPen(QPen(ring, 2));
    p.setBrush(lens);
    p.drawEllipse(QRect(1, 1, 10, 10));
}

QImage search()
{
    QImage image = canvas(16, 16, kWhite);
    magnifier(image, kDarkBlue, kLightBlue);
    return image;
}

QImage searchMask()
{
    QImage image = canvas(16, 16, kWhite);
    magnifier(image, Qt::black, Qt::black);
    return maskFrom(image);
}

// The contents list's chapter pictures and the Contents tab.
const QPolygon kBook({QPoint(3, 1), QPoint(13, 1), QPoint(13, 14), QPoint(3, 14)});

QImage bookClosed()
{
    QImage image = canvas(16, 16, kWhite);
    shape(image, kBook, kBlue, kDarkBlue);
    QPainter p(&image);
    p.setPen(kDarkBlue);
    p.drawLine(5, 1, 5, 14);
    p.setPen(kPaper);
    p.drawLine(7, 4, 11, 4);
    p.drawLine(7, 6, 11, 6);
    return image;
}

QImage bookOpen()
{
    QImage image = canvas(16, 16, kWhite);
    shape(image, QPolygon({QPoint(0, 4), QPoint(7, 3), QPoint(7, 14), QPoint(0, 14)}), kBlue, kDarkBlue);
    shape(image, QPolygon({QPoint(8, 3), QPoint(15, 4), QPoint(15, 14), QPoint(8, 14)}), kBlue, kDarkBlue);
    shape(image, QPolygon({QPoint(1, 3), QPoint(7, 2), QPoint(7, 12), QPoint(1, 13)}), kPaper, kGreyInk);
    shape(image, QPolygon({QPoint(8, 2), QPoint(14, 3), QPoint(14, 13), QPoint(8, 12)}), kPaper, kGreyInk);
    QPainter p(&image);
    p.setPen(kGreyInk);
    for (int y = 5; y <= 10; y += 2) {
        p.drawLine(3, y, 5, y);
        p.drawLine(10, y, 12, y);
    }
    return image;
}

// A page row and a search hit: a sheet with a folded corner.
QImage page()
{
    QImage image = canvas(16, 16, kWhite);
    shape(image, QPolygon({QPoint(3, 1), QPoint(9, 1), QPoint(12, 4), QPoint(12, 14), QPoint(3, 14)}), kPaper,
          kGreyInk);
    QPainter p(&image);
    p.setPen(kGreyInk);
    p.drawLine(9, 1, 9, 4);
    p.drawLine(9, 4, 12, 4);
    p.setPen(kBlue);
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(5, y, 10, y);
    return image;
}

// The splitter grip: a column of dots.
QImage grabber()
{
    QImage image = canvas(3, 24, kWhite);
    QPainter p(&image);
    for (int y = 2; y < 23; y += 3)
        p.fillRect(1, y, 1, 1, kGreyInk);
    return image;
}

// The six small list buttons: 15 x 16 glyphs on the buttons' face colour.
QImage listGlyph(const QPolygon& polygon)
{
    QImage image = canvas(15, 16, kListFill);
    shape(image, polygon, kInk, kInk);
    return image;
}

QImage letterA(int top, int bottom, int halfWidth)
{
    QImage image = canvas(15, 16, kListFill);
    QPainter p(&image);
    p.setPen(QPen(kInk, 1));
    const int mid = 7;
    p.drawLine(mid, top, mid - halfWidth, bottom);
    p.drawLine(mid, top, mid + halfWidth, bottom);
    p.drawLine(mid + 1, top + 1, mid + 1 + halfWidth, bottom);
    const int bar = (top + bottom + 2) / 2;
    p.drawLine(mid - halfWidth / 2, bar, mid + halfWidth / 2 + 1, bar);
    return image;
}

QImage boxSign(bool plus)
{
    QImage image = canvas(15, 16, kListFill);
    QPainter p(&image);
    p.setPen(kGreyInk);
    p.setBrush(kPaper);
    p.drawRect(3, 4, 8, 8);
    p.setPen(kInk);
    p.drawLine(5, 8, 9, 8);
    if (plus)
        p.drawLine(7, 6, 7, 10);
    return image;
}

// The small windows' icon: the amplifier's front with its meter and knobs.
// The program's icon, drawn on a 48-pixel grid and scaled to `size`.
QImage icon48(int size = 48)
{
    QImage image = canvas(size, size, kWhite);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (size != 48)
        p.scale(size / 48.0, size / 48.0);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(2.5, 6.5, 43, 35), 6, 6);
    p.fillPath(panel, QColor(43, 52, 64));
    p.setPen(QPen(QColor(17, 22, 28), 1));
    p.drawPath(panel);
    p.fillRect(QRectF(8, 11, 32, 15), QColor(240, 176, 48));
    p.setPen(QPen(QColor(48, 32, 0), 1.5));
    p.drawArc(QRectF(10, 14, 28, 22), 30 * 16, 120 * 16);
    p.drawLine(QPointF(24, 25), QPointF(31, 15));
    p.setPen(QPen(QColor(17, 22, 28), 1));
    p.setBrush(QColor(160, 170, 180));
    p.drawEllipse(QRectF(9, 29, 8, 8));
    p.drawEllipse(QRectF(31, 29, 8, 8));
    p.setBrush(QColor(80, 200, 90));
    p.drawEllipse(QRectF(22, 31, 4, 4));
    return image;
}

QImage icon48Mask(int size = 48)
{
    QImage image = canvas(size, size, kWhite);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (size != 48)
        p.scale(size / 48.0, size / 48.0);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(2, 6, 44, 36), 6.5, 6.5);
    p.fillPath(panel, Qt::black);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// The clock window's picture: a clock face at ten past ten.
QImage clock48()
{
    QImage image = canvas(48, 48, Qt::transparent, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 40, 60), 3));
    p.setBrush(QColor(250, 250, 245));
    p.drawEllipse(QRectF(3.5, 3.5, 41, 41));
    p.setPen(QPen(QColor(30, 40, 60), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(24, 24);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -17), QPointF(0, i % 3 == 0 ? -13 : -15));
        p.restore();
    }
    p.setPen(QPen(QColor(30, 40, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(16, 19)); // hour hand at ten
    p.setPen(QPen(QColor(30, 40, 60), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(35, 16)); // minute hand at two
    p.setPen(QPen(QColor(200, 40, 30), 1));
    p.drawLine(QPointF(24, 24), QPointF(24, 38));
    p.setBrush(QColor(30, 40, 60));
    p.drawEllipse(QRectF(22, 22, 4, 4));
    return image;
}

} // namespace

std::vector<DrawnPicture> DrawAll(int ratio)
{
    pixelRatio() = ratio;
    const auto restore = qScopeGuard([] { pixelRatio() = 1; });
    const auto bmp = [](const char* name) { return QString::fromLatin1(name) + QStringLiteral(".bmp"); };
    return {
        {QStringLiteral("clock-48.png"), clock48()},
        {QStringLiteral("icon-48-mask.png"), icon48Mask()},
        {QStringLiteral("icon-48.png"), icon48()},
        {bmp("navprint"), print()},
        {bmp("navprintmask"), shapeMask(19, 19, kPrinter)},
        {bmp("navtslarge"), letterA(2, 14, 6)},
        {bmp("navtssmall"), letterA(6, 13, 3)},
        {bmp("navlstdown"), listGlyph(QPolygon({QPoint(3, 6), QPoint(11, 6), QPoint(7, 10)}))},
        {bmp("navlstup"), listGlyph(QPolygon({QPoint(3, 10), QPoint(11, 10), QPoint(7, 6)}))},
        {bmp("navlstcoll"), boxSign(false)},
        {bmp("navlstexp"), boxSign(true)},
        {bmp("navhistorycr"), arrow(9, 6, kHistoryTriangle, true)},
        {bmp("navhistory"), arrow(9, 6, kHistoryTriangle, false)},
        {bmp("navnextcr"), arrow(15, 19, kNextArrow, true)},
        {bmp("navbackcr"), arrow(17, 19, kBackArrow, true)},
        {bmp("navnext"), arrow(15, 19, kNextArrow, false)},
        {bmp("navback"), arrow(17, 19, kBackArrow, false)},
        {bmp("navbackmask"), shapeMask(17, 19, kBackArrow)},
        {bmp("navnextmask"), shapeMask(15, 19, kNextArrow)},
        {bmp("navhistorymask"), shapeMask(9, 6, kHistoryTriangle)},
        {bmp("navfind"), search()},
        {bmp("navindex"), indexCard()},
        {bmp("navindexmask"), shapeMask(16, 16, kCard)},
        {bmp("navsearch"), search()},
        {bmp("navsearchmask"), searchMask()},
        {bmp("navhomemask"), shapeMask(19, 19, kHouse)},
        {bmp("contentsmask"), shapeMask(16, 16, kBook)},
        {bmp("navhome"), home()},
        {bmp("bookblue"), bookClosed()},
        {bmp("bookblueopen"), bookOpen()},
        {bmp("grabber"), grabber()},
        {bmp("docwhite"), page()},
    };
}

QImage AppIcon(int size)
{
    QImage icon = icon48(size).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = icon48Mask(size);
    // As the program joins its icon with the mask: the mask's black lets
    // the picture through.
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
        for (int x = 0; x < size; ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - qGray(mask.pixel(x, y)));
    }
    return icon;
}

QString AppIconPath(int size)
{
    return QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(kAppIconName));
}

bool WriteAppIcons(const QString& folder)
{
    const QDir dir(folder);
    for (const int size : kAppIconSizes) {
        const QString file = dir.filePath(AppIconPath(size));
        if (!QDir().mkpath(QFileInfo(file).path()) || !AppIcon(size).save(file, "PNG"))
            return false;
    }
    return true;
}

bool WriteAll(const QString& folder)
{
    const QDir dir(folder);
    for (const int ratio : {1, 2}) {
        for (const DrawnPicture& picture : DrawAll(ratio)) {
            const bool png = picture.file.endsWith(QLatin1String(".png"));
            if (!picture.image.save(dir.filePath(pictures::SharpName(picture.file, ratio)), png ? "PNG" : "BMP"))
                return false;
        }
    }
    return true;
}

} // namespace helppics
