/*
 * Checks the viewer window's pane controls: the text size and font family of six of them, the
 * painting of the two size buttons, and the layout while the splitter is dragged. Two helpers
 * gather the six controls and compare their pixel size; the font test walks the same six. Most
 * steps build on the state left by the ones before, so their order inside a test matters. The
 * engine's FontSize has to be set before Open, since the new window takes its starting size from
 * it.
 */
#include "HelpFixture.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using helptest::HelpFixture;

namespace {

std::vector<QWidget*> SixControls(const CorvaneViewer& v)
{
    // These are plain pointers into the viewer, so the list must not be used after its window is
    // gone.
    return {v.HelpList(), v.IndexList(), v.SearchList(), v.StatusLabel(), v.IndexField(), v.SearchField()};
}

void ExpectSize(const CorvaneViewer& v, int size)
{
    // pixelSize() gives -1 for a font set in points, so this also demands a size set in pixels.
    // The object name tells which of the six failed.
    for (QWidget* w : SixControls(v))
        EXPECT_EQ(w->font().pixelSize(), size) << w->objectName().toStdString();
}

} // namespace

TEST_F(HelpFixture, TheListTextSizeStaysBetweenNineAndSixteen)
{
    CorvaneViewer* v = Open();
    ASSERT_NE(v, nullptr);
    struct Case {
        qint64 asked;
        int got;
    };
    // 9 and 16 are accepted as they are. A size outside falls to 11, not to the nearer bound: 17
    // gives 11, not 16.
    for (const Case& c : {Case{8, 11}, Case{17, 11}, Case{0, 11}, Case{-3, 11}, Case{9, 9}, Case{16, 16}}) {
        SCOPED_TRACE(c.asked);
        v->SetFontSize(c.asked);
        ExpectSize(*v, c.got);
    }
    // Neither the page view nor the Find button follows.
    EXPECT_NE(v->SearchBtn()->font().pixelSize(), 16);

    // The capture by reference matters: v points to a new window further down, and larger() must
    // then press that window's button. Only a press is sent, without a release, so the size has to
    // change on the press itself.
    const auto smaller = [&] { QTest::mousePress(v->BtnSmaller(), Qt::LeftButton, {}, QPoint(3, 3)); };
    const auto larger = [&] { QTest::mousePress(v->BtnLarger(), Qt::LeftButton, {}, QPoint(3, 3)); };
    v->SetFontSize(11);
    // From 11 the presses give 10, then 9; the third stays at 9 instead of jumping to 11 as
    // SetFontSize(8) does.
    for (int expected : {10, 9, 9}) {
        smaller();
        ExpectSize(*v, expected);
    }
    v->SetFontSize(15);
    for (int expected : {16, 16}) {
        larger();
        ExpectSize(*v, expected);
    }

    // An engine size out of range opens at 11; the next window starts again.
    engine->FontSize = 20;
    v = Open();
    ASSERT_NE(v, nullptr);
    ExpectSize(*v, 11);
    // 12 shows that the step counts from the 11 in use, not from the engine's 20.
    larger();
    ExpectSize(*v, 12);
    engine->FontSize = 13;
    v = Open();
    ASSERT_NE(v, nullptr);
    ExpectSize(*v, 13);
}

TEST_F(HelpFixture, TheListFontFallsBackToTheAlternativeThenTheSystemFont)
{
    // Installed fonts differ between machines, so a family that exists is taken from the system's
    // own list.
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    const QString family = installed.front();
    const QString system = QApplication::font().family();
    CorvaneViewer viewer;
    struct Case {
        QString name;
        QString alt;
        QString applied;
    };
    // The first row keeps its lower-case spelling: the look-up ignores case, but the name is
    // applied as given. An empty name counts as not installed.
    const Case cases[] = {
        {family.toLower(), "Nowhere Sans", family.toLower()},
        {"Nowhere Serif", family, family},
        {"Nowhere Serif", "Nowhere Sans", system},
        {"", family, family},
        {"Arial", "Helvetica", installed.contains("Arial", Qt::CaseInsensitive) ? "Arial" : system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The alternative has to be in place before SetFontName, whose result is checked at once.
        // QFont::family() returns the family asked for, not the one the system matched, so the
        // check sees which name was chosen.
        viewer.AltFont = c.alt;
        viewer.SetFontName(c.name);
        for (QWidget* w : SixControls(viewer))
            EXPECT_EQ(w->font().family(), c.applied) << w->objectName().toStdString();
    }
    EXPECT_TRUE(viewer.FontCheck(family.toUpper()));
    EXPECT_FALSE(viewer.FontCheck(""));
}

TEST_F(HelpFixture, TheSizeButtonsDrawTheirFaceAndLines)
{
    QPalette p = QApplication::palette();
    const QPalette saved = p;
    p.setColor(QPalette::Light, QColor(230, 230, 230));
    p.setColor(QPalette::Dark, QColor(150, 150, 150));
    // The palette belongs to the whole application. Only EXPECT is used until it is restored,
    // because a failed ASSERT would return early and leave the changed colours to later tests.
    QApplication::setPalette(p);
    {
        CorvaneViewer viewer;
        viewer.resize(700, 400);
        // With Light at 230 and Dark at 150, the face is 20 below Light, bar is Dark itself and
        // shade is 40 below Dark.
        const QColor fill(210, 210, 210);
        const QColor bar(150, 150, 150);
        const QColor shade(110, 110, 110);
        const QImage small = viewer.BtnSmaller()->grab().toImage();
        const QImage large = viewer.BtnLarger()->grab().toImage();
        // No pictures here: the face shows where they would be.
        EXPECT_EQ(small.pixelColor(8, 9), fill);
        EXPECT_EQ(large.pixelColor(8, 9), fill);
        EXPECT_EQ(small.pixelColor(0, 9), bar) << "left";
        EXPECT_EQ(small.pixelColor(8, 0), bar) << "top";
        EXPECT_EQ(small.pixelColor(8, 17), shade) << "bottom";
        EXPECT_EQ(small.pixelColor(15, 9), fill) << "no right line";
        EXPECT_EQ(large.pixelColor(0, 9), shade) << "the one divider";
        EXPECT_EQ(large.pixelColor(8, 0), bar);
        EXPECT_EQ(large.pixelColor(16, 9), shade) << "right";
        EXPECT_EQ(large.pixelColor(8, 17), shade);
    }
    QApplication::setPalette(saved);
}

TEST_F(HelpFixture, TheSplitterFollowsADragWithinItsBounds)
{
    CorvaneViewer* v = Open();
    ASSERT_NE(v, nullptr);
    v->resize(700, 400);
    struct Press {
        QPoint at;
        bool drags;
    };
    // The bounds themselves are outside the zone: x 231 to 239 and y 45 to 399 start a drag at
    // this height of 400.
    for (const Press& p : {Press{{230, 100}, false}, Press{{240, 100}, false}, Press{{235, 44}, false},
                           Press{{235, 100}, true}, Press{{231, 45}, true}, Press{{239, 399}, true},
                           Press{{235, 400}, false}}) {
        // Packs the point into one number for the failure message: (235, 44) shows as 235044.
        SCOPED_TRACE(p.at.x() * 1000 + p.at.y());
        EXPECT_EQ(v->Event_MouseDown(p.at.x(), p.at.y()), p.drags);
    }
    const auto move = [&](QPoint at, Qt::MouseButtons buttons) {
        // Built by hand so that the move carries exactly the buttons given; sendEvent returns
        // after delivery, so the checks can follow directly.
        QMouseEvent event(QEvent::MouseMove, QPointF(at), v->mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(v, &event);
    };
    move({235, 100}, Qt::NoButton);
    EXPECT_EQ(v->cursor().shape(), Qt::SizeHorCursor);
    // The controls beside the zone keep their own cursors meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{v->HelpList()->viewport(), v->IndexList()->viewport(),
                                                      v->SearchList()->viewport(), v->StatusLabel(),
                                                      v->TopNavBar(), v->BtnUp(), v->HelpView()->viewport()})
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor) << w->objectName().toStdString();
    move({300, 100}, Qt::NoButton);
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
    v->VertGrabber_MouseEnter(v->VertGrabber());
    EXPECT_EQ(v->VertGrabber()->cursor().shape(), Qt::SizeHorCursor);
    v->VertGrabber_MouseExit(v->VertGrabber());
    EXPECT_EQ(v->VertGrabber()->cursor().shape(), Qt::ArrowCursor);

    // A real press and drag through the window's own events.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(235, 100));
    move({600, 100}, Qt::LeftButton);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(600, 100));
    const auto rect = [&](QWidget* w) { return v->WindowRect(w); };
    // 600 is past the right bound. The page view keeps 210 pixels, so it starts at 700 - 210 = 490
    // and the splitter stops at 480. The rest follows from 480: list width + 1, Find button - 30,
    // status label + 13.
    EXPECT_EQ(rect(v->HelpList()).width(), 481);
    EXPECT_EQ(rect(v->HelpView()), QRect(490, 0, 210, 370));
    EXPECT_EQ(rect(v->StatusLabel()).left(), 493);
    EXPECT_EQ(rect(v->StatusLabel()).width(), 191);
    EXPECT_EQ(rect(v->SearchBtn()).left(), 450);
    // QRect::right() is the last pixel inside, hence the + 1 to get the edge.
    EXPECT_EQ(rect(v->TopNavBar()).right() + 1, 490);

    // Left of 230, also negative: the stored place.
    for (int x : {229, 0, -50}) {
        // Each edge keeps its offset from 230: the list is 230 + 1 wide, the search field 230 -
        // 40, and the page view starts at 230 + 10.
        v->Event_MouseDrag(x, 100);
        EXPECT_EQ(rect(v->HelpList()).width(), 231);
        EXPECT_EQ(rect(v->SearchField()).width(), 190);
        EXPECT_EQ(rect(v->SearchBtn()).left(), 200);
        EXPECT_EQ(rect(v->IndexField()).width(), 225);
        EXPECT_EQ(rect(v->HelpTabs()).width(), 232);
        EXPECT_EQ(rect(v->VertGrabber()).left(), 233);
        EXPECT_EQ(rect(v->HelpView()).left(), 240);
        EXPECT_EQ(rect(v->TopNavSpacer()).width(), 240);
        EXPECT_EQ(rect(v->StatusLabel()).left(), 243);
    }

    // A dragged splitter stays where it was put when the window widens.
    v->Event_MouseDrag(480, 100);
    v->resize(900, 400);
    EXPECT_EQ(rect(v->HelpView()), QRect(490, 0, 410, 370));
    // 680 just fits: 690 + 210 = 900.
    v->Event_MouseDrag(680, 100);
    EXPECT_EQ(rect(v->HelpView()).left(), 690);

    // A narrow window: the page view's room wins over the list pane's.
    v->resize(400, 400);
    // 100 is left of 230, so the splitter goes to 230 even here and the view gets only 400 - 240 =
    // 160.
    v->Event_MouseDrag(100, 10);
    EXPECT_EQ(rect(v->HelpView()), QRect(240, 0, 160, 370));
    // From 230 on the right bound counts: 400 - 220 = 180, so both places end there.
    for (int x : {230, 500}) {
        v->Event_MouseDrag(x, 10);
        EXPECT_EQ(rect(v->HelpList()).width(), 181);
        EXPECT_EQ(rect(v->SearchField()).width(), 140);
        EXPECT_EQ(rect(v->HelpView()), QRect(190, 0, 210, 370));
    }

    // The grip keeps to half the height.
    v->resize(700, 601);
    // Whole-number halves: 601 gives 300 and 401 gives 200.
    EXPECT_EQ(rect(v->VertGrabber()).top(), 300);
    v->resize(700, 401);
    EXPECT_EQ(rect(v->VertGrabber()).top(), 200);
}
