// The fault table window: placement, the read it starts, closing during a
// read, the text's clipboard and resizing.

#include "FaultLogFixture.h"

#include "faultlog/FaultTableWindow.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace faulttest;
using faultlog::FaultTableWindow;

namespace {

// Lets the event loop run until `until` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& until, int ms = 5000)
{
    // The counter adds up the steps asked for, not the time they really took, so a slow step can
    // make the wait longer than ms. The condition is tested before the first step: if it holds
    // already, no events run.
    for (int waited = 0; !until() && waited < ms; waited += 10)
        platform::DoEvents(10);
    // Asked once more, so a condition met during the last step still counts.
    return until();
}

// The window's read has run and ended.
bool ReadEnded(const FaultTableWindow* w)
{
    // The timer has to be looked at too: until it fires the read has not begun, and the loading
    // flag alone would take that state for a finished read.
    return w && !w->Timer1()->isActive() && !w->m_loadingFaultEntries;
}

class FaultTable : public FaultLogTest {
protected:
    void SetUp() override
    {
        FaultLogTest::SetUp();
        // The odd width of 801 leaves a half in the centring sum, which shows that the window's
        // position is truncated.
        mainWindow.setGeometry(100, 60, 801, 500);
        prompts().Clear();
    }

    // Shows the window modally; `action` runs while it is shown.
    static void RunWindow(FaultTableWindow& w, const std::function<void()>& action)
    {
        // Queued before ShowModal, because the action has to run while that call is still showing
        // the window. The lambda holds action by reference, which works as long as it runs before
        // RunWindow returns.
        prompts().QueueModalAction([&](QDialog&) { action(); });
        w.ShowModal();
    }

    static void SavePicture(QWidget& w, const char* name)
    {
        w.grab().save(QDir(testsupport::OutputFolder()).filePath(QLatin1String(name)));
    }

    QWidget mainWindow;
};

// Runs `press` once the simulator has received `count` ER requests.
void PressWhenRequested(SimHarness& sim, int count, std::function<void()> press, QObject* owner)
{
    // A child of owner, so if the count is never reached the timer goes away with the window.
    auto* probe = new QTimer(owner);
    QObject::connect(probe, &QTimer::timeout, probe, [&sim, count, press, probe] {
        if (ReadRequests(sim) >= count) {
            // Stopped first: press may run events of its own, and the timer firing again would
            // press twice.
            probe->stop();
            press();
        }
    });
    // The poll every 2 ms runs in the event loop that is kept going during a read, which is how a
    // press can arrive while a reply is awaited.
    probe->start(2);
}

} // namespace

TEST_F(FaultTable, OpensOverTheMainWindowAndListsTheLogWhileTheWheelTurns)
{
    SimHarness sim;
    // Slot 1 is added and slot 0 written over below, so the walk meets three kinds of entry: 2 a
    // measurement, 1 a power-on, 0 a watchdog, then past the wrap 1023. Slot 1022 is empty and
    // ends it.
    SeedRing(sim, 2, {2, 0, 1023});
    sim.setFaultEntry(1, Entry(0x00).Time(0x24, 0x03, 0x15, 0x08, 0x00, 0x00).Word16(20, 160).Word16(22, 3));
    sim.setFaultEntry(0, Entry(0x10).Time(0x24, 0x03, 0x15, 0x07, 0x00, 0x00));
    ASSERT_TRUE(attach(sim, Channel::Pty));
    FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fault Table (Newest Entry at Top)"));
    // 100 + 801 / 2 - 320 = 180.5, truncated; 55 below the top.
    EXPECT_EQ(w.geometry(), QRect(180, 115, 640, 385));
    EXPECT_TRUE(w.TextArea1()->isReadOnly());
    QString listing;
    // Both flags start with the value the checks reject, so the test fails if the action never
    // runs.
    bool wheelAtFirst = false;
    bool wheelAtEnd = true;
    RunWindow(w, [&] {
        wheelAtFirst = w.ProgressWheel1()->isVisible();
        EXPECT_TRUE(WaitFor([&] { return ReadEnded(&w); }));
        // Copied here because the window is no longer there once ShowModal returns, as the check
        // of Current shows.
        listing = w.TextArea1()->toPlainText();
        wheelAtEnd = w.ProgressWheel1()->isVisible();
        SavePicture(w, "fault-table.png");
    });
    EXPECT_TRUE(wheelAtFirst);
    EXPECT_FALSE(wheelAtEnd);
    EXPECT_EQ(listing, QStringLiteral("  2 24-03-15T12:34:56 91 - HIGH SWR  freq 2\n"
                                      "  1 24-03-15T08:00:00 00 - ON  3 times firmware version 01.60\n"
                                      "  0 24-03-15T07:00:00 10 - WDT  \n"
                                      "1023 24-03-15T12:34:56 91 - HIGH SWR  freq 1023\n"));
    EXPECT_TRUE(prompts().Texts(QStringLiteral("message")).isEmpty());
    EXPECT_EQ(FaultTableWindow::Current(), nullptr);
}

// A failed read ends the work: the wheel stops turning, the message says
// why and the lines read so far stay.
TEST_F(FaultTable, AFailedReadLeavesItsMessageAndTheLinesSoFarAndStopsTheWheel)
{
    // The second column is the number of ER replies before silence, the index among them, so 5
    // yields four lines. With -1 no limit is set and the ring stays empty; index 9 then points at
    // an empty slot and the read ends normally without a message.
    const struct {
        const char* name;
        int answered;
        QString message;
        int lines;
    } cases[] = {
        {"silent index read", 0, faultlog::kIndexReadFailed, 0},
        {"silent 5th slot read", 5, faultlog::kReadFailed, 4},
        {"empty log", -1, QString(), 0},
    };
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    for (const auto& c : cases) {
        SeedRing(sim, 9, c.answered < 0 ? QList<int>{} : Range(9, 0));
        ampsim::Faults f;
        if (c.answered >= 0)
            f.answerLimit["er"] = c.answered;
        sim.setFaults(f);
        prompts().Clear();
        FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
        int lines = -1;
        bool wheel = true;
        bool open = false;
        RunWindow(w, [&] {
            EXPECT_TRUE(WaitFor([&] { return ReadEnded(&w); })) << c.name;
            lines = int(w.TextArea1()->toPlainText().count(QLatin1Char('\n')));
            wheel = w.ProgressWheel1()->isVisible();
            open = w.isVisible();
        });
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_FALSE(wheel) << c.name;
        EXPECT_TRUE(open) << c.name;
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.name;
    }
}

TEST_F(FaultTable, CloseBeforeTheReadStartsSendsNothing)
{
    SimHarness sim;
    SeedRing(sim, 9, Range(9, 0));
    ASSERT_TRUE(attach(sim, Channel::Pty));
    FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
    bool readPending = false;
    RunWindow(w, [&] {
        // The read's timer has run since the window was made: press before
        // the event loop can fire it, however slow the showing was.
        QCoreApplication::sendPostedEvents();
        // Must be true for the case to mean anything: had the read begun, the press would test
        // closing during a read instead.
        readPending = w.Timer1()->isActive();
        w.PushButton1()->click();
    });
    EXPECT_TRUE(readPending);
    EXPECT_EQ(FaultTableWindow::Current(), nullptr);
    // Gives a timer that survived the closing the chance to fire before the log is checked.
    platform::DoEvents(300);
    EXPECT_TRUE(sim.received().isEmpty()) << sim.received().toStdString();
}

TEST_F(FaultTable, CloseEscapeAndTheCloseBoxDuringAReadListThatSlotThenClose)
{
    SimHarness sim;
    SeedRing(sim, 9, Range(9, 0));
    sim.setLatencyMs(300); // room for the press while a reply is on its way
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    const std::function<void(FaultTableWindow&)> ways[] = {
        [](FaultTableWindow& w) { w.PushButton1()->click(); },
        [](FaultTableWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](FaultTableWindow& w) { w.close(); },
    };
    int way = 0;
    for (const auto& press : ways) {
        sim.clearLog();
        FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
        // The window may be deleted as it closes; the guard then turns null, where the reference w
        // would dangle.
        QPointer<FaultTableWindow> guard(&w);
        QString listing;
        // The text is gone with the window, so each change is copied out as it happens. The area
        // is the connection's context, which ends the connection with it.
        QObject::connect(w.TextArea1(), &QTextEdit::textChanged, w.TextArea1(),
                         [&listing, area = w.TextArea1()] { listing = area->toPlainText(); });
        bool openAfterPress = false;
        RunWindow(w, [&] {
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            // The index and two slots asked for: the second slot's reply is
            // on its way.
            PressWhenRequested(sim, 3, [&] {
                press(w);
                // Still visible right after the press: closing waits for the reply on its way.
                // That is also why w may be used here.
                openAfterPress = w.isVisible();
            }, &w);
            EXPECT_TRUE(WaitFor([&] { return guard.isNull() || !guard->isVisible(); })) << way;
        });
        EXPECT_TRUE(openAfterPress) << way;
        EXPECT_EQ(FaultTableWindow::Current(), nullptr) << way;
        // The index and slots 9 and 8 were asked for, so two lines: the slot in flight is still
        // listed, and the request count below shows that slot 7 was not asked for.
        EXPECT_EQ(listing.count(QLatin1Char('\n')), 2) << way;
        platform::DoEvents(200);
        EXPECT_EQ(ReadRequests(sim), 3) << way;
        ++way;
    }
    EXPECT_TRUE(prompts().Texts(QStringLiteral("message")).isEmpty());
}

TEST_F(FaultTable, ReopeningReadsTheLogAgainIntoAnEmptyArea)
{
    SimHarness sim;
    SeedRing(sim, 3, Range(3, 0));
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    QStringList listings;
    for (int opening = 0; opening < 2; ++opening) {
        FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
        EXPECT_TRUE(w.TextArea1()->toPlainText().isEmpty());
        RunWindow(w, [&] {
            EXPECT_TRUE(WaitFor([&] { return ReadEnded(&w); }));
            listings << w.TextArea1()->toPlainText();
            w.PushButton1()->click();
            // No read is running, so this time the click closes at once.
            EXPECT_FALSE(w.isVisible());
        });
    }
    ASSERT_EQ(listings.size(), 2);
    EXPECT_EQ(listings[0].count(QLatin1Char('\n')), 4);
    EXPECT_EQ(listings[1], listings[0]);
    // The index, four slots and the empty slot 1023, twice.
    EXPECT_EQ(ReadRequests(sim), 2 * 6);
}

TEST_F(FaultTable, TheListingIsSelectedAndCopiedByKeysAndTheContextMenu)
{
    SimHarness sim;
    SeedRing(sim, 3, Range(3, 0));
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
    platform::ScriptedPrompts& p = prompts();
    RunWindow(w, [&] {
        ASSERT_TRUE(WaitFor([&] { return ReadEnded(&w); }));
        platform::TextArea* area = w.TextArea1();
        const QString listing = area->toPlainText();
        QWidget* view = area->viewport();

        // The context menu, without and with a selection.
        p.QueueMenuChoice(QStringLiteral("Copy")); // disabled: nothing happens
        // A marker: text that stays "before" proves that the disabled Copy touched nothing, which
        // an empty clipboard could not.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(40, 10));
        ASSERT_EQ(p.Menus().size(), 1u);
        EXPECT_EQ(p.Menus()[0].size(), 2u);
        EXPECT_EQ(p.Menus()[0][0].text, QStringLiteral("Copy"));
        EXPECT_FALSE(p.Menus()[0][0].enabled);
        EXPECT_EQ(p.Menus()[0][1].text, QStringLiteral("Select All"));
        EXPECT_TRUE(p.Menus()[0][1].enabled);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        p.QueueMenuChoice(QStringLiteral("Select All"));
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(40, 10));
        // Only the lengths are compared, because selectedText separates lines with the paragraph
        // separator U+2029 in place of the newline.
        EXPECT_EQ(area->textCursor().selectedText().size(), listing.size());
        p.QueueMenuChoice(QStringLiteral("Copy"));
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(40, 10));
        ASSERT_EQ(p.Menus().size(), 3u);
        EXPECT_TRUE(p.Menus()[2][0].enabled);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), listing);
        // The click itself left the selection alone.
        EXPECT_TRUE(area->textCursor().hasSelection());

        // Ctrl-A, Ctrl-C; plain letters change nothing.
        area->setFocus();
        // Moving the cursor drops the selection left by the menu, so Ctrl-A has to make it anew.
        area->moveCursor(QTextCursor::Start);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClicks(area, QStringLiteral("xyz"));
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), listing);
        EXPECT_EQ(area->toPlainText(), listing);
    });
}

TEST_F(FaultTable, EnlargingGrowsTheTextAndKeepsCloseAtTheCorner)
{
    FaultTableWindow& w = FaultTableWindow::Instance(&mainWindow);
    RunWindow(w, [&] {
        w.Timer1()->stop(); // no amplifier here: nothing to read
        w.resize(800, 500);
        platform::DoEvents(20);
        // The text keeps 20 on both sides (20 + 760 = 780 of 800), and Close ends at the same
        // edge, 683 + 97. The wheel stays where the 640 wide window centres it, (640 - 32) / 2 =
        // 304.
        EXPECT_EQ(w.TextArea1()->geometry(), QRect(20, 14, 760, 444));
        EXPECT_EQ(w.PushButton1()->geometry(), QRect(683, 469, 97, 20));
        EXPECT_EQ(w.ProgressWheel1()->geometry(), QRect(304, 347, 32, 32));
        SavePicture(w, "fault-table-enlarged.png");
    });
}

TEST_F(FaultTable, TheConfigurationTabsButtonOpensItWithTheTabsDisabled)
{
    Window1 main;
    main.show();
    bool tabsDisabled = false;
    prompts().QueueModalAction([&](QDialog& d) {
        // Read while the window is open, since the tabs are enabled again by the time click
        // returns.
        tabsDisabled = !main.TabPanel1()->isEnabled();
        d.close();
    });
    ASSERT_NE(main.DisplayFaultTable(), nullptr);
    // Calling click on a disabled button does nothing, so it is enabled by hand.
    main.DisplayFaultTable()->setEnabled(true);
    main.DisplayFaultTable()->click();
    EXPECT_EQ(prompts().Texts(QStringLiteral("modal")), QStringList{QStringLiteral("Fault Table (Newest Entry at Top)")});
    EXPECT_TRUE(tabsDisabled);
    EXPECT_TRUE(main.TabPanel1()->isEnabled());
    EXPECT_EQ(FaultTableWindow::Current(), nullptr);
}
