/*
 * Checks the help window's toolbar and tab buttons by what they draw: the fixture writes small
 * flat-coloured pictures and masks to a folder, points the picture accessors at it and sets a
 * known palette, then tests open a viewer, grab widgets into images and compare single pixels.
 * Colours carry the meaning, blue for a navigation button with nowhere to go and red for one that
 * can be used. Picture files, palette and engine settings are put in place before the Open() that
 * is to show them. The palette belongs to the whole application, so it is put back after each
 * test.
 */
#include "HelpFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

using helptest::HelpFixture;
using helptest::Settle;

namespace {

// Installed as the palette's Dark colour in SetUp, so a pixel of this colour means bare bar with
// nothing drawn over it.
const QColor kBar(160, 160, 160);
// The viewer's DarkShade has to come out at this value when the palette's Dark is kBar; the first
// test checks that, and the edge checks rely on it.
const QColor kEdge(120, 120, 120);
const QColor kLight(240, 240, 240); // LightShade (190,190,190)

QImage Solid(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Black on the left `through` columns (the picture shows), white beyond.
QImage HalfMask(QSize size, int through)
{
    // With a width of 15 and `through` of 8, columns 0 to 7 turn black and 8 to 14 stay white.
    // Passing the full width gives an all-black mask that shows the whole picture; `through` must
    // not exceed the width.
    QImage image = Solid(size, Qt::white);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < through; ++x)
            image.setPixelColor(x, y, Qt::black);
    return image;
}

class Toolbar : public HelpFixture {
protected:
    void SetUp() override
    {
        HelpFixture::SetUp();
        QPalette p = QApplication::palette();
        // Kept before the two colours are changed, so that TearDown can restore exactly what was
        // there.
        saved = p;
        p.setColor(QPalette::Dark, kBar);
        p.setColor(QPalette::Light, kLight);
        QApplication::setPalette(p);
        pictures = testsupport::TempRoot() + "/Resources";
        QDir().mkpath(pictures);
        // A name before :: is looked up among namespaces, types and templates only, so the QString
        // member of the same name does not hide the namespace here.
        pictures::UseFolder(pictures);
        const QSize nav(15, 19);
        // The plain file is the inactive look and the "cr" file the active one; both go through
        // the same mask, so a test tells the state by colour alone.
        Save("navback.bmp", Solid(nav, Qt::blue));
        Save("navbackcr.bmp", Solid(nav, Qt::red));
        Save("navbackmask.bmp", HalfMask(nav, 8));
        Save("navnext.bmp", Solid(nav, Qt::blue));
        Save("navnextcr.bmp", Solid(nav, Qt::red));
        Save("navnextmask.bmp", HalfMask(nav, 8));
        Save("navhistory.bmp", Solid({9, 8}, Qt::blue));
        Save("navhistorycr.bmp", Solid({9, 8}, Qt::red));
        Save("navhistorymask.bmp", HalfMask({9, 8}, 9));
        Save("navhome.bmp", Solid({19, 19}, Qt::green));
        Save("navhomemask.bmp", HalfMask({19, 19}, 19));
        Save("navprint.bmp", Solid({19, 19}, Qt::yellow));
        Save("navprintmask.bmp", HalfMask({19, 19}, 19));
        // A dark blue square over pixels 4 to 11 in a white border 4 pixels wide: the border shows
        // whether white became transparent, the square whether the picture was drawn at all.
        QImage book = Solid({16, 16}, Qt::white);
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x)
                book.setPixelColor(x, y, Qt::darkBlue);
        Save("bookblue.bmp", book);
        Save("bookblueopen.bmp", book);
        Save("docwhite.bmp", book);
        Save("contentsmask.bmp", HalfMask({16, 16}, 16));
        Save("navindex.bmp", Solid({16, 16}, Qt::magenta));
        Save("navindexmask.bmp", HalfMask({16, 16}, 16));
        Save("navsearch.bmp", Solid({16, 16}, Qt::cyan));
        Save("navsearchmask.bmp", HalfMask({16, 16}, 16));
        Save("grabber.bmp", book);
        Save("navfind.bmp", book);
        // Fetched only now, because the accessors read from the folder chosen above and the files
        // have to exist by then.
        engine->IconCategory = ::bookblue();
        engine->IconCategoryOpen = ::bookblueopen();
        engine->IconPage = ::docwhite();
    }
    void TearDown() override
    {
        QApplication::setPalette(saved);
        HelpFixture::TearDown();
    }
    // ASSERT_TRUE returns from this helper only, so after a failed save the caller carries on with
    // the failure recorded.
    void Save(const char* name, const QImage& image) { ASSERT_TRUE(image.save(pictures + "/" + name, "BMP")); }

    QString pictures;
    QPalette saved;
};

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

TEST_F(Toolbar, TheBandIsTheBarColourWithItsTwoEdgeLines)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->DarkShade, kEdge);
    const QImage bar = viewer->TopNavBar()->grab().toImage();
    const int w = bar.width();
    const int h = bar.height();
    EXPECT_EQ(At(bar, 0, 10), kEdge) << "left column";
    EXPECT_EQ(At(bar, 50, h - 1), kEdge) << "bottom row";
    // The corner belongs to the bottom line, which runs the full width; the next check, at the top
    // of the same column, shows that no line goes up the right side.
    EXPECT_EQ(At(bar, w - 1, h - 1), kEdge);
    EXPECT_EQ(At(bar, w - 1, 0), kBar) << "no right or top line";
    EXPECT_EQ(At(bar, 3, 0), kBar);
    const QImage strip = viewer->TopNavSpacer()->grab().toImage();
    for (int x : {0, 100, 239})
        for (int y : {0, 3})
            EXPECT_EQ(At(strip, x, y), kBar);
}

TEST_F(Toolbar, BackNextAndHistoryShowTheirStateAndHoverFrames)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    // Grabs afresh at each call, so a check sees the button as it is after the latest step.
    const auto back = [&] { return viewer->BtnBack()->grab().toImage(); };
    // Inactive: navback through its mask at (2, 4).
    QImage img = back();
    EXPECT_EQ(At(img, 2, 4), QColor(Qt::blue));
    // Column 7 is the last one the mask lets through and row 18 the last of the 19 rows, so this
    // pixel, (9, 22), marks the far corner of the visible part.
    EXPECT_EQ(At(img, 2 + 7, 4 + 18), QColor(Qt::blue));
    EXPECT_EQ(At(img, 2 + 8, 4), kBar) << "the mask's white hides the picture";
    EXPECT_EQ(At(img, 1, 4), kBar);
    EXPECT_EQ(At(img, 0, 0), kBar);
    // Entering an inactive Back draws no frame.
    viewer->BtnBack_MouseEnter(viewer->BtnBack());
    EXPECT_EQ(At(back(), 0, 0), kBar);

    // Going to a second page gives Back somewhere to return to. Back and History must then turn
    // red, while Next stays blue because nothing lies ahead.
    viewer->LoadHelpFile(book + "/two.htm", true, false, {});
    Settle();
    ASSERT_TRUE(viewer->IsBackHistory);
    img = back();
    EXPECT_EQ(At(img, 2, 4), QColor(Qt::red));
    EXPECT_EQ(At(img, 2 + 8, 4), kBar);
    EXPECT_EQ(At(viewer->BtnHistory()->grab().toImage(), 3, 4), QColor(Qt::red));
    EXPECT_EQ(At(viewer->BtnNext()->grab().toImage(), 4, 4), QColor(Qt::blue));

    // Home: the frame on entry, the bar colour on exit, and a repaint drops it.
    const auto home = [&] { return viewer->BtnHome()->grab().toImage(); };
    viewer->BtnHome_MouseEnter(viewer->BtnHome());
    img = home();
    // The four corners of a 27 by 27 button and the middle of its top edge, enough to tell a frame
    // from a few stray pixels.
    for (QPoint p : {QPoint(0, 0), QPoint(26, 0), QPoint(0, 26), QPoint(26, 26), QPoint(13, 0)})
        EXPECT_EQ(img.pixelColor(p), viewer->LightShade);
    EXPECT_EQ(At(img, 4, 4), QColor(Qt::green));
    viewer->BtnHome_MouseExit(viewer->BtnHome());
    EXPECT_EQ(At(home(), 0, 0), kBar);
    // The frame is put back without a following exit, so it has to be PaintHome itself that clears
    // it.
    viewer->BtnHome_MouseEnter(viewer->BtnHome());
    viewer->PaintHome();
    EXPECT_EQ(At(home(), 0, 0), kBar);
    EXPECT_EQ(At(home(), 4, 4), QColor(Qt::green));
}

TEST_F(Toolbar, PrintIsOfferedOnlyWhenAskedFor)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    // Painting the whole window gives the hidden button its chance to load the picture, which the
    // check on the removed file below would then reveal.
    viewer->grab();
    EXPECT_TRUE(viewer->BtnPrint()->isHidden());
    EXPECT_FALSE(viewer->BtnPrint()->isEnabled());
    // The handler is called directly, since its own refusal is what counts here, whatever the
    // hidden widget would do with a real click.
    EXPECT_FALSE(viewer->BtnPrint_MouseDown(viewer->BtnPrint(), 1, 1));
    // Never opened: once its file is gone, the accessor has nothing.
    QFile::remove(pictures + "/navprint.bmp");
    EXPECT_EQ(::navprint(), nullptr);
    // Put back for the second viewer. The yellow pixel expected there also shows that an earlier
    // null result does not stick.
    Save("navprint.bmp", Solid({19, 19}, Qt::yellow));

    engine->ShowPrintButton = true;
    viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->BtnPrint()->isVisible());
    EXPECT_TRUE(viewer->BtnPrint()->isEnabled());
    viewer->grab();
    EXPECT_EQ(At(viewer->BtnPrint()->grab().toImage(), 4, 4), QColor(Qt::yellow));
    int prints = 0;
    CorvaneGlobals::CVPrintHook = [&] { ++prints; };
    QTest::mousePress(viewer->BtnPrint(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(prints, 1);
    // The hook outlives this test but holds a reference to the local counter, so it must be
    // cleared before the function returns. An ASSERT placed between setting and clearing it could
    // skip this.
    CorvaneGlobals::CVPrintHook = nullptr;
}

TEST_F(Toolbar, SetUpMakesTheSharedPicturesWhiteTransparent)
{
    // The second round opens a viewer on pictures the first has already marked, so the set-up has
    // to give the same result when repeated.
    for (int round = 0; round < 2; ++round) {
        CorvaneViewer* viewer = Open();
        ASSERT_NE(viewer, nullptr);
        for (const PictureRef& p :
             {::grabber(), ::navfind(), ::bookblue(), ::bookblueopen(), ::docwhite()}) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->Transparent, 1);
        }
        // Pixel (0, 0) lies in the picture's white border, so alpha 0 means that white was taken
        // as the transparent colour.
        EXPECT_EQ(viewer->VertGrabber()->Backdrop().pixelColor(0, 0).alpha(), 0);
        EXPECT_FALSE(viewer->SearchBtn()->icon().isNull());
    }
}

TEST_F(Toolbar, MissingPicturesStopNothing)
{
    for (const QString& name : QDir(pictures).entryList(QDir::Files))
        QFile::remove(pictures + "/" + name);
    // Covers an icon that is null from the start, besides the files that are gone from the folder.
    engine->IconCategory = nullptr;
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->LoadHelpFile(book + "/two.htm", true, false, {});
    const QImage back = viewer->BtnBack()->grab().toImage();
    // With its picture present, Back would be blue or red at this point, as it lies within the
    // masked-in part that starts at (2, 4).
    EXPECT_EQ(At(back, 5, 8), kBar);
    const QImage tab = viewer->BtnIndex()->grab().toImage();
    EXPECT_EQ(At(tab, 0, 10), kEdge) << "the face and its lines are drawn";
    EXPECT_EQ(At(tab, 12, 12), viewer->LightShade);
}

TEST_F(Toolbar, TabButtonsDrawTheirLinesAndSwitchOnThePress)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    // Which of the four edges (top, right, left, bottom) carry DarkShade.
    const auto edges = [&](help::PaintCanvas* canvas) {
        const QImage img = canvas->grab().toImage();
        const int w = img.width();
        const int h = img.height();
        QString out;
        out += At(img, w / 2 + 6, 0) == kEdge ? "T" : "-";
        out += At(img, w - 1, h / 2) == kEdge ? "R" : "-";
        out += At(img, 0, h / 2) == kEdge ? "L" : "-";
        out += At(img, w / 2 + 6, h - 1) == kEdge ? "B" : "-";
        return out;
    };
    // The chosen tab has no bottom line, so it opens into the page below. Contents has no left
    // line in either state, hence "TR--" when chosen and "TR-B" when not.
    EXPECT_EQ(edges(viewer->BtnContents()), "TR--");
    EXPECT_EQ(edges(viewer->BtnIndex()), "TRLB");
    EXPECT_EQ(edges(viewer->BtnSearch()), "TRLB");
    // The chapter icon through its mask at (10, 8), white see-through.
    const QImage contents = viewer->BtnContents()->grab().toImage();
    EXPECT_EQ(At(contents, 10 + 5, 8 + 5), QColor(Qt::darkBlue));
    // Picture pixel (1, 1) is in the white border, so the button's face has to show here.
    EXPECT_NE(At(contents, 10 + 1, 8 + 1), QColor(Qt::white));
    const QImage index = viewer->BtnIndex()->grab().toImage();
    EXPECT_EQ(At(index, 12, 12), QColor(Qt::magenta));
    EXPECT_EQ(At(index, 5, 5), viewer->LightShade);

    // Only a press is sent, with no release, so a switch that waited for the release would fail
    // here.
    QTest::mousePress(viewer->BtnIndex(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(viewer->HelpTabs()->Value(), 1);
    EXPECT_EQ(edges(viewer->BtnContents()), "TR-B");
    EXPECT_EQ(edges(viewer->BtnIndex()), "TRL-");
    QTest::mousePress(viewer->BtnSearch(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(edges(viewer->BtnSearch()), "TRL-");
    EXPECT_EQ(edges(viewer->BtnIndex()), "TRLB");
    viewer->grab().save(testsupport::OutputFolder() + "/help-window-toolbar.png");
}

TEST_F(Toolbar, TabSelectedFollowsItsTable)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->HelpView()->setFocus();
    struct Case {
        int tab;
        int page;       // page shown after the call
        bool contentsButtons;
        bool searchFocus;
    };
    // The rows run in order on one viewer and build on each other: 3 and -1 are no tabs, so they
    // must leave page 2 and the search focus from the row before untouched.
    const Case cases[] = {
        {1, 1, false, false}, {0, 0, true, false}, {2, 2, false, true}, {3, 2, false, true}, {-1, 2, false, true},
        {0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // Focus is moved off the search field first, so the row does not depend on TabSelected(0)
        // taking it away.
        if (c.tab == 0)
            viewer->HelpView()->setFocus();
        viewer->TabSelected(c.tab);
        EXPECT_EQ(viewer->HelpTabs()->Value(), c.page);
        for (help::PaintCanvas* b : {viewer->BtnCollapse(), viewer->BtnExpand()}) {
            EXPECT_EQ(b->isVisible(), c.contentsButtons);
            EXPECT_EQ(b->isEnabled(), c.contentsButtons);
        }
        // focusWidget() gives the window's child that was last given focus, so the check holds
        // even if the window is not the active one.
        EXPECT_EQ(viewer->focusWidget() == viewer->SearchField(), c.searchFocus);
    }
}

TEST_F(Toolbar, TheShippedPicturesDrawInTheirButtons)
{
    pictures::UseFolder(QStringLiteral(VLA_SOURCE_ROOT "/resources/Pictures"));
    // The engine still holds the icons SetUp took from the test folder, so they are fetched again
    // after the change of folder.
    engine->IconCategory = ::bookblue();
    engine->IconCategoryOpen = ::bookblueopen();
    engine->IconPage = ::docwhite();
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->LoadHelpFile(book + "/two.htm", true, false, {});
    Settle();
    // Each button shows more than its bar colour.
    for (help::PaintCanvas* button : {viewer->BtnBack(), viewer->BtnNext(), viewer->BtnHistory(), viewer->BtnHome()}) {
        const QImage img = button->grab().toImage();
        bool drawn = false;
        // The first pixel that is neither bar nor LightShade ends both loops. LightShade is left
        // out because a hover frame alone would supply it.
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x)
                drawn = img.pixelColor(x, y) != kBar && img.pixelColor(x, y) != viewer->LightShade;
        EXPECT_TRUE(drawn) << button->objectName().toStdString();
    }
    viewer->grab().save(testsupport::OutputFolder() + "/help-window-shipped-pictures.png");
}

// On a screen of device pixel ratio 2 (the desktop's scale of 2) the
// toolbar and the contents list show the pictures'
// sharp copies, pixel for pixel, not the small ones enlarged. The scale is
// read once, as the application starts: run at ratio 1, the test runs
// itself again in a process of its own at the desktop's scale of 2.
TEST_F(Toolbar, AtPixelRatioTwoThePicturesAreTheSharpCopies)
{
    if (qGuiApp->devicePixelRatio() < 2) {
        QProcess atScaleTwo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the factor at 2 the child takes the other branch, so it does not start a further
        // process.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        atScaleTwo.setProcessEnvironment(env);
        atScaleTwo.setProcessChannelMode(QProcess::MergedChannels);
        atScaleTwo.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=Toolbar.AtPixelRatioTwoThePicturesAreTheSharpCopies")});
        // A bound that only ends a hang.
        ASSERT_TRUE(atScaleTwo.waitForFinished(240000));
        const QByteArray said = atScaleTwo.readAll();
        EXPECT_EQ(atScaleTwo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(atScaleTwo.exitCode(), 0) << said.toStdString();
        // A filter that matches no test can also end with exit code 0, so the output must show
        // that one test really ran and passed. Renaming the test means changing the filter too.
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
        return;
    }
    // Sharp copies: a one-pixel checker of two colours, which a picture
    // enlarged from the small copy cannot show (each of its pixels is a
    // block of 2 x 2).
    const auto checker = [](QSize points, const QColor& a, const QColor& b) {
        // The size is given in points and doubled to pixels, so 15 by 19 becomes 30 by 38. Moving
        // one pixel sideways flips the parity of x + y and with it the colour.
        QImage image(points * 2, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, (x + y) % 2 ? a : b);
        return image;
    };
    Save("navback@2x.bmp", checker({15, 19}, Qt::blue, Qt::darkBlue));
    Save("navbackmask@2x.bmp", Solid(QSize(15, 19) * 2, Qt::black));
    for (const char* row : {"bookblue@2x.bmp", "bookblueopen@2x.bmp", "docwhite@2x.bmp"})
        Save(row, checker({16, 16}, Qt::darkBlue, Qt::darkGreen));
    // SetUp fetched its icons before the sharp copies existed, so the folder is set and the icons
    // are fetched once more.
    pictures::UseFolder(pictures);
    engine->IconCategory = ::bookblue();
    engine->IconCategoryOpen = ::bookblueopen();
    engine->IconPage = ::docwhite();
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    Settle();

    const auto sharp = [](const QImage& image, QPoint at) {
        // Device pixels: neighbours differ where the sharp copy is drawn.
        return image.pixelColor(at) != image.pixelColor(at + QPoint(1, 0));
    };
    const QImage back = viewer->BtnBack()->grab().toImage();
    EXPECT_EQ(back.devicePixelRatio(), 2);
    // Back's picture starts at point (2, 4), which is device pixel (4, 8); 4 further in gives (8,
    // 12). The even x matters: pixels 8 and 9 fall in the same 2 x 2 block, so an enlarged small
    // copy would show them equal.
    EXPECT_TRUE(sharp(back, QPoint(2 * 2 + 4, 4 * 2 + 4))) << "the toolbar's Back button";

    // If the list has no first row, an empty icon stands in; the size check then fails in the
    // ordinary way instead of a null row being read.
    const QIcon icon = viewer->HelpList()->Row(0) ? viewer->HelpList()->Row(0)->icon(0) : QIcon();
    const QImage row = icon.pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(row.size(), QSize(32, 32)) << "the contents list's picture";
    // The null check comes first so that no pixel is read from an empty image.
    EXPECT_TRUE(!row.isNull() && sharp(row, QPoint(10, 10))) << "the contents list's picture";
}
