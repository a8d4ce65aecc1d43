// The clock window against the simulator's clock, with the computer's
// clock injected.

#include "link/SimLink.h"

#include "clock/SetTime.h"
#include "help/CorvaneEngine.h"
#include "help/PageLayout.h"
#include "help/Pictures.h"
#include "mainwindow/Window1.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "support/HelpPages.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimeZone>
#include <QTimer>
#include <functional>

using ampsim::Channel;
using clockwin::SetTime;
using testsupport::SimHarness;

namespace {

// UTC and a local time at a fixed offset from it.
class ZoneClock : public platform::Clock {
public:
    // The offset is in seconds east of UTC, so 19800 is five and a half hours ahead and -12600
    // three and a half behind. The clock never advances, which lets the tests expect the
    // computer's time to the second however long they run.
    ZoneClock(QDateTime utc, int offsetSecs) : m_utc(utc), m_offset(offsetSecs) {}
    // The instant stays the same and only its offset changes: 00:15:07 UTC at 19800 reads
    // 05:45:07.
    QDateTime NowLocal() const override { return m_utc.toOffsetFromUtc(m_offset); }
    QDateTime NowUtc() const override { return m_utc; }

private:
    QDateTime m_utc;
    int m_offset;
};

QDateTime Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Runs events in steps of 10 ms until the condition holds or the steps add up to `ms`. The steps
// are counted, not the clock, so slow event handling can stretch the real wait. The condition is
// asked again at the end, so it has to be harmless to call repeatedly.
bool WaitFor(const std::function<bool()>& until, int ms = 3000)
{
    for (int waited = 0; !until() && waited < ms; waited += 10)
        platform::DoEvents(10);
    return until();
}

// What the window showed after each tick of its timer.
struct Tick {
    // Milliseconds since just before ShowModal was called.
    qint64 atMs;
    QString vlaTime;
    bool ok;
    bool apply;
    // The timer's period as it stood after the tick, which shows a tick that changed it.
    int interval;
};

// Picks the commands that set the clock out of a log that also holds queries.
// "^cc;^cc18-05-17T13:45:09;" splits into "^cc", "^cc18-05-17T13:45:09" and an empty part; the
// query is exactly three characters long and drops out, and the set command gets back the
// semicolon that split() removed.
QList<QByteArray> SetCommands(const QByteArray& log)
{
    QList<QByteArray> found;
    for (const QByteArray& part : log.split(';'))
        if (part.startsWith("^cc") && part.size() > 3)
            found << part + ';';
    return found;
}

class ClockWindow : public linktest::SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        // The odd width gives the centred window a fractional left edge, so the geometry test can
        // tell truncation from rounding.
        mainWindow.setGeometry(100, 60, 801, 500);
        // The test of the Configuration tab's button compares the whole list of modal prompts, so
        // an entry left from before would fail it.
        testsupport::Prompts().Clear();
        // Offset 0 makes local time equal to UTC. This instant is where the 18-05-17 13:45:09
        // expected by most tests comes from.
        UseClock(Utc(2018, 5, 17, 13, 45, 9), 0);
    }
    void TearDown() override
    {
        // The clock is process-wide, so the one found at the start goes back before the next test
        // can read it.
        platform::SetClock(std::move(m_previousClock));
        SimLinkTest::TearDown();
    }

    // May be called repeatedly in one test. SetClock hands back the clock it replaces; just the
    // first one is kept for TearDown, and a ZoneClock installed by an earlier call is destroyed on
    // return.
    void UseClock(const QDateTime& utc, int offsetSecs)
    {
        auto previous = platform::SetClock(std::make_unique<ZoneClock>(utc, offsetSecs));
        if (!m_previousClock)
            m_previousClock = std::move(previous);
    }

    // Opens the window modally with a recorder of its ticks; `action` runs
    // while it is shown.
    void Run(const std::function<void(SetTime&)>& action)
    {
        // After ShowModal returns the window may be gone, so nothing here uses `w` from then on,
        // and the tests copy what they need into locals inside the action.
        SetTime& w = SetTime::Instance(&mainWindow);
        ticks.clear();
        const qint64 opened = platform::Milliseconds();
        // Qt calls slots in the order they were connected, so the recorder sees the effect of
        // handlers connected before it. With `w` as the context object the connection ends with
        // the window, and a later Run does not record twice.
        QObject::connect(w.Timer1(), &QTimer::timeout, &w, [this, &w, opened] {
            ticks << Tick{platform::Milliseconds() - opened, w.VLATime()->text(), w.OKButton()->isEnabled(),
                          w.ApplyButton()->isEnabled(), w.Timer1()->interval()};
        });
        // Has to be queued before ShowModal, which does not return until the window has closed. An
        // ASSERT inside the action leaves the action alone, not the test, so the checks after Run
        // still execute; several tests start their locals at values that fail in that case.
        testsupport::Prompts().QueueModalAction([&](QDialog&) { action(w); });
        w.ShowModal();
    }

    // Says that a first read has ended, not that it succeeded: a silent simulator makes the window
    // ready too, with "-- ::" for its reading.
    static bool Ready(const SetTime& w) { return w.OKButton()->isEnabled(); }

    // Parent of the clock window, whose position is worked out from this geometry. It stays hidden
    // except where a test shows it.
    QWidget mainWindow;
    QList<Tick> ticks;

private:
    // The clock in force before the first UseClock.
    std::unique_ptr<platform::Clock> m_previousClock;
};

} // namespace

TEST(ClockText, FieldsOfTwoDigitsAndTheYearByItsLastTwo)
{
    // The command puts a T between date and time where the displayed text has a space. The years
    // 2000 and 2009 check that the two digits keep their leading zeros.
    EXPECT_EQ(clockwin::ClockSetCommand(2018, 5, 17, 13, 45, 9), QStringLiteral("^cc18-05-17T13:45:09;"));
    EXPECT_EQ(clockwin::ClockSetCommand(2000, 1, 1, 0, 0, 0), QStringLiteral("^cc00-01-01T00:00:00;"));
    EXPECT_EQ(clockwin::ComputerTimeText(Utc(2009, 12, 31, 23, 59, 58)), QStringLiteral("09-12-31 23:59:58"));
}

TEST_F(ClockWindow, OpensCentredInUtcWithOkAndApplyDisabled)
{
    // Set before the window is created, because the size of its backdrop picture is checked below.
    pictures::UseFolder(QStringLiteral(VLA_SOURCE_ROOT "/resources/Pictures"));
    // The checks before Run process no events, so no timer tick can have replaced the initial
    // texts yet.
    SetTime& w = SetTime::Instance(&mainWindow);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Set VLA2200 Date and Time"));
    // 100 + 801 / 2 - 200 = 300.5, truncated; 55 below the top.
    EXPECT_EQ(w.geometry(), QRect(300, 115, 400, 265));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.UTCButton()->Value());
    EXPECT_FALSE(w.LocalButton()->Value());
    EXPECT_FALSE(w.OKButton()->isEnabled());
    EXPECT_FALSE(w.ApplyButton()->isEnabled());
    EXPECT_TRUE(w.CancelButton()->isEnabled());
    EXPECT_EQ(w.VLATime()->text(), QStringLiteral("MM/DD/YY HH:MM:SS"));
    EXPECT_EQ(w.PCTime()->text(), QStringLiteral("18-05-17 13:45:09"));
    EXPECT_EQ(w.Label1()->text(), QStringLiteral("Click OK or Apply to Set VLA2200 Date and Time"));
    EXPECT_EQ(w.StaticText3()->text(), QStringLiteral("PC Date and Time:"));
    EXPECT_EQ(w.StaticText4()->text(), QStringLiteral("VLA2200 Date and Time:"));
    // Qt turns autoDefault on for push buttons inside a dialog, and Return would then press one of
    // them. Both properties have to be off for Return to do nothing.
    for (QPushButton* b : {w.OKButton(), w.CancelButton(), w.ApplyButton(), w.HelpButton()})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
    EXPECT_EQ(w.OKButton()->geometry(), QRect(110, 235, 60, 20));
    EXPECT_EQ(w.HelpButton()->geometry(), QRect(326, 235, 60, 20));
    // The child is found by object name; the ASSERT below keeps a missing one from being
    // dereferenced.
    const auto* picture = w.Canvas1()->findChild<QLabel*>(QStringLiteral("Backdrop"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(48, 48));
    Run([&](SetTime& shown) {
        shown.grab().save(QDir(testsupport::OutputFolder()).filePath(QStringLiteral("set-time.png")));
        shown.CancelButton()->click();
    });
    // Closing gives up the shared instance, so the next Instance call starts with a fresh window.
    EXPECT_EQ(SetTime::Current(), nullptr);
}

TEST_F(ClockWindow, TicksShowNothingThenTheReadingAndEnableOkAndApply)
{
    using testsupport::FaultsWith;
    // "-- ::" is the pattern of date and time with all six fields empty. The faulted rows expect
    // it, and still expect Ok and Apply to become enabled.
    const struct {
        const char* name;
        ampsim::Faults faults;
        QString reading; // a pattern
    } cases[] = {
        {"answers", {}, QStringLiteral("24-03-15 12:34:5[5-9]")}, // the clock runs on
        {"silent", FaultsWith([](auto& f) { f.answerLimit["cc"] = 0; }), QStringLiteral("-- ::")},
        {"20 characters", FaultsWith([](auto& f) { f.shortClockReply = true; }), QStringLiteral("-- ::")},
        // Not read whole: the first reading shows no time rather than a wrong one.
        {"a digit garbled", FaultsWith([](auto& f) { f.replyFaults["cc"].garbleAt = 8; }), QStringLiteral("-- ::")},
        {"a cut date", FaultsWith([](auto& f) { f.replyFaults["cc"].shortBy = 12; }), QStringLiteral("-- ::")},
    };
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Pty));
    for (const auto& c : cases) {
        sim.setFaults(c.faults);
        // The simulator's clock is the real UTC time plus this offset. It is worked out anew for
        // each case because the clock runs on; with one offset for the whole table the later cases
        // would read past 12:34:59.
        sim.updateState([](ampsim::AmpState& s) {
            s.clockOffsetSecs = QDateTime::currentDateTimeUtc().secsTo(Utc(2024, 3, 15, 12, 34, 56));
        });
        QString shownAtOpen;
        Run([&](SetTime& w) {
            // Taken as the action starts, before any wait lets the first tick empty the text.
            shownAtOpen = w.VLATime()->text();
            EXPECT_TRUE(WaitFor([&] { return Ready(w); })) << c.name;
        });
        EXPECT_EQ(shownAtOpen, QStringLiteral("MM/DD/YY HH:MM:SS")) << c.name;
        // One tick to empty the reading and at least one more to show it. The ASSERT also covers
        // the use of ticks[0] below.
        ASSERT_GE(ticks.size(), 2) << c.name;
        // The first tick 50 ms after opening empties the reading and makes
        // the period 500 ms.
        EXPECT_LT(ticks[0].atMs, 400) << c.name;
        EXPECT_EQ(ticks[0].interval, 500) << c.name;
        // Ticks may go on while the reading's run ends; the first tick
        // after the reading shows it and enables Ok and Apply.
        qsizetype ready = 0;
        // Finds the first tick that left Ok enabled. If there is none, `ready` equals the size,
        // and the ASSERT stops the test before ticks[ready] is read.
        while (ready < ticks.size() && !ticks[ready].ok)
            ++ready;
        ASSERT_LT(ready, ticks.size()) << c.name;
        // The very first tick can never be the one that shows a reading, since no read had been
        // started before it.
        EXPECT_GE(ready, 1) << c.name;
        for (qsizetype i = 0; i < ready; ++i) {
            EXPECT_EQ(ticks[i].vlaTime, QString()) << c.name << i;
            EXPECT_FALSE(ticks[i].apply) << c.name << i;
        }
        // Anchored at both ends, so extra characters around the reading fail as well.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1$").arg(c.reading)).match(ticks[ready].vlaTime).hasMatch())
            << c.name << ": " << ticks[ready].vlaTime.toStdString();
        EXPECT_TRUE(ticks[ready].apply) << c.name;
    }
}

TEST_F(ClockWindow, AReplyThatDoesNotReadWholeLeavesTheLastReadingShown)
{
    const struct {
        const char* name;
        // Each case sets one of the two faults and leaves the other at 0. Together they damage the
        // date and the time, by a wrong character and by missing ones.
        int garbleAt;
        int shortBy;
    } cases[] = {
        {"a digit of the day garbled", 8, 0},
        {"a digit of the seconds garbled", 17, 0},
        {"the date cut short", 0, 12},
        {"the seconds cut short", 0, 1},
    };
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Pty));
    sim.updateState([](ampsim::AmpState& s) {
        s.clockOffsetSecs = QDateTime::currentDateTimeUtc().secsTo(Utc(2024, 3, 15, 12, 34, 56));
    });
    // The clock runs on through all four cases, so any second is accepted and the minute may move
    // from 34 to 39.
    const QRegularExpression reading(QStringLiteral("^24-03-15 12:3[4-9]:[0-5][0-9]$"));
    Run([&](SetTime& w) {
        // Waits for a whole reading as well as for Ready, because Ready alone could come with "--
        // ::" and leave no good reading to be kept.
        ASSERT_TRUE(WaitFor([&] { return Ready(w) && reading.match(w.VLATime()->text()).hasMatch(); }));
        for (const auto& c : cases) {
            ampsim::Faults faults;
            faults.replyFaults["cc"].garbleAt = c.garbleAt;
            faults.replyFaults["cc"].shortBy = c.shortBy;
            sim.setFaults(faults);
            // A tick shows the last reading, then starts the next read: once
            // the first read under the fault is out, the reading shown is
            // the last one read whole; once the third is out, two garbled
            // ones have come and gone.
            sim.clearLog();
            EXPECT_TRUE(WaitFor([&] { return sim.received().count("^cc;") >= 1; }, 5000)) << c.name;
            const QString shown = w.VLATime()->text();
            EXPECT_TRUE(WaitFor([&] { return sim.received().count("^cc;") >= 3; }, 5000)) << c.name;
            EXPECT_EQ(w.VLATime()->text(), shown) << c.name;
            // Read whole again: the reading goes on at the next turn.
            sim.setFaults({});
            // The simulator's clock has moved on since `shown` was read, so the next whole reading
            // has to differ from it.
            EXPECT_TRUE(WaitFor([&] { return w.VLATime()->text() != shown; }, 4000)) << c.name;
            EXPECT_TRUE(reading.match(w.VLATime()->text()).hasMatch()) << c.name << w.VLATime()->text().toStdString();
        }
        w.CancelButton()->click();
    });
}

TEST_F(ClockWindow, TheComputerTimeFollowsUtcOrLocalAtOnce)
{
    const struct {
        const char* name;
        QDateTime utc;
        // Seconds east of UTC. In the second row 02:00 less three and a half hours is 22:30 on the
        // previous day, so the date has to follow along with the time.
        int offset;
        QString utcText;
        QString localText;
    } cases[] = {
        {"+5:30, the year 2000", Utc(2000, 1, 1, 0, 15, 7), 19800, "00-01-01 00:15:07", "00-01-01 05:45:07"},
        {"-3:30, the day before", Utc(2018, 5, 17, 2, 0, 0), -12600, "18-05-17 02:00:00", "18-05-16 22:30:00"},
    };
    for (const auto& c : cases) {
        // Replaces the clock SetUp installed, before Run creates the window that reads it.
        UseClock(c.utc, c.offset);
        QStringList shown;
        QString reading;
        Run([&](SetTime& w) {
            // With the timer stopped, a change in the computer's time can only come from the
            // click, and no tick overwrites the reading planted below.
            w.Timer1()->stop();
            // The global and the label get the same text, so a click that redraws from the global
            // and one that leaves the label alone give the same result.
            Globals::m_VLATime = QStringLiteral("24-03-15 12:34:56");
            w.VLATime()->setText(Globals::m_VLATime);
            shown << w.PCTime()->text();
            w.LocalButton()->click();
            shown << w.PCTime()->text();
            reading = w.VLATime()->text();
            w.UTCButton()->click();
            shown << w.PCTime()->text();
            // Closes with Local chosen; otherwise the check that the next opening is in UTC would
            // prove nothing.
            w.LocalButton()->click();
            w.CancelButton()->click();
        });
        EXPECT_EQ(shown, QStringList({c.utcText, c.localText, c.utcText})) << c.name;
        EXPECT_EQ(reading, QStringLiteral("24-03-15 12:34:56")) << c.name;
        // The next opening is in UTC again.
        SetTime& again = SetTime::Instance(&mainWindow);
        EXPECT_TRUE(again.UTCButton()->Value()) << c.name;
        EXPECT_EQ(again.PCTime()->text(), c.utcText) << c.name;
        // Closed by hand because this window never went through Run; the next case needs a new
        // one.
        again.close();
    }
}

TEST_F(ClockWindow, ApplySetsTheClockOnceAndTheWindowStaysOpen)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    bool open = false;
    bool okAfter = false;
    bool applyAfter = false;
    QString reading;
    QByteArray log;
    Run([&](SetTime& w) {
        ASSERT_TRUE(WaitFor([&] { return Ready(w); }));
        sim.clearLog();
        w.ApplyButton()->click();
        // These three are read as soon as click() returns, before further events run, so they show
        // the state Apply itself leaves.
        open = w.isVisible();
        okAfter = w.OKButton()->isEnabled();
        applyAfter = w.ApplyButton()->isEnabled();
        // The simulator's clock was not set to 2018 beforehand, so this text can appear only once
        // the command has been taken and the clock read back.
        EXPECT_TRUE(WaitFor([&] { return w.VLATime()->text().startsWith(QStringLiteral("18-05-17 13:45")); }));
        reading = w.VLATime()->text();
        // Copied after the new reading has come in, so a second set command sent in between would
        // show up in the log.
        log = sim.received();
        w.CancelButton()->click();
    });
    EXPECT_EQ(SetCommands(log), QList<QByteArray>{"^cc18-05-17T13:45:09;"});
    EXPECT_TRUE(open);
    EXPECT_TRUE(okAfter);
    EXPECT_TRUE(applyAfter);
    // The amplifier's clock runs on from :09 while the computer's stands still; up to five seconds
    // may pass before the reading.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^18-05-17 13:45:(09|1[0-4])$")).match(reading).hasMatch())
        << reading.toStdString();
}

TEST_F(ClockWindow, OkWaitsForTheReadUnderWayThenSetsTheClockAndCloses)
{
    SimHarness sim;
    // The delay keeps each query unanswered long enough for the press to land inside a read.
    sim.setLatencyMs(150);
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    bool readRunning = false;
    Run([&](SetTime& w) {
        ASSERT_TRUE(WaitFor([&] { return Ready(w); }));
        // A query the simulator has taken is answered 150 ms later: pressing
        // OK now finds a read under way.
        const qsizetype queries = sim.received().count("^cc;");
        ASSERT_TRUE(WaitFor([&] { return sim.received().count("^cc;") > queries; }));
        // Reached only if both ASSERTs above held, which tells the test that OK really was pressed
        // during a read.
        readRunning = true;
        w.OKButton()->click();
    });
    EXPECT_TRUE(readRunning);
    EXPECT_EQ(SetTime::Current(), nullptr);
    // Longer than the 500 ms timer period, so a timer that survived the close would have sent
    // another query by now.
    platform::DoEvents(700);
    const QByteArray log = sim.received();
    EXPECT_EQ(SetCommands(log), QList<QByteArray>{"^cc18-05-17T13:45:09;"});
    // The set command came after the last query's reply had been taken,
    // and no query followed it.
    EXPECT_TRUE(log.endsWith("^cc18-05-17T13:45:09;")) << log.toStdString();
}

TEST_F(ClockWindow, OkPressedWhileAReadWaitsForItsReplySetsTheClockEveryTime)
{
    // The press is delivered from inside the read's own wait, as a user's
    // click is: the read must still end beneath it and the clock be set.
    const struct {
        const char* name;
        std::function<void(ampsim::Faults&)> fault;
    } cases[] = {
        {"reply delayed", [](ampsim::Faults& f) { f.delayMs = 200; }},
        {"silent amplifier", [](ampsim::Faults& f) { f.silent = true; }},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 2; ++round) {
            // A new simulator for each round, so its log holds the commands of that round alone.
            SimHarness sim;
            ampsim::Faults faults;
            c.fault(faults);
            sim.setFaults(faults);
            ASSERT_TRUE(attach(sim, Channel::Tcp));
            bool pressedDuringRead = false;
            Run([&](SetTime& w) {
                ASSERT_TRUE(WaitFor([&] { return Ready(w); }, 5000)) << c.name;
                // Counted once the window is ready; a higher count later means that a new query
                // has arrived.
                const qsizetype queries = sim.received().count("^cc;");
                QTimer presser;
                QObject::connect(&presser, &QTimer::timeout, [&] {
                    // Both conditions are needed: the read is running, and its query has reached
                    // the simulator, so it is now waiting for the reply.
                    if (w.GetTimeThread1()->IsRunning() && sim.received().count("^cc;") > queries) {
                        // Stopped before the click, because OK may run events while it waits for
                        // the read, and the timer would then press it a second time.
                        presser.stop();
                        pressedDuringRead = true;
                        w.OKButton()->click();
                    }
                });
                presser.start(2);
                // Closing may delete the window, so the wait checks the pointer before it asks
                // Ended(). The wait also keeps `presser`, a local of this action, alive until the
                // press has happened.
                const QPointer<SetTime> window(&w);
                EXPECT_TRUE(WaitFor([&] { return window.isNull() || window->Ended(); }, 5000)) << c.name;
            });
            EXPECT_TRUE(pressedDuringRead) << c.name;
            platform::DoEvents(100);
            // A silent simulator still logs what it receives, so the set command can be checked
            // even where nothing is answered.
            EXPECT_EQ(SetCommands(sim.received()), QList<QByteArray>{"^cc18-05-17T13:45:09;"})
                << c.name << " " << round << ": " << sim.received().toStdString();
        }
    }
}

TEST_F(ClockWindow, OkWhoseWaitRunsOutClosesWithoutSettingTheClock)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    // Stays negative if the action stops early, and the last check then fails.
    qint64 waitedMs = -1;
    Run([&](SetTime& w) {
        ASSERT_TRUE(WaitFor([&] { return Ready(w); }));
        // Activity that never ends: the 101 waits of 10 ms run out.
        w.TimerActive = true;
        const QPointer<SetTime> window(&w);
        const qint64 pressed = platform::Milliseconds();
        w.OKButton()->click();
        // The limit is well above the 1010 ms the window itself may wait, so it ends the test only
        // if the window never closes.
        EXPECT_TRUE(WaitFor([&] { return window.isNull() || window->Ended(); }, 5000));
        waitedMs = platform::Milliseconds() - pressed;
    });
    platform::DoEvents(100);
    EXPECT_TRUE(SetCommands(sim.received()).isEmpty()) << sim.received().toStdString();
    // Just a lower bound: a busy machine can make the waits longer but not shorter.
    EXPECT_GE(waitedMs, 1010);
}

TEST_F(ClockWindow, CancelEscapeAndTheCloseBoxSetNothingAndReadingStops)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Pty));
    const std::function<void(SetTime&)> ways[] = {
        [](SetTime& w) { w.CancelButton()->click(); },
        [](SetTime& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](SetTime& w) { w.close(); },
    };
    int way = 0;
    for (const auto& close : ways) {
        // The link stays up for all three ways, so each starts with an empty log.
        sim.clearLog();
        qsizetype atClose = -1;
        Run([&](SetTime& w) {
            w.activateWindow();
            // Key events depend on the active window, so Escape is not sent before activation has
            // finished.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            ASSERT_TRUE(WaitFor([&] { return Ready(w); })) << way;
            close(w);
            EXPECT_FALSE(w.isVisible()) << way;
        });
        EXPECT_EQ(SetTime::Current(), nullptr) << way;
        // What was on its way at the close has arrived; after that, the
        // next tick would have come within 500 ms.
        platform::DoEvents(200);
        atClose = sim.received().size();
        // Longer than the 500 ms period, so a tick that outlived the window would add a query and
        // change the size of the log.
        platform::DoEvents(700);
        const QByteArray log = sim.received();
        EXPECT_TRUE(SetCommands(log).isEmpty()) << way;
        EXPECT_EQ(log.size(), atClose) << way << ": " << log.toStdString();
        ++way;
    }
}

TEST_F(ClockWindow, ReturnPressesNothingAndHelpOpensTheConfigurationPage)
{
    QTemporaryDir help;
    for (const char* file : {"cvtoc.xml", "cvindex.xml", "VLA2200Utility.htm"})
        QFile::copy(QStringLiteral(VLA_SOURCE_ROOT "/resources/Help/") + QLatin1String(file), help.filePath(file));
    // A small page under the real name: the test is about which page opens, not what is in it.
    QFile page(help.filePath(QStringLiteral("Configuration.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>Configuration</p></body></html>");
    // Closing flushes the text to disk before the help viewer reads the file.
    page.close();
    // What the help shows, not how fast: bounds no machine or build misses.
    const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
    // The engine and its folder have to be in place before the Help button is clicked.
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    CorvaneGlobals::Corvane->HelpFolder = help.path();
    CorvaneGlobals::Corvane->HomePage = help.filePath(QStringLiteral("VLA2200Utility.htm"));

    bool openAfterReturn = false;
    QString helpPage;
    bool openAfterHelp = false;
    Run([&](SetTime& w) {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_TRUE(WaitFor([&] { return Ready(w); }));
        // A focused button handles Return by itself, apart from the dialog's own handling. Hence
        // the key goes first to the window and then to the button.
        w.OKButton()->setFocus();
        QTest::keyClick(&w, Qt::Key_Return);
        QTest::keyClick(w.OKButton(), Qt::Key_Return);
        // Gives a close that was only queued the time to take effect before visibility is read.
        platform::DoEvents(50);
        openAfterReturn = w.isVisible();
        w.HelpButton()->click();
        EXPECT_TRUE(testsupport::WaitForHelpPages());
        const QList<CorvaneViewer*> viewers = CorvaneGlobals::OpenViewers();
        // With no viewer open, `helpPage` stays empty and the check at the end fails instead of
        // last() being called on an empty list.
        if (!viewers.isEmpty())
            helpPage = viewers.last()->CurrentPage();
        openAfterHelp = w.isVisible();
        w.CancelButton()->click();
    });
    // The viewers are deleted while the engine still exists, and both are gone before the next
    // test.
    for (CorvaneViewer* viewer : CorvaneGlobals::OpenViewers())
        delete viewer;
    CorvaneGlobals::Corvane.reset();
    EXPECT_TRUE(openAfterReturn);
    EXPECT_TRUE(openAfterHelp);
    EXPECT_TRUE(helpPage.endsWith(QStringLiteral("/Configuration.htm"))) << helpPage.toStdString();
}

namespace {

// Counts the mouse presses that reach any widget of one window.
class PressCounter : public QObject {
public:
    // Installed on the application, not the window, because a filter on the window would miss
    // presses delivered to its child widgets.
    explicit PressCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    // One click can count more than once: a press that a child ignores is passed on to its parent,
    // and the filter sees each delivery. The tests therefore ask for more than zero, not for
    // exactly one.
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The native window object gets the press as well, but it is no QWidget, so the cast below
        // leaves it out.
        if (event->type() == QEvent::MouseButtonPress)
            if (auto* w = qobject_cast<QWidget*>(watched); w && m_window && w->window() == m_window)
                ++presses;
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }

private:
    // Turns null if the window is deleted, after which nothing more is counted.
    QPointer<QWidget> m_window;
};

// A click the way the window system delivers it: through the window,
// where a modal window elsewhere can block it.
void ClickInside(QWidget* window)
{
    // windowHandle() is null until the window has a native one, so callers show the window and
    // wait for its exposure first. Passing the QWidget instead would send the event straight to
    // it, past the modal block.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(window->width() / 2, window->height() / 2));
}

} // namespace

TEST_F(ClockWindow, AHelpWindowOpenedFromItTakesClicksWhileTheMainWindowTakesNone)
{
    QTemporaryDir help;
    for (const char* file : {"cvtoc.xml", "cvindex.xml", "VLA2200Utility.htm", "Configuration.htm"})
        QFile::copy(QStringLiteral(VLA_SOURCE_ROOT "/resources/Help/") + QLatin1String(file), help.filePath(file));
    // What the help shows, not how fast: bounds no machine or build misses.
    const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    CorvaneGlobals::Corvane->HelpFolder = help.path();
    CorvaneGlobals::Corvane->HomePage = help.filePath(QStringLiteral("VLA2200Utility.htm"));
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));

    int helpPresses = -1;
    // Starts at -1 because the expected value is 0: an action that stopped early would otherwise
    // look like a success.
    int mainPresses = -1;
    Run([&](SetTime& w) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.HelpButton()->click();
        const QList<CorvaneViewer*> viewers = CorvaneGlobals::OpenViewers();
        ASSERT_FALSE(viewers.isEmpty());
        CorvaneViewer* viewer = viewers.last();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        // Both counters are in place before either click, so a press that reached the wrong window
        // would be noticed too.
        PressCounter inHelp(viewer);
        PressCounter inMain(&mainWindow);
        ClickInside(viewer);
        ClickInside(&mainWindow);
        helpPresses = inHelp.presses;
        mainPresses = inMain.presses;
        w.CancelButton()->click();
    });
    for (CorvaneViewer* viewer : CorvaneGlobals::OpenViewers())
        delete viewer;
    CorvaneGlobals::Corvane.reset();
    // Shows that a synthetic click does arrive, without which the zero for the main window would
    // mean little.
    EXPECT_GT(helpPresses, 0);
    EXPECT_EQ(mainPresses, 0);
}

TEST_F(ClockWindow, TheConfigurationTabsButtonOpensItWithTheApplicationsMenuBar)
{
    Window1 main;
    main.show();
    bool tabsDisabled = false;
    int items = 0;
    // Queued directly instead of through Run, since here the button on the tab opens the window.
    testsupport::Prompts().QueueModalAction([&](QDialog& d) {
        // The cast to a reference throws if some other dialog opened.
        auto& w = dynamic_cast<SetTime&>(d);
        tabsDisabled = !main.TabPanel1()->isEnabled();
        for (QAction* item : {w.HelpMenu(), w.BrowserHelp(), w.UntitledSeparator(), w.HelpAboutVLA2200Util(),
                              w.HelpReleaseNotes(), w.HelpVLA2200UtilHelp(), w.WindowMenu(),
                              w.WindowSettodefaultposition(), w.UntitledSeparator0(), w.WindowZoom(),
                              w.WindowMinimize(), w.ViewMenu(), w.ViewVerboseLogging(), w.ViewTraceMenu(),
                              w.ViewAdvancedMode(), w.FileMenu(), w.FileQuit()})
            items += item != nullptr;
        w.CancelButton()->click();
    });
    ASSERT_NE(main.SetDateTimeButton(), nullptr);
    // click() does nothing on a disabled button, and this test attaches no link, so the button is
    // enabled by hand.
    main.SetDateTimeButton()->setEnabled(true);
    // Returns only when the modal window has closed, so the checks below see the state afterwards.
    main.SetDateTimeButton()->click();
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("modal")),
              QStringList{QStringLiteral("Set VLA2200 Date and Time")});
    EXPECT_TRUE(tabsDisabled);
    EXPECT_EQ(items, 17);
    EXPECT_TRUE(main.TabPanel1()->isEnabled());
    EXPECT_EQ(SetTime::Current(), nullptr);
}
