// The picture accessors (one cached picture each, joined icon48) and the
// 32 pictures the program ships.
#include "help/Pictures.h"
#include "help/SharpName.h"

#include "dialogs/AboutWindow.h"
#include "dialogs/MyMsgBoxWin.h"
#include "helppics/HelpPictures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Ties a picture's file name to the accessor that loads that file, so one loop can take the file
// away and ask the accessor again.
struct Accessor {
    const char* file;
    std::function<PictureRef()> get;
};

const std::vector<Accessor>& accessors()
{
    // Built on the first call and kept to the end of the program, so the reference handed out
    // stays valid. In this order icon-48-mask.png stands before icon-48.png, so the mask's file is
    // already removed when the first test calls icon48.
    static const std::vector<Accessor> all = {
        {"clock-48.png", clock48},       {"icon-48-mask.png", icon48mask},   {"icon-48.png", icon48},
        {"navprint.bmp", navprint},      {"navprintmask.bmp", navprintmask}, {"navtslarge.bmp", navtslarge},
        {"navtssmall.bmp", navtssmall},  {"navlstdown.bmp", navlstdown},     {"navlstup.bmp", navlstup},
        {"navlstcoll.bmp", navlstcoll},  {"navlstexp.bmp", navlstexp},       {"navhistorycr.bmp", navhistorycr},
        {"navhistory.bmp", navhistory},  {"navnextcr.bmp", navnextcr},       {"navbackcr.bmp", navbackcr},
        {"navnext.bmp", navnext},        {"navback.bmp", navback},           {"navbackmask.bmp", navbackmask},
        {"navnextmask.bmp", navnextmask}, {"navhistorymask.bmp", navhistorymask}, {"navfind.bmp", navfind},
        {"navindex.bmp", navindex},      {"navindexmask.bmp", navindexmask}, {"navsearch.bmp", navsearch},
        {"navsearchmask.bmp", navsearchmask}, {"navhomemask.bmp", navhomemask}, {"contentsmask.bmp", contentsmask},
        {"navhome.bmp", navhome},        {"bookblue.bmp", bookblue},         {"bookblueopen.bmp", bookblueopen},
        {"grabber.bmp", grabber},        {"docwhite.bmp", docwhite},
    };
    return all;
}

// A resources folder of the program's own drawings, in the test's
// temporary folder, with every cache cell empty.
QString freshResources()
{
    // The drawings are written again on each call because tests remove and rename them, and
    // UseFolder comes last, once the files are in place. ASSERT cannot be used in a function that
    // returns a value, so a failure here is recorded and the test goes on.
    const QString folder = testsupport::TempRoot() + QStringLiteral("/Resources");
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(helppics::WriteAll(folder));
    pictures::UseFolder(folder);
    return folder;
}

QString shipped(const QString& file)
{
    // The slash is joined to the macro at compile time, so VLA_BUNDLE_RESOURCES has to be a string
    // literal.
    return QStringLiteral(VLA_BUNDLE_RESOURCES "/") + file;
}

TEST(Pictures, EachAccessorHandsOutOnePictureThatOutlivesItsFile)
{
    const QDir folder(freshResources());
    // A table short of an entry would let the loop pass without trying that accessor.
    ASSERT_EQ(accessors().size(), 32u);
    for (const Accessor& a : accessors()) {
        const PictureRef first = a.get();
        ASSERT_TRUE(first) << a.file;
        // The first get() calls the accessor, the second takes the address out of the PictureRef.
        // Comparing addresses, not contents, catches an accessor that loads an equal picture anew.
        EXPECT_EQ(a.get().get(), first.get()) << a.file;
        // The mask goes too, so icon48 could not be joined again.
        ASSERT_TRUE(QFile::remove(folder.filePath(QString::fromLatin1(a.file))));
        // With the file gone a new load would give nothing, so the same address shows that the
        // picture was kept.
        EXPECT_EQ(a.get().get(), first.get()) << a.file;
    }
}

TEST(Pictures, AMissingFileGivesNothingUntilItIsThere)
{
    const QDir folder(freshResources());
    const QString path = folder.filePath(QStringLiteral("navhome.bmp"));
    const QString aside = path + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(path, aside));
    // Asked twice while the file is away, then once more when it is back: a failed load must not
    // be remembered, or the third call would give nothing too.
    EXPECT_FALSE(navhome());
    EXPECT_FALSE(navhome());
    ASSERT_TRUE(QFile::rename(aside, path));
    const PictureRef loaded = navhome();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Width(), 19);
    EXPECT_EQ(navhome().get(), loaded.get());

    // Removed before icon48 is first called in this test, since a picture once loaded outlives its
    // file. The mask's file is still there, and must not be handed out in the icon's place.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("icon-48.png"))));
    EXPECT_FALSE(icon48());
    EXPECT_FALSE(icon48());
}

TEST(Pictures, Icon48IsJoinedWithItsMaskOnce)
{
    const QDir folder(freshResources());
    // The icon is asked for before the mask, so the join has to fetch the mask itself and cannot
    // lean on an earlier call of icon48mask.
    const PictureRef icon = icon48();
    ASSERT_TRUE(icon);
    const PictureRef mask = icon48mask();
    ASSERT_TRUE(mask);
    // The checks below read both pictures at the same coordinates, which match only if the sizes
    // do.
    ASSERT_EQ(icon->Image().size(), mask->Image().size());
    // White in the mask hides the picture, black lets it through.
    for (const QPoint p : {QPoint(0, 0), QPoint(47, 47), QPoint(24, 2)}) {
        EXPECT_EQ(qGray(mask->Image().pixel(p)), 255);
        EXPECT_EQ(qAlpha(icon->Image().pixel(p)), 0) << p.x() << "," << p.y();
    }
    EXPECT_EQ(qGray(mask->Image().pixel(24, 24)), 0);
    EXPECT_EQ(qAlpha(icon->Image().pixel(24, 24)), 255);
    // Read straight from the file, this is the picture before the join, so the join must keep the
    // colour where the mask is black, not just the opacity.
    EXPECT_EQ(icon->Image().pixel(24, 24), QImage(folder.filePath(QStringLiteral("icon-48.png"))).pixel(24, 24));
    // Once joined, the same picture: no second join over the first.
    EXPECT_EQ(icon48().get(), icon.get());
    EXPECT_EQ(icon48()->Image(), icon->Image());
}

TEST(Pictures, TransparencyModeOneHidesWhiteForEveryLaterUser)
{
    freshResources();
    const PictureRef grip = grabber();
    ASSERT_TRUE(grip);
    EXPECT_EQ(qAlpha(grip->Drawn().pixel(0, 0)), 255);
    // Set on the shared picture itself, not on a copy, so the next call of grabber() sees it. A
    // test that needs the grip opaque has to start from empty cache cells again.
    grip->Transparent = 1;
    EXPECT_EQ(grabber()->Transparent, 1);
    // The same pixel was opaque when drawn before the change, so Drawn() must follow the mode and
    // not repeat its earlier result.
    EXPECT_EQ(qAlpha(grabber()->Drawn().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(grabber()->Drawn().pixel(1, 2)), 255); // a dot of the grip
}

TEST(Pictures, ApplyMaskLetsBlackThroughAndKeepsWhatItDoesNotCover)
{
    // The picture is 4 x 2 and the mask 3 x 1, so column 3 and row 1 lie outside the mask. RGB32
    // carries no alpha, so ApplyMask has to give the picture a format that does.
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    QImage mask(3, 1, QImage::Format_RGB32);
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    mask.setPixel(1, 0, qRgb(255, 255, 255));
    mask.setPixel(2, 0, qRgb(128, 128, 128));
    ApplyMask(picture, mask);
    EXPECT_EQ(picture.pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_EQ(qAlpha(picture.pixel(1, 0)), 0);
    // Alpha is 255 less the mask's grey: 255 - 128 = 127, just as black gives 255 and white 0.
    EXPECT_EQ(qAlpha(picture.pixel(2, 0)), 127);
    EXPECT_EQ(qAlpha(picture.pixel(3, 0)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(0, 1)), 255);
}

// Every shipped picture, by the control that shows it: the largest size
// that fits there (picture offset taken off the control's size).
TEST(Pictures, TheShippedPicturesFitTheirControls)
{
    struct Fit {
        const char* file;
        int maxWidth, maxHeight;
        const char* sameSizeAs; // mask or "cr" variant: exactly as big as this
        bool whiteBackground;   // drawn with transparency mode 1
    };
    // A difference is the control's side less the picture's offset: navback.bmp may be 21 - 2 = 19
    // wide and 27 - 4 = 23 high, and its variants repeat the results. The tab buttons leave 37 -
    // 10 = 27 by 32 - 8 = 24.
    const Fit fits[] = {
        {"clock-48.png", 48, 48, nullptr, false},
        {"icon-48.png", 48, 48, nullptr, false},
        {"icon-48-mask.png", 48, 48, "icon-48.png", false},
        {"navback.bmp", 21 - 2, 27 - 4, nullptr, false},
        {"navbackcr.bmp", 19, 23, "navback.bmp", false},
        {"navbackmask.bmp", 19, 23, "navback.bmp", false},
        {"navnext.bmp", 21 - 4, 27 - 4, nullptr, false},
        {"navnextcr.bmp", 17, 23, "navnext.bmp", false},
        {"navnextmask.bmp", 17, 23, "navnext.bmp", false},
        {"navhistory.bmp", 15 - 3, 14 - 4, nullptr, false},
        {"navhistorycr.bmp", 12, 10, "navhistory.bmp", false},
        {"navhistorymask.bmp", 12, 10, "navhistory.bmp", false},
        {"navhome.bmp", 27 - 4, 27 - 4, nullptr, false},
        {"navhomemask.bmp", 23, 23, "navhome.bmp", false},
        {"navprint.bmp", 23, 23, nullptr, false},
        {"navprintmask.bmp", 23, 23, "navprint.bmp", false},
        // Tab buttons: 37 x 32, the icon at (10, 8).
        {"navindex.bmp", 27, 24, nullptr, false},
        {"navindexmask.bmp", 27, 24, "navindex.bmp", false},
        {"navsearch.bmp", 27, 24, nullptr, false},
        {"navsearchmask.bmp", 27, 24, "navsearch.bmp", false},
        {"bookblue.bmp", 27, 24, nullptr, true},
        {"contentsmask.bmp", 27, 24, "bookblue.bmp", false},
        {"bookblueopen.bmp", 27, 24, "bookblue.bmp", true},
        {"docwhite.bmp", 27, 24, "bookblue.bmp", true},
        {"navfind.bmp", 30, 22, nullptr, true},
        {"grabber.bmp", 3, 24, nullptr, true},
        {"navtssmall.bmp", 15, 16, nullptr, false},
        {"navtslarge.bmp", 15, 16, nullptr, false},
        {"navlstup.bmp", 15, 16, nullptr, false},
        {"navlstdown.bmp", 15, 16, nullptr, false},
        {"navlstcoll.bmp", 15, 16, nullptr, false},
        {"navlstexp.bmp", 15, 16, nullptr, false},
    };
    ASSERT_EQ(std::size(fits), 32u);
    int bmp = 0;
    for (const Fit& f : fits) {
        const QString file = QString::fromLatin1(f.file);
        // The bool counts as 0 or 1. Three of the 32 files are .png, which leaves the 29 expected
        // at the end.
        bmp += file.endsWith(QLatin1String(".bmp"));
        const QImage image(shipped(file));
        // Has to stop the test: an image that failed to load measures 0 x 0 and would pass both
        // upper bounds below.
        ASSERT_FALSE(image.isNull()) << f.file;
        EXPECT_LE(image.width(), f.maxWidth) << f.file;
        EXPECT_LE(image.height(), f.maxHeight) << f.file;
        if (f.sameSizeAs) {
            EXPECT_EQ(image.size(), QImage(shipped(QString::fromLatin1(f.sameSizeAs))).size()) << f.file;
        }
        if (f.whiteBackground) {
            // Mode 1 hides white, so a corner of another colour would stay visible as a box around
            // the picture.
            EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << f.file;
        }
    }
    EXPECT_EQ(bmp, 29);
}

TEST(Pictures, TheShippedPicturesAreTheGeneratorsDrawings)
{
    // Each at its size and its sharp copy at twice the pixels, which the
    // image reader opens at pixel ratio 2 by its name.
    for (const int ratio : {1, 2}) {
        for (const helppics::DrawnPicture& drawn : helppics::DrawAll(ratio)) {
            const QString name = pictures::SharpName(drawn.file, ratio);
            const QImage file(shipped(name));
            ASSERT_FALSE(file.isNull()) << qPrintable(name);
            // Sizes are in real pixels, so at ratio 2 both sides are twice the plain picture's.
            ASSERT_EQ(file.size(), drawn.image.size()) << qPrintable(name);
            EXPECT_EQ(file.devicePixelRatio(), ratio) << qPrintable(name);
            // Images in different pixel formats compare unequal even when they look the same, so
            // both are brought to one format first.
            const QImage a = file.convertToFormat(QImage::Format_ARGB32);
            const QImage b = drawn.image.convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(a, b) << qPrintable(name) << ": run vla-helppics resources/Pictures";
        }
    }
}

// The menu entry's icon, in each size of the icon theme, is what the
// generator draws, and its 48-pixel one is the picture the windows carry:
// the program's icon joined with its mask.
TEST(Pictures, TheMenuIconIsTheGeneratorsDrawingAndTheWindowsIcon)
{
    for (const int size : helppics::kAppIconSizes) {
        const QString path = helppics::AppIconPath(size);
        const QImage file(QStringLiteral(VLA_SOURCE_ROOT "/resources/icons/") + path);
        ASSERT_FALSE(file.isNull()) << qPrintable(path);
        // Only the file's side is converted, so AppIcon must return ARGB32 itself.
        EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32), helppics::AppIcon(size))
            << qPrintable(path) << ": run vla-helppics --icons resources/icons";
    }
    // Points the accessors at the shipped files, so that icon48 joins those and not the drawings
    // an earlier test wrote.
    pictures::UseFolder(QStringLiteral(VLA_BUNDLE_RESOURCES));
    const PictureRef joined = icon48();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->Image().convertToFormat(QImage::Format_ARGB32), helppics::AppIcon(48));
    pictures::UseBundleFolder();
}

// The small windows show the joined icon: see-through corners.
TEST(Pictures, MessageQuestionAndAboutWindowsShowTheIcon)
{
    pictures::UseFolder(QStringLiteral(VLA_BUNDLE_RESOURCES));
    auto backdropCorner = [](QWidget* canvas) {
        auto* label = canvas ? canvas->findChild<QLabel*>(QStringLiteral("Backdrop")) : nullptr;
        // The lambda returns a number, so it cannot use ASSERT; it records the failure and returns
        // -1, which matches no expected value.
        EXPECT_TRUE(label);
        if (!label)
            return -1;
        const QImage image = label->pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(48, 48));
        // Packs two checks into one number: a see-through corner and an opaque centre give 0 +
        // 1000 = 1000. An opaque corner would give 1255, a centre not fully opaque less than 1000.
        return qAlpha(image.pixel(0, 0)) + 1000 * (qAlpha(image.pixel(24, 24)) == 255);
    };
    EXPECT_EQ(backdropCorner(dialogs::MyMsgBoxWin::Instance().Canvas1()), 1000);
    EXPECT_EQ(backdropCorner(dialogs::MyYesWindow::Instance().Canvas1()), 1000);
    EXPECT_EQ(backdropCorner(dialogs::AboutWindow::Instance().Canvas1()), 1000);
    // Leaves no window open for the tests that follow.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
}

} // namespace
