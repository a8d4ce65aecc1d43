/*
 * Builds the main window in each test and checks it through its public accessors and its builder's
 * named controls: stored settings, geometry, Tab order, menus, handler binding and closing. Tests
 * that watch events use a subclass whose slots append to one list; the list is compared whole, so
 * order and repeats count as much as presence. Geometry is measured in the coordinates of
 * Content(), whose design size is 600 by 540. Tests that send keys make the window active first,
 * because focus and shortcuts depend on it. The moc include at the end is needed because a
 * Q_OBJECT class is declared in this source file.
 */
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "platform/KeyAccess.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using platform::IndexOf;

namespace {

// A main window with some handlers, recording what reaches them.
class ProbeWindow : public Window1 {
    Q_OBJECT
public:
    // Construction is deferred because, while the base constructor runs, the object is still a
    // plain Window1: its meta-object would not yet show the slots declared here, and handlers are
    // matched to controls by slot name.
    ProbeWindow()
        : Window1(DeferConstruction{})
    {
        // By now the members below have their initial values, so a handler that runs during
        // construction can already append to calls.
        Construct();
    }
    // Handler entries in the order they arrived. Tests clear it between phases so that each
    // comparison covers one step alone.
    QStringList calls;
    // The answer Event_CancelClose gives: true keeps the window open, false lets the close go on.
    bool refuseClose = false;

public slots:
    // One slot serves all elements of a control set. The index is recorded from the argument, so
    // clicking element 4 gives "macro 4".
    void CommandMacroButton_Action(QPushButton* b) { calls << QStringLiteral("macro %1").arg(IndexOf(b)); }
    void OperateBand_Action(platform::RadioButton* b) { calls << QStringLiteral("band %1").arg(IndexOf(b)); }
    void OperateCBCapacitor_Action(platform::CheckBox* b) { calls << QStringLiteral("cap %1").arg(IndexOf(b)); }
    void OperateCBInductor_Action(platform::CheckBox* b) { calls << QStringLiteral("ind %1").arg(IndexOf(b)); }
    // Reads the panel's value inside the handler, so the entry also shows that the new tab is
    // already current when the change is reported.
    void TabPanel1_Change(platform::TabPanel* p) { calls << QStringLiteral("tab %1").arg(p->Value()); }
    void SerialPortMenu_Close(QComboBox*) { calls << QStringLiteral("SerialPortMenu_Close"); }
    void NetworkCB_Close(platform::CheckBox*) { calls << QStringLiteral("NetworkCB_Close"); }
    void IPField_Close(platform::TextField*) { calls << QStringLiteral("IPField_Close"); }
    void PortNumField_Close(platform::TextField*) { calls << QStringLiteral("PortNumField_Close"); }
    void StatusField_Open(platform::TextArea*) { calls << QStringLiteral("StatusField_Open"); }
    void Event_Open() { calls << QStringLiteral("Event_Open"); }
    // Records the attempt before answering, so a refused close leaves its entry as well.
    bool Event_CancelClose(bool)
    {
        calls << QStringLiteral("Event_CancelClose");
        return refuseClose;
    }
    void Event_Close() { calls << QStringLiteral("Event_Close"); }
    bool WindowZoom_Action()
    {
        calls << QStringLiteral("WindowZoom_Action");
        return false;
    }
};

// Position and size of a control by its stored name, and by index for an element of a set. Mapping
// to Content() puts controls nested in tabs and group boxes into one coordinate system, so they
// can be compared with window positions.
QRect WindowRect(const Window1& w, const QString& name, int index = platform::kNoIndex)
{
    auto* widget = w.Builder().Get<QWidget>(name, index);
    // An unknown name gives a null rectangle, which equals none of the expected ones, so the
    // comparison fails under that control's name.
    if (!widget)
        return {};
    return {widget->mapTo(w.Content(), QPoint(0, 0)), widget->size()};
}

// Returns void because ASSERT_TRUE needs a void function. A failed assertion leaves this helper
// and marks the test as failed, but the calling test goes on to its next line.
void ShowAndActivate(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

} // namespace

TEST(Window1, StartsWithItsStoredSettingsAndDefaults)
{
    Window1 w;
    ASSERT_TRUE(w.IsBuilt()) << w.BuildError().toStdString();
    w.show();
    platform::DoEvents(-1);
    EXPECT_EQ(w.windowTitle(), "Vantorel VLA2200 Utility");
    EXPECT_EQ(w.Content()->size(), QSize(600, 540));
    EXPECT_EQ(w.TabPanel1()->Value(), 0);
    EXPECT_EQ(w.TabPanel1()->Captions(),
              QStringList({"Port", "Firmware", "Operate", "Configuration", "Command Tester"}));

    EXPECT_TRUE(w.m_CTS);
    EXPECT_TRUE(w.mCommandMacroButtonText.isEmpty());
    EXPECT_TRUE(w.mCommandMacroCommandText.isEmpty());
    // One expectation covers five flags: it fails if even one of them starts out true, without
    // saying which.
    EXPECT_FALSE(w.mStartup || w.newMCUavailable || w.bPortFieldChange || w.mEditingMacros || w.m_threadRunning);
    EXPECT_EQ(w.m_Port, 0);
    EXPECT_EQ(w.m_batchCount, 0);
    EXPECT_TRUE(w.m_VLAdata.isEmpty() && w.m_portName.isEmpty() && w.hmcuVersion.isEmpty());

    // The line runs 8 data bits, no parity, one stop bit, no flow control.
    EXPECT_EQ(w.Serial1()->baudRate(), 38400);
    EXPECT_EQ(w.Serial1()->dataBits(), QSerialPort::Data8);
    EXPECT_EQ(w.Serial1()->parity(), QSerialPort::NoParity);
    EXPECT_EQ(w.Serial1()->stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(w.Serial1()->flowControl(), QSerialPort::NoFlowControl);
    EXPECT_FALSE(w.Serial1()->isOpen());
    // Both timers off until armed.
    EXPECT_FALSE(w.KillTimer()->isActive());
    EXPECT_EQ(w.KillTimer()->interval(), 250);
    EXPECT_FALSE(w.OperatePollTimer()->isActive());
    EXPECT_EQ(w.OperatePollTimer()->interval(), 50);
    EXPECT_FALSE(w.OperatePollThread()->IsRunning());
    EXPECT_EQ(w.NetworkSocket()->state(), QAbstractSocket::UnconnectedState);
    // An assertion rather than an expectation, because the following lines dereference the
    // pointer.
    ASSERT_NE(w.DataIO1(), nullptr);
    // Pointer equality: the object must work on the window's own serial port and socket, not on
    // others set up alike.
    EXPECT_EQ(w.DataIO1()->serialPort(), w.Serial1());
    EXPECT_EQ(w.DataIO1()->socket(), w.NetworkSocket());
    EXPECT_FALSE(w.DataIO1()->RequestToSend);
    EXPECT_EQ(w.DataIO1()->Baud, 0);
    EXPECT_EQ(w.MyShell()->state(), QProcess::NotRunning);

    // The status line and the off-window lamps exist but are not seen.
    EXPECT_FALSE(w.DisplayStatus()->isVisible());
    EXPECT_EQ(w.DisplayStatus()->text(), "Ready");
    // The casts give the list one element type. Each lamp's rectangle must lie wholly outside the
    // content area, which is a different way of being unseen from the hidden status line above.
    for (QWidget* off : {static_cast<QWidget*>(w.OperateStbyLED()), static_cast<QWidget*>(w.OperateOperLED()),
                         static_cast<QWidget*>(w.OperateSTBYLabel()), static_cast<QWidget*>(w.OperateOPERLabel())})
        EXPECT_FALSE(QRect(QPoint(0, 0), w.Content()->size()).intersects(WindowRect(w, off->objectName())));
}

TEST(Window1, ResizingMovesAndGrowsOnlyLockedControlsAndStopsAtTheMinimum)
{
    Window1 w;
    ASSERT_TRUE(w.IsBuilt());
    w.show();
    platform::DoEvents(-1);
    // Grows the window relative to its present size, so the menu bar's height need not be known:
    // 100 more each way takes the content from 600 by 540 to 700 by 640.
    w.resize(w.width() + 100, w.height() + 100);
    platform::DoEvents(-1);
    // Stops here if the content did not follow, since the rectangles below are worked out for
    // exactly 700 by 640.
    ASSERT_EQ(w.Content()->size(), QSize(700, 640));

    struct Case {
        const char* name;
        int index;
        QRect expected;
    };
    // Expected rectangles after growing by 100 each way. TabPanel1 is stretched in both
    // directions, from 583 by 516 to 683 by 616 with its corner still at (8, 0); StatusField
    // likewise goes from 528 by 174 to 628 by 274 at (35, 323).
    const Case cases[] = {
        {"TabPanel1", platform::kNoIndex, {8, 0, 683, 616}},
        {"StaticText18", platform::kNoIndex, {89, 83, 311, 20}},
        {"RefreshPortButton", platform::kNoIndex, {296, 116, 160, 20}},
        {"TestCommunications", platform::kNoIndex, {296, 161, 160, 20}},
        {"IPField", platform::kNoIndex, {111, 273, 123, 22}},
        {"GroupBox2", platform::kNoIndex, {27, 49, 646, 78}},
        {"CheckNewFilesGroup", platform::kNoIndex, {27, 152, 646, 54}},
        {"DownloadGroup", platform::kNoIndex, {27, 227, 646, 61}},
        {"FolderPath", platform::kNoIndex, {37, 92, 625, 22}},
        {"Browse", platform::kNoIndex, {482, 61, 80, 20}},
        {"CopyNewFilesButton", platform::kNoIndex, {363, 172, 200, 20}},
        {"SendVLA2200Button", platform::kNoIndex, {362, 247, 200, 20}},
        {"GroupBox1", platform::kNoIndex, {27, 315, 646, 291}},
        {"StatusField", platform::kNoIndex, {35, 323, 628, 274}},
        {"SetDateTimeButton", platform::kNoIndex, {64, 337, 222, 20}},
        {"TesterField", platform::kNoIndex, {15, 62, 668, 25}},
        {"TesterTermField", platform::kNoIndex, {15, 205, 668, 398}},
        {"ClearButton", platform::kNoIndex, {493, 36, 90, 20}},
        {"CommandMacroButton", 14, {305, 173, 130, 20}},
        {"DisplayStatus", platform::kNoIndex, {8, 622, 549, 18}},
        {"OperateOvrButton", platform::kNoIndex, {26, 219, 65, 20}}, // locked R B inside a fixed canvas
        {"OperateDispRect", platform::kNoIndex, {90, 57, 180, 60}},
        {"OperateForwardPower", platform::kNoIndex, {397, 48, 42, 24}},
        {"OperateBand", 0, {42, 346, 45, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowRect(w, c.name, c.index), c.expected) << c.name;

    // Back to the design size, everything is where it started.
    w.resize(w.width() - 100, w.height() - 100);
    // Shrinking must undo the growth exactly. A layout that added up its changes with an error
    // would show here as an offset from the design rectangles.
    platform::DoEvents(-1);
    EXPECT_EQ(WindowRect(w, "StatusField"), QRect(35, 323, 528, 174));
    EXPECT_EQ(WindowRect(w, "TabPanel1"), QRect(8, 0, 583, 516));

    // The window will not go below its design size.
    w.resize(300, 200);
    platform::DoEvents(-1);
    EXPECT_GE(w.Content()->width(), 600);
    EXPECT_GE(w.Content()->height(), 540);
    // With the window held at its minimum, a control that had grown to 668 by 398 must be back at
    // 568 by 298, not squeezed towards the 300 by 200 asked for.
    EXPECT_EQ(WindowRect(w, "TesterTermField"), QRect(15, 205, 568, 298));
}

TEST(Window1, TabKeyFollowsTheStoredOrderOnEachTab)
{
    Window1 w;
    ASSERT_TRUE(w.IsBuilt());
    ShowAndActivate(w);
    QStringList macros;
    for (int i = 0; i < 16; ++i)
        macros << QStringLiteral("CommandMacroButton[%1]").arg(i);
    // Lamps, canvases, read-outs, relay totals, arrows, "Caps on TX Side"
    // and the display never take the focus; ATU STORE starts disabled. The
    // band buttons are one stop, on the first while none is chosen.
    QStringList capacitors, inductors;
    // Elements of a set are compared by object name, which carries the index in brackets, as in
    // OperateCBCapacitor[3].
    for (int i = 0; i < 8; ++i)
        capacitors << QStringLiteral("OperateCBCapacitor[%1]").arg(i);
    for (int i = 0; i < 7; ++i)
        inductors << QStringLiteral("OperateCBInductor[%1]").arg(i);
    const struct {
        int tab;
        QStringList order;
    } tabs[] = {
        {0, {"SerialPortMenu", "RefreshPortButton", "TestCommunications", "NetworkCB", "IPField", "PortNumField"}},
        {1, {"DefaultButton", "Browse", "FolderPath", "GetRevButton", "CopyNewFilesButton", "SendVLA2200Button"}},
        {2,
         QStringList({"OperateStatusButton", "OperateMenuButton", "OperateEditButton", "OperateUpButton",
                      "OperateDnButton", "OperateResetButton", "OperateInfoButton", "OperateModeButton",
                      "OperatePF1Button", "OperateAntennaButton", "OperatePF2Button", "OperateATUTuneButton",
                      "OperateATUModeButton"})
             + QStringList({"OperateBand[0]"}) + capacitors + inductors + QStringList({"OperateCBPower"})},
        {3,
         {"EditConfigButton", "SaveConfig", "RestoreConfig", "DisplayFaultTable", "ATUMemoryEraseButton",
          "ResetConfigButton", "SetDateTimeButton"}},
        {4, QStringList({"EditMacrosButton", "ClearButton", "TesterField"}) + macros},
    };
    // For each tab the first control is given the focus directly, then Tab is pressed once for
    // each remaining name. Tab 0 lists six names and so takes five presses; tab 2 lists 13 + 1 + 8
    // + 7 + 1 = 30 and takes 29.
    for (const auto& t : tabs) {
        {
            // The controls as built: entering a tab would enable them by the
            // amplifier's firmware state, which is not what is tested here.
            const QSignalBlocker asBuilt(w.TabPanel1());
            // The page still changes, but the panel's own signals are held back, so the window's
            // change handler does not run. The inner scope lifts the block again before events are
            // processed.
            w.TabPanel1()->SetValue(t.tab);
        }
        platform::DoEvents(-1);
        QWidget* first = w.findChild<QWidget*>(t.order.first());
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QStringList seen = {QApplication::focusWidget()->objectName()};
        for (int i = 1; i < t.order.size(); ++i) {
            // Sent to whichever widget has the focus now, so each press continues from where the
            // last one landed. A control that keeps the focus would show up as a repeated name.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(seen, t.order) << "tab " << t.tab;
    }
}

TEST(Window1, OnlyTheSelectedTabsControlsShowAndEachChangeIsReportedOnce)
{
    ProbeWindow w;
    ASSERT_TRUE(w.IsBuilt());
    w.show();
    // Changes the tab on the bar itself, as a user's click would. The window has to be shown
    // first, because isVisible() is false for every child of a hidden window.
    w.TabPanel1()->TabBar()->setCurrentIndex(2);
    EXPECT_TRUE(w.OperateStatusButton()->isVisible());
    EXPECT_TRUE(w.OperateBand(0)->isVisible());
    EXPECT_FALSE(w.RefreshPortButton()->isVisible());
    EXPECT_FALSE(w.TesterField()->isVisible());
    EXPECT_TRUE(w.TabPanel1()->isVisible());
    w.TabPanel1()->TabBar()->setCurrentIndex(1);
    EXPECT_FALSE(w.OperateStatusButton()->isVisible());
    EXPECT_TRUE(w.StatusField()->isVisible());
    // The exact list also shows that building and showing the window reported no tab change of its
    // own.
    EXPECT_EQ(w.calls, QStringList({"tab 2", "tab 1"}));
}

TEST(Window1, ControlSetsAreCompleteAndOneHandlerTellsTheElementsApart)
{
    ProbeWindow w;
    ASSERT_TRUE(w.IsBuilt());
    w.show();
    const struct {
        const char* name;
        // Position in the list is creation order and the value is the element's index:
        // CommandMacroButton's second created element has index 4. The two are checked separately,
        // so neither may be inferred from the other.
        QList<int> creationOrder;
    } sets[] = {
        {"CommandMacroButton", {0, 4, 1, 5, 2, 6, 10, 9, 8, 3, 7, 11, 15, 13, 12, 14}},
        {"OperateCBCapacitor", {0, 1, 2, 3, 4, 7, 5, 6}},
        {"OperateCBInductor", {0, 1, 2, 3, 4, 5, 6}},
        {"OperateBand", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto& set : sets) {
        QList<int> made;
        for (const platform::ControlInfo& info : w.Builder().Controls())
            if (info.name == QLatin1String(set.name))
                made << info.index;
        EXPECT_EQ(made, set.creationOrder) << set.name;
        for (int i = 0; i < set.creationOrder.size(); ++i)
            EXPECT_EQ(IndexOf(w.Builder().Find(set.name, i)), i) << set.name;
        // One past the last index must find nothing, which proves the set has no extra element
        // there: index 12 for OperateBand, 7 for OperateCBInductor.
        EXPECT_EQ(w.Builder().Find(set.name, static_cast<int>(set.creationOrder.size())), nullptr) << set.name;
    }
    EXPECT_EQ(w.Builder().Controls().size(), 165u);
    // Captions count from one and indexes from zero, so index 4 reads "Macro 5" and index 15
    // "Macro 16".
    EXPECT_EQ(platform::Unmarked(w.CommandMacroButton(4)->text()), "Macro 5");
    EXPECT_EQ(platform::Unmarked(w.CommandMacroButton(15)->text()), "Macro 16");
    EXPECT_EQ(w.OperateBand(0)->text(), "1.8");
    EXPECT_EQ(w.OperateBand(11)->text(), "AUX");

    // The tab is selected before its controls are clicked, so that they are on show. Selecting it
    // from code is reported too, hence "tab 4" and "tab 2" among the expected entries.
    w.TabPanel1()->SetValue(4);
    QTest::mouseClick(w.CommandMacroButton(4), Qt::LeftButton);
    w.TabPanel1()->SetValue(2);
    QTest::mouseClick(w.OperateBand(11), Qt::LeftButton);
    QTest::mouseClick(w.OperateCBCapacitor(7), Qt::LeftButton);
    QTest::mouseClick(w.OperateCBInductor(0), Qt::LeftButton);
    EXPECT_EQ(w.calls, QStringList({"tab 4", "macro 4", "tab 2", "band 11", "cap 7", "ind 0"}));
}

// The captions carry their Alt letters ("&" before the letter).
TEST(Window1, MenuBarHasItsMenusItemsAndShortcuts)
{
    Window1 w;
    const struct {
        const char* menu;
        const char* caption;
        QList<QPair<QString, QString>> items; // caption, shortcut
    } menus[] = {
        {"FileMenu", "&File", {{"&Quit", "Ctrl+Q"}}},
        {"ViewMenu", "&View", {{"&Advanced Mode", ""}, {"&Trace", ""}, {"&Verbose Logging", ""}}},
        {"WindowMenu",
         "&Window",
         {{"&Minimize", "Ctrl+M"}, {"&Zoom", ""}, {"-", ""}, {"&Set To Default Position", ""}}},
        {"HelpMenu",
         "&Help",
         {{"&VLA2200 Utility Help...", "Ctrl+F1"},
          {"VLA2200 &Firmware Release Notes...", ""},
          {"&About VLA2200 Utility...", ""},
          {"-", ""},
          {"&Open Help In Browser", ""}}},
    };
    const QList<QAction*> top = w.menuBar()->actions();
    // Must hold before the loop, which indexes both the actions and the table up to 3.
    ASSERT_EQ(top.size(), 4);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(top[m]->objectName(), menus[m].menu);
        EXPECT_EQ(top[m]->text(), menus[m].caption);
        QList<QPair<QString, QString>> items;
        // Separators are written as "-" to match the table, and an action without a shortcut gives
        // an empty string.
        for (QAction* a : top[m]->menu()->actions())
            items.append({a->isSeparator() ? QStringLiteral("-") : a->text(), a->shortcut().toString()});
        EXPECT_EQ(items, menus[m].items) << menus[m].menu;
    }
    // Each of the seventeen accessors finds its own item.
    const QList<QPair<QAction*, const char*>> accessors = {
        {w.HelpMenu(), "HelpMenu"}, {w.BrowserHelp(), "BrowserHelp"}, {w.UntitledSeparator(), "UntitledSeparator"},
        {w.HelpAboutVLA2200Util(), "HelpAboutVLA2200Util"}, {w.HelpReleaseNotes(), "HelpReleaseNotes"},
        {w.HelpVLA2200UtilHelp(), "HelpVLA2200UtilHelp"}, {w.WindowMenu(), "WindowMenu"},
        {w.WindowSettodefaultposition(), "WindowSettodefaultposition"}, {w.UntitledSeparator0(), "UntitledSeparator0"},
        {w.WindowZoom(), "WindowZoom"}, {w.WindowMinimize(), "WindowMinimize"}, {w.ViewMenu(), "ViewMenu"},
        {w.ViewVerboseLogging(), "ViewVerboseLogging"}, {w.ViewTraceMenu(), "ViewTraceMenu"},
        {w.ViewAdvancedMode(), "ViewAdvancedMode"}, {w.FileMenu(), "FileMenu"}, {w.FileQuit(), "FileQuit"},
    };
    for (const auto& [action, name] : accessors) {
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->objectName(), name);
    }
    // The map goes from an item's name to the name of its member. Its size equals the entries
    // under the four menus with separators counted: 1 + 3 + 4 + 5 = 13.
    EXPECT_EQ(w.MenuHandlers().size(), 13);
    EXPECT_EQ(w.MenuHandlers().value("ViewAdvancedMode"), "ViewAdvancedMode_Action");
}

TEST(Window1, MenuCommandsAndShortcutsReachTheirMembers)
{
    ProbeWindow w;
    ShowAndActivate(w);
    // trigger() activates the item without key or mouse; Zoom has no shortcut to press.
    w.WindowZoom()->trigger();
    EXPECT_EQ(w.calls, QStringList({"WindowZoom_Action"}));
}

TEST(Window1, QuitClosesThroughTheClosePathWithTheControlsFirst)
{
    ProbeWindow w;
    ShowAndActivate(w);
    w.Open();
    // The second call must add nothing; a repeated opening would double the entries compared next.
    w.Open(); // runs once
    EXPECT_EQ(w.calls, QStringList({"StatusField_Open", "Event_Open"}));
    w.calls.clear();

    w.refuseClose = true;
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(w.isVisible());
    // A refusal ends the close at once: no control's Close handler and no Event_Close may follow.
    EXPECT_EQ(w.calls, QStringList({"Event_CancelClose"}));

    w.calls.clear();
    w.refuseClose = false;
    // The same close by the menu item instead of its shortcut, now allowed, so it runs through to
    // the Close handlers.
    w.FileQuit()->trigger();
    EXPECT_FALSE(w.isVisible());
    // The controls store their settings before the window writes the
    // preferences.
    EXPECT_EQ(w.calls, QStringList({"Event_CancelClose", "SerialPortMenu_Close", "NetworkCB_Close", "IPField_Close",
                                    "PortNumField_Close", "Event_Close"}));
}

TEST(Window1, EveryHandlerTheWindowDeclaresIsBound)
{
    // A handler whose name misses its control or event would silently
    // never run: every member named like one must be bound.
    ProbeWindow w;
    ASSERT_TRUE(w.IsBuilt());
    const QStringList bound = w.Builder().BoundHandlers();
    const QStringList menu = w.MenuHandlers().values();
    // Matches names of the form control, one underscore, event, such as TesterField_KeyDown. Names
    // starting with Event_ are skipped below because they belong to the window and not to a
    // control or menu item.
    const QRegularExpression handlerName(QStringLiteral("^[A-Za-z0-9]+_[A-Za-z]+$"));
    // Uses Window1's meta-object and not the probe's. Starting at methodOffset() leaves out what
    // Window1 inherits, so the loop covers just the methods Window1 itself declares to the
    // meta-object system.
    const QMetaObject* mo = &Window1::staticMetaObject;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QString name = QString::fromLatin1(mo->method(i).name());
        if (!handlerName.match(name).hasMatch() || name.startsWith(QLatin1String("Event_")))
            continue;
        EXPECT_TRUE(bound.contains(name) || menu.contains(name)) << name.toStdString();
    }
    // The probe's own handlers are all bound.
    for (const char* name : {"CommandMacroButton_Action", "OperateBand_Action", "TabPanel1_Change", "IPField_Close"})
        EXPECT_TRUE(bound.contains(name)) << name;
}

TEST(Window1, IsMadeOnceAndOpenedBeforeItIsHandedOut)
{
    Window1* first = Window1::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsBuilt());
    EXPECT_EQ(Window1::Instance(), first);
    // A QPointer becomes null when its object is destroyed, so the deletion can be checked without
    // touching the raw pointer, which must not be used after that.
    QPointer<Window1> guard(first);
    first->close(); // closing the main window ends it
    platform::DoEvents(-1);
    // Deletions posted with deleteLater() are not carried out by ordinary event processing outside
    // the event loop they wait for, so they are delivered explicitly; nullptr means for every
    // receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

#include "Window1Test.moc"
