/*
 * Checks where each control of the help window stands, how that follows the window's size, and
 * what a change of tab shows or hides. Places() writes the real geometry as text and Expected()
 * writes the wanted geometry in the same format, so one string comparison covers the whole window.
 * The expected table holds the 700 x 400 layout, and other sizes are given as the rectangles that
 * differ from it. The size test builds its own viewer and shows it, while the tab test takes one
 * from Open().
 */
#include "HelpFixture.h"

#include <QLabel>
#include <QPushButton>
#include <map>

using helptest::HelpFixture;

namespace {

// Every control's place in window coordinates, one "name x,y wxh" a line.
QString Places(const CorvaneViewer& viewer)
{
    QString out;
    for (const platform::ControlInfo& info : viewer.Builder().Controls()) {
        auto* w = qobject_cast<QWidget*>(info.object.data());
        // Taken through the window because a nested control's own x and y count from its parent,
        // while the table counts from the window's corner.
        const QPoint at = w->mapTo(&viewer, QPoint(0, 0));
        out += QStringLiteral("%1 %2,%3 %4x%5\n").arg(info.name).arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
    }
    return out;
}

// Each entry in `changes` replaces the whole rectangle of the control it names. A name the table
// lacks is ignored without a word, so a misspelt one shows up only as a mismatch in Places().
QString Expected(const std::map<QString, QRect>& changes)
{
    // The rows must stand in the order Builder().Controls() returns, because the two texts are
    // compared line by line.
    const std::vector<std::pair<QString, QRect>> table = {
        {"TopNavSpacer", {0, 0, 240, 4}},     {"TopNavBar", {108, 4, 132, 32}},   {"BtnBack", {117, 5, 21, 27}},
        {"BtnNext", {138, 5, 21, 27}},        {"BtnHome", {175, 5, 27, 27}},      {"BtnPrint", {203, 5, 27, 27}},
        {"BtnHistory", {159, 18, 15, 14}},    {"HelpTabs", {-1, 44, 232, 331}},   {"SearchField", {5, 44, 190, 22}},
        {"HelpList", {-1, 44, 231, 326}},     {"SearchList", {-1, 72, 231, 298}}, {"SearchBtn", {200, 44, 30, 22}},
        {"IndexField", {5, 44, 225, 22}},     {"IndexList", {-1, 72, 231, 298}},  {"VertGrabber", {233, 200, 3, 24}},
        {"StatusLabel", {243, 375, 442, 20}}, {"HelpView", {240, 0, 460, 370}},   {"BtnContents", {0, 4, 37, 32}},
        {"BtnIndex", {36, 4, 37, 32}},        {"BtnSearch", {72, 4, 37, 32}},     {"BtnSmaller", {53, 376, 16, 18}},
        {"BtnLarger", {69, 376, 17, 18}},     {"BtnUp", {10, 376, 16, 18}},       {"BtnDown", {26, 376, 17, 18}},
        {"BtnCollapse", {96, 376, 16, 18}},   {"BtnExpand", {112, 376, 17, 18}},
    };
    QString out;
    for (const auto& [name, design] : table) {
        const auto it = changes.find(name);
        const QRect r = it == changes.end() ? design : it->second;
        out += QStringLiteral("%1 %2,%3 %4x%5\n").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return out;
}

} // namespace

TEST_F(HelpFixture, TheControlsStandWhereTheLayoutPutsThemAtEverySize)
{
    CorvaneViewer viewer;
    ASSERT_TRUE(viewer.Builder().Error().isEmpty()) << viewer.Builder().Error().toStdString();
    // One for each row of the table in Expected().
    ASSERT_EQ(viewer.Builder().Controls().size(), 26u);
    // Two calls must give the same widget, not a new one each time.
    EXPECT_EQ(viewer.BtnBack(), viewer.BtnBack());
    EXPECT_TRUE(viewer.isHidden());
    // A child's isVisible() is false until its window is shown, so the visibility checks further
    // down depend on this.
    viewer.show();

    std::map<QString, QRect> buttonsAt;
    // These six buttons keep their x and size and stay 24 pixels above the window's bottom edge:
    // 400 gives 376, 600 gives 576, 200 gives 176.
    const auto listButtonsAt = [](int top) {
        return std::map<QString, QRect>{{"BtnSmaller", {53, top, 16, 18}}, {"BtnLarger", {69, top, 17, 18}},
                                        {"BtnUp", {10, top, 16, 18}},      {"BtnDown", {26, top, 17, 18}},
                                        {"BtnCollapse", {96, top, 16, 18}}, {"BtnExpand", {112, top, 17, 18}}};
    };
    struct Case {
        QSize size;
        std::map<QString, QRect> changes;
    };
    std::map<QString, QRect> tall = listButtonsAt(576);
    // 200 pixels taller: the tabs, lists and page view grow by 200 and the status line moves down
    // by 200, but the grabber moves by 100, as its top is half the window's height. insert() keeps
    // existing keys, so these names must not repeat the buttons'.
    tall.insert({{"HelpTabs", {-1, 44, 232, 531}},
                 {"HelpList", {-1, 44, 231, 526}},
                 {"IndexList", {-1, 72, 231, 498}},
                 {"SearchList", {-1, 72, 231, 498}},
                 {"HelpView", {240, 0, 460, 570}},
                 {"StatusLabel", {243, 575, 442, 20}},
                 {"VertGrabber", {233, 300, 3, 24}}});
    std::map<QString, QRect> least = listButtonsAt(176);
    // At 400 x 200 the page view gets what the left column and bottom strip leave: 400 - 240 = 160
    // wide, 200 - 30 = 170 high.
    least.insert({{"HelpTabs", {-1, 44, 232, 131}},
                  {"HelpList", {-1, 44, 231, 126}},
                  {"IndexList", {-1, 72, 231, 98}},
                  {"SearchList", {-1, 72, 231, 98}},
                  {"HelpView", {240, 0, 160, 170}},
                  {"StatusLabel", {243, 175, 142, 20}},
                  {"VertGrabber", {233, 100, 3, 24}}});
    // The sizes are applied in turn to one viewer, so shrinking is tried as well as growing.
    // Changes are still counted from the 700 x 400 table, not from the case before.
    const Case cases[] = {
        {{700, 400}, {}},
        {{800, 400}, {{"HelpView", {240, 0, 560, 370}}, {"StatusLabel", {243, 375, 542, 20}}}},
        {{700, 600}, tall},
        {{400, 200}, least},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        viewer.resize(c.size);
        EXPECT_EQ(Places(viewer), Expected(c.changes));
    }

    // Built hidden: Print; on page 0: only the contents list.
    EXPECT_TRUE(viewer.BtnPrint()->isHidden());
    EXPECT_FALSE(viewer.BtnPrint()->isEnabled());
    EXPECT_TRUE(viewer.BtnCollapse()->isVisible() && viewer.BtnExpand()->isEnabled());
    EXPECT_TRUE(viewer.HelpList()->isVisible());
    // The list's type is spelt out because the accessors return pointers to different widget
    // classes.
    for (QWidget* w : std::initializer_list<QWidget*>{viewer.IndexField(), viewer.IndexList(), viewer.SearchField(),
                                                      viewer.SearchBtn(), viewer.SearchList()})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(viewer.StatusLabel()->palette().color(QPalette::WindowText), QColor(0x66, 0x66, 0x66));
    EXPECT_EQ(viewer.BtnHome()->toolTip(), "Go to the Home Page");
    EXPECT_EQ(viewer.SearchBtn()->toolTip(), "Find");
    EXPECT_EQ(viewer.HelpList()->font().pixelSize(), 11);
    // Only the page view, the fields and the lists take the focus.
    EXPECT_EQ(viewer.Builder().TabChain(),
              (QList<QWidget*>{viewer.HelpView(), viewer.HelpList(), viewer.IndexField(), viewer.IndexList(),
                               viewer.SearchField(), viewer.SearchList()}));
}

TEST_F(HelpFixture, TabSelectedShowsThePageAndTheContentsButtonsOnlyOnContents)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->TabSelected(1);
    EXPECT_EQ(viewer->HelpTabs()->Value(), 1);
    EXPECT_TRUE(viewer->IndexList()->isVisible());
    EXPECT_TRUE(viewer->BtnCollapse()->isHidden());
    // Neither 3 nor -1 is a tab, and both must leave tab 1 selected.
    viewer->TabSelected(3);
    viewer->TabSelected(-1);
    EXPECT_EQ(viewer->HelpTabs()->Value(), 1);
    // Without some text here, the check for an empty label could pass with nothing cleared.
    viewer->StatusLabel()->setText("x");
    viewer->TabSelected(0);
    EXPECT_EQ(viewer->StatusLabel()->text(), "") << "a change of tab empties the status line";
    EXPECT_TRUE(viewer->BtnExpand()->isVisible() && viewer->BtnExpand()->isEnabled());
    viewer->grab().save(testsupport::OutputFolder() + "/help-window-contents.png");
}
