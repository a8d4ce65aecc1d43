/*
 * Builds one small window from a table of control rows and checks what the builder makes of it,
 * from placement and focus to rejected rows. Each test starts from a fresh TestWindow, whose
 * constructor builds the rows, sets the tab order and shows the content, and asserts ok before it
 * uses the controls. Events raised through the builder, the mouse or the keyboard end in the
 * Handlers slots, which append to one list, so a test can compare the calls and their order.
 */
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/TabPanel.h"
#include "platform/WindowBuilder.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// A handler object with members for some of the table's events only.
class Handlers : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    // What Entry_KeyDown returns: true keeps the key from the field, false lets it be typed.
    bool consumeKeys = false;

public slots:
    void Go_Action(QPushButton* b) { calls << QStringLiteral("Go_Action %1").arg(b->text()); }
    // Both Set buttons share this slot; the Index property tells them apart.
    void Set_Action(QPushButton* b) { calls << QStringLiteral("Set_Action %1").arg(b->property("Index").toInt()); }
    bool Entry_KeyDown(TextField*, const QString& key)
    {
        calls << QStringLiteral("Entry_KeyDown %1").arg(key);
        return consumeKeys;
    }
    void Entry_Open(TextField*) { calls << QStringLiteral("Entry_Open"); }
    void Entry_Close(TextField*) { calls << QStringLiteral("Entry_Close"); }
    void Tabs_Change(TabPanel* p) { calls << QStringLiteral("Tabs_Change %1").arg(p->Value()); }
};

// Left and top are window coordinates even for nested rows: Entry lies in Tabs and still starts at
// 20,40 of the content. Entry, Go and Box stand in the reverse of their tabIndex order, as do the
// two Set rows, so a focus chain that merely followed the table would fail.
std::vector<ControlRow> TestRows()
{
    return {
        {.name = "Tabs", .kind = "TabPanel", .left = 8, .top = 0, .width = 284, .height = 176, .locks = "L T R B",
         .text = "One\rTwo", .textSize = 12, .events = {"Change"}},
        {.name = "Entry", .kind = "TextField", .parent = "Tabs", .left = 20, .top = 40, .width = 100, .height = 22,
         .locks = "L T R", .tabIndex = 2, .panel = 1, .text = "abc", .events = {"Open", "KeyDown", "Close"}},
        {.name = "Go", .kind = "PushButton", .parent = "Tabs", .left = 200, .top = 40, .width = 80, .height = 20,
         .locks = "R", .tabIndex = 1, .panel = 1, .text = "Go", .events = {"Action", "Open"}},
        {.name = "Box", .kind = "GroupBox", .parent = "Tabs", .left = 20, .top = 70, .width = 260, .height = 90,
         .locks = "L T R B", .tabIndex = 0, .panel = 1, .textSize = 12},
        {.name = "Set", .index = 1, .kind = "PushButton", .parent = "Box", .left = 30, .top = 90, .width = 60,
         .height = 20, .locks = "L B", .tabIndex = 1, .panel = 1, .text = "B", .events = {"Action"}},
        {.name = "Set", .index = 0, .kind = "PushButton", .parent = "Box", .left = 100, .top = 90, .width = 60,
         .height = 20, .locks = "R B", .tabIndex = 0, .panel = 1, .text = "A", .events = {"Action"}},
        {.name = "Note", .kind = "Label", .parent = "Tabs", .left = 20, .top = 40, .width = 100, .height = 20,
         .panel = 2, .text = "Page two", .props = {{"TextColor", Rgb(0xFF0000)}, {"Visible", false}}},
        {.name = "Status", .kind = "Label", .left = 8, .top = 180, .width = 200, .height = 18, .locks = "B",
         .text = "Ready", .textSize = 11},
    };
}

// Member order matters: builder is given pointers to handlers and content, so both are declared
// before it and outlive it.
struct TestWindow {
    TestWindow()
        : content(std::make_unique<QWidget>())
        , builder(content.get(), &handlers, QSize(300, 200))
    {
        content->resize(300, 200);
        ok = builder.Build(TestRows());
        builder.ApplyTabOrder();
        content->show();
    }
    // Maps to content, since a nested widget's own geometry is relative to its Qt parent and could
    // not be compared with the table.
    QRect rectOf(const QString& name, int index = kNoIndex) const
    {
        auto* w = builder.Get<QWidget>(name, index);
        return {w->mapTo(content.get(), QPoint(0, 0)), w->size()};
    }
    Handlers handlers;
    std::unique_ptr<QWidget> content;
    WindowBuilder builder;
    // Kept for the test body to check, because gtest's fatal assertions cannot be used in a
    // constructor.
    bool ok = false;
};

} // namespace

TEST(WindowBuilder, PlacesControlsInWindowCoordinatesAndFindsThemByNameAndIndex)
{
    TestWindow w;
    ASSERT_TRUE(w.ok) << w.builder.Error().toStdString();
    EXPECT_EQ(w.rectOf("Entry"), QRect(20, 40, 100, 22));
    EXPECT_EQ(w.rectOf("Set", 0), QRect(100, 90, 60, 20));
    EXPECT_EQ(w.rectOf("Set", 1), QRect(30, 90, 60, 20));
    EXPECT_EQ(w.builder.Get<QPushButton>("Set", 0)->text(), "A");
    // Both Set rows carry an index, so the name alone finds neither.
    EXPECT_EQ(w.builder.Find("Set"), nullptr);
    EXPECT_EQ(w.builder.Find("Nothing"), nullptr);
    // Children of a group box are its Qt children, so they follow its
    // Enabled and Visible.
    EXPECT_EQ(w.builder.Get<QWidget>("Set", 1)->parentWidget(), w.builder.Get<QGroupBox>("Box"));
    w.builder.Get<QGroupBox>("Box")->setEnabled(false);
    EXPECT_FALSE(w.builder.Get<QWidget>("Set", 1)->isEnabled());
}

TEST(WindowBuilder, LockedEdgesFollowTheParentOnResize)
{
    TestWindow w;
    ASSERT_TRUE(w.ok);
    w.content->resize(400, 260); // 100 wider, 60 taller
    struct Case {
        const char* name;
        int index;
        QRect expected;
    };
    // An axis locked at the far edge only moves by the growth; one locked at both edges grows by
    // it. Box becomes 260 + 100 = 360 wide and 90 + 60 = 150 high; Set 0 moves to left 100 + 100 =
    // 200, top 90 + 60 = 150.
    const Case cases[] = {
        {"Tabs", kNoIndex, {8, 0, 384, 236}},  // all four: grows
        {"Entry", kNoIndex, {20, 40, 200, 22}}, // L T R: widens
        {"Go", kNoIndex, {300, 40, 80, 20}},    // R only: moves right
        {"Box", kNoIndex, {20, 70, 360, 150}},  // grows with the panel
        {"Set", 0, {200, 150, 60, 20}},         // R B inside the box: moves with it
        {"Set", 1, {30, 150, 60, 20}},          // L B: moves down only
        {"Note", kNoIndex, {20, 40, 100, 20}},  // none: stays (on a hidden page too)
        {"Status", kNoIndex, {8, 240, 200, 18}}, // B: follows the bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.rectOf(c.name, c.index), c.expected) << c.name;
    // Going back must give the first rectangles exactly, so no resize may leave a remainder
    // behind.
    w.content->resize(300, 200);
    EXPECT_EQ(w.rectOf("Set", 0), QRect(100, 90, 60, 20));
    EXPECT_EQ(w.rectOf("Tabs"), QRect(8, 0, 284, 176));
}

TEST(WindowBuilder, FocusFollowsTabIndicesWithinEachParent)
{
    TestWindow w;
    ASSERT_TRUE(w.ok);
    const QList<QWidget*> chain = w.builder.TabChain();
    // The tab bar comes first, then the children of Tabs by tabIndex: Box has 0, so its buttons
    // come before Go with 1 and Entry with 2. Box itself and the labels are not in the chain.
    const QList<QWidget*> expected = {
        w.builder.Get<TabPanel>("Tabs")->TabBar(), w.builder.Get<QWidget>("Set", 0),
        w.builder.Get<QWidget>("Set", 1), w.builder.Get<QWidget>("Go"), w.builder.Get<QWidget>("Entry"),
    };
    EXPECT_EQ(chain, expected);
    // And the keyboard really goes that way.
    w.content->activateWindow();
    // Without an active window no widget has the keyboard focus, and focusWidget would return
    // null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.content.get()));
    w.builder.Get<QWidget>("Set", 0)->setFocus();
    QWidget* seen[3] = {};
    // Each Tab goes to the widget focused at that moment, so three presses from Set 0 walk on to
    // Set 1, Go and Entry.
    for (QWidget*& s : seen) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        s = QApplication::focusWidget();
    }
    EXPECT_EQ(seen[0], expected[2]);
    EXPECT_EQ(seen[1], expected[3]);
    EXPECT_EQ(seen[2], expected[4]);
}

TEST(WindowBuilder, BindsExistingHandlersByNameAndSkipsMissingOnes)
{
    TestWindow w;
    ASSERT_TRUE(w.ok);
    // The Go row lists Open but Handlers has no such slot: that is reported here and does not make
    // Build fail.
    EXPECT_TRUE(w.builder.UnboundHandlers().contains("Go_Open"));
    EXPECT_TRUE(w.builder.BoundHandlers().contains("Set_Action"));

    w.builder.RaiseOpen();
    QTest::mouseClick(w.builder.Get<QPushButton>("Set", 1), Qt::LeftButton);
    QTest::mouseClick(w.builder.Get<QPushButton>("Go"), Qt::LeftButton);
    // The bar counts from 0: index 1 is the second tab, whose rows have panel = 2, and Value()
    // gives the handler the same 1.
    w.builder.Get<TabPanel>("Tabs")->TabBar()->setCurrentIndex(1);
    w.builder.RaiseClose();
    // The whole list is compared, so a Change raised while the window was built or shown would
    // fail here too.
    EXPECT_EQ(w.handlers.calls,
              QStringList({"Entry_Open", "Set_Action 1", "Go_Action Go", "Tabs_Change 1", "Entry_Close"}));
}

TEST(WindowBuilder, KeyDownHandlerCanConsumeTheKey)
{
    TestWindow w;
    ASSERT_TRUE(w.ok);
    auto* entry = w.builder.Get<TextField>("Entry");
    entry->setFocus();
    entry->end(false);
    QTest::keyClicks(entry, "d");
    // From here the handler still sees each key but the field does not: d was added to abc, while
    // e is recorded and dropped. Return reaches the handler as a carriage return.
    w.handlers.consumeKeys = true;
    QTest::keyClick(entry, 'e');
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(entry->text(), "abcd");
    EXPECT_EQ(w.handlers.calls, QStringList({"Entry_KeyDown d", "Entry_KeyDown e", "Entry_KeyDown \r"}));
}

TEST(WindowBuilder, RejectsTableSlips)
{
    struct Case {
        ControlRow row;
        const char* error;
    };
    const Case cases[] = {
        {{.name = "X", .kind = "Slider"}, "unknown kind"},
        {{.name = "X", .kind = "Label", .props = {{"Caption", "x"}}}, "no property Caption"},
        {{.name = "X", .kind = "Label", .parent = "Missing"}, "no parent"},
        {{.name = "X", .kind = "PushButton", .events = {"Change"}}, "raises no Change"},
        {{.name = "Status", .kind = "Label"}, "already taken"},
    };
    for (const Case& c : cases) {
        // The case is a second Build on a window that already holds the test rows: Status
        // therefore collides, while the name X is free and fails for its own slip only.
        TestWindow w;
        ASSERT_TRUE(w.ok);
        EXPECT_FALSE(w.builder.Build({c.row}));
        EXPECT_TRUE(w.builder.Error().contains(c.error)) << w.builder.Error().toStdString();
    }
}

TEST(WindowBuilder, DumpShowsPlacementStateTextSizeAndColours)
{
    TestWindow w;
    ASSERT_TRUE(w.ok);
    // Note is picked by its panel, the Set rows by name, and they come out in table order, Set 1
    // first. Rows without a textSize show size=0.
    const QString dump = LayoutDump(w.builder, [](const ControlInfo& i) { return i.panel == 2 || i.name == "Set"; });
    EXPECT_EQ(dump.toStdString(), "Set[1] PushButton 30,90 60x20 visible enabled size=0 text=\"B\"\n"
                    "Set[0] PushButton 100,90 60x20 visible enabled size=0 text=\"A\"\n"
                    // The stored red, darkened to read on the window's grey.
                    "Note Label 20,40 100x20 hidden enabled size=0 fg=BF0000 text=\"Page two\"\n");
    // A control of the default size inside a box with a larger font keeps
    // the platform's size.
    auto* set0 = w.builder.Get<QWidget>("Set", 0);
    EXPECT_EQ(set0->font().pointSizeF(), QApplication::font(set0).pointSizeF());
    // textSize is in pixels, not points.
    EXPECT_EQ(w.builder.Get<QWidget>("Status")->font().pixelSize(), 11);
}

#include "WindowBuilderTest.moc"
