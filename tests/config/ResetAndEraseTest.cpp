// The amplifier restart, the factory reset window and the ATU memory erase
// window against the simulator.

#include "ConfigFixture.h"

#include "ampsim/ConfigMemory.h"
#include "config/MemoryErase.h"
#include "config/ResetConfig.h"
#include "config/ResetMcu.h"

#include <QGroupBox>
#include <QLabel>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

using namespace configtest;
using SaveRestoreConfig::MemoryErase;
using SaveRestoreConfig::ResetConfig;

namespace {

// Three empty fixtures over the same base, so that the restart and the two windows each form a
// suite of their own.
class Restart : public ConfigTest {};
class ResetWindow : public ConfigTest {};
class EraseWindow : public ConfigTest {};

// Where each of `commands` first appears in `log`, searching on from the
// one before; -1 once one is missing.
QList<qsizetype> InOrder(const QByteArray& log, const QList<QByteArray>& commands)
{
    // Holds one entry per command, so a caller can test the whole sequence with contains(-1).
    // Other commands may stand between the matches; only the order is checked.
    QList<qsizetype> at;
    qsizetype from = 0;
    for (const QByteArray& c : commands) {
        const qsizetype i = from < 0 ? -1 : log.indexOf(c, from);
        at << i;
        // Searching on from the end of the match makes a repeated command need a second
        // occurrence. In "^I;;;;^I;" two searches for "^I;" give 0 and 6. A miss sets -1, which
        // carries through to the remaining entries.
        from = i < 0 ? -1 : i + c.size();
    }
    return at;
}

// A serial port that notes, at each write, how long the program had
// paused so far (platform::PausedMs): the waits between two writes as the
// program made them, whenever the simulator got round to reading them.
class PausesNotedPort : public QSerialPort {
public:
    // The pauses made before the first write holding `command`; -1 when
    // none did.
    qint64 PausedBefore(const QByteArray& command) const
    {
        // Writes are searched in the order they were made, and a command counts only when it lies
        // whole within one write.
        for (const auto& [bytes, paused] : m_writes)
            if (bytes.contains(command))
                return paused;
        return -1;
    }

protected:
    // QIODevice::write ends up here. The bytes are copied because the pointer is good only during
    // the call, and the pause total is taken before the data goes on to the real port, whose
    // result is returned unchanged.
    qint64 writeData(const char* data, qint64 size) override
    {
        m_writes.emplace_back(QByteArray(data, size), platform::PausedMs());
        return QSerialPort::writeData(data, size);
    }

private:
    std::vector<std::pair<QByteArray, qint64>> m_writes;
};

// The stand-in main window with its transport over that port.
class PausesNotedHost : public linktest::FakeHost {
public:
    // Code that asks the host for its transport gets the noting port this way, without knowing
    // about it.
    DataIO* Transport() override { return &noted; }

    // Both devices are declared before the DataIO that receives their addresses. Members are built
    // in this order and destroyed in reverse, so the DataIO goes first. The socket merely fills
    // the second argument.
    PausesNotedPort port;
    QTcpSocket unused;
    DataIO noted{&port, &unused};
};

} // namespace

// The probe and identification pair appears twice in the expected order, once after switching off
// and once after switching on, and the version and serial number queries of the refresh come last.
TEST_F(Restart, OverSerialProbesIdentifiesSwitchesOnAndRefreshes)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Pty));
    sim.clearLog();

    SaveRestoreConfig::ResetMcu();

    const QList<qsizetype> at =
        InOrder(sim.received(), {"^on0;", ";;;", "^I;", "^on1;", ";;;", "^I;", "^rv;", "^sn;"});
    EXPECT_FALSE(at.contains(-1)) << sim.received().toStdString();
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    // The simulator's own state confirms that the amplifier ended up switched on, beyond the
    // command having been sent.
    EXPECT_EQ(sim.state().power, 1);
}

TEST_F(Restart, SilenceAfterSwitchingOffSkipsSwitchingOnAndLeavesTheStateUnknown)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Pty));
    ampsim::Faults f;
    // The first "on" command, which switches off, is the last thing the simulator reacts to, so
    // the probes that follow find nobody.
    f.silentAfter = {"on", 1};
    sim.setFaults(f);
    sim.clearLog();

    SaveRestoreConfig::ResetMcu();

    EXPECT_TRUE(sim.received().startsWith("^on0;"));
    // Without an identification after switching off, the restart must end there rather than switch
    // on something it cannot see.
    EXPECT_FALSE(sim.received().contains("^on1;"));
    EXPECT_TRUE(Globals::IsUnknown());
}

// Runs once with the simulator keeping the old connection and once with it dropping the connection
// after the first "on" command. Both must end on a new connection with the main firmware
// identified.
TEST_F(Restart, OverTcpTheConnectionIsMadeAnewBeforeTheRefresh)
{
    for (const bool simDrops : {false, true}) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        if (simDrops) {
            ampsim::Faults f;
            f.dropAfter = {"on", 1};
            sim.setFaults(f);
        }
        // Something has gone both ways on the first connection.
        host->io.Write(QStringLiteral(";"));
        ASSERT_TRUE(sim.waitForReceived(";"));
        // The local port marks the connection. The socket reports a connected state before and
        // after alike, so only a changed port shows that a new connection was made.
        const quint16 firstPort = host->socket.localPort();
        sim.clearLog();

        SaveRestoreConfig::ResetMcu();

        EXPECT_EQ(host->socket.state(), QAbstractSocket::ConnectedState) << simDrops;
        EXPECT_NE(host->socket.localPort(), firstPort) << simDrops;
        // Checked from the simulator's side as well, since the program's socket alone cannot show
        // that the other end has taken the connection.
        EXPECT_TRUE(sim.sim().tcpConnected()) << simDrops;
        EXPECT_TRUE(Globals::IsMain()) << simDrops;
        const QByteArray log = sim.received();
        EXPECT_TRUE(log.startsWith("^on0;")) << simDrops;
        // Switched on only when it answered on the old connection.
        EXPECT_EQ(log.contains("^on1;"), !simDrops) << log.toStdString();
        EXPECT_FALSE(InOrder(log, {"^I;", "^rv;", "^sn;"}).contains(-1)) << log.toStdString();
    }
}

TEST_F(ResetWindow, OpensOverTheMainWindowWithItsTextsAndFocusOnCancel)
{
    ResetConfig& w = ResetConfig::Instance(&mainWindow);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Reset Configuration to Factory Default"));
    EXPECT_EQ(w.size(), QSize(422, 202));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Centre 100 + 641 / 2 = 420.5, less 211, truncated; 55 below the top.
    EXPECT_EQ(w.geometry().topLeft(), QPoint(209, 175));
    EXPECT_EQ(w.Label1()->text(), QStringLiteral("Click OK to reset configuration to factory default.\n\n"
                                                 "This does not affect ATU memories.\n\n"
                                                 "This operation is not reversible. Consider saving this "
                                                 "configuration before erasing it."));
    EXPECT_EQ(w.OKButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(w.CancelButton()->text(), QStringLiteral("Cancel"));
    // A default button would be pressed by Return anywhere in the window, and this one starts an
    // operation that cannot be undone.
    EXPECT_FALSE(w.OKButton()->isDefault());

    bool cancelFocused = false;
    bool stillOpenAfterReturn = false;
    // ShowModal returns only once the window has closed, so the checks on the open window run in
    // this queued action, which closes it at the end. A failed ASSERT leaves just the lambda; the
    // flags then stay false and the checks after ShowModal fail.
    prompts().QueueModalAction([&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        cancelFocused = d.focusWidget() == w.CancelButton();
        // Back from another window, with the focus left on OK: on Cancel again.
        w.OKButton()->setFocus();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // Combined with the earlier result, so that a wrong focus at opening is not hidden by a
        // right one later.
        cancelFocused = cancelFocused && d.focusWidget() == w.CancelButton();
        other.close();
        // Return is sent to the window and then to the focused Cancel button; neither may press
        // anything.
        QTest::keyClick(&d, Qt::Key_Return);
        QTest::keyClick(w.CancelButton(), Qt::Key_Return);
        platform::DoEvents(50);
        stillOpenAfterReturn = d.isVisible();
        d.close();
    });
    w.ShowModal();
    EXPECT_TRUE(cancelFocused);
    EXPECT_TRUE(stillOpenAfterReturn);
    EXPECT_EQ(ResetConfig::Current(), nullptr);
    EXPECT_EQ(prompts().Texts(QStringLiteral("modal")),
              QStringList{QStringLiteral("Reset Configuration to Factory Default")});
}

TEST_F(ResetWindow, CancelEscapeAndTheCloseBoxSendNothing)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Pty));
    sim.clearLog();
    // Each way runs on a window of its own, because the one before has been closed and Current()
    // is null again.
    const std::function<void(ResetConfig&)> ways[] = {
        [](ResetConfig& w) { w.CancelButton()->click(); },
        [](ResetConfig& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](ResetConfig& w) { w.close(); },
    };
    for (const auto& way : ways) {
        ResetConfig& w = ResetConfig::Instance(&mainWindow);
        prompts().QueueModalAction([&](QDialog& d) {
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            way(w);
            EXPECT_FALSE(d.isVisible());
        });
        w.ShowModal();
        EXPECT_EQ(ResetConfig::Current(), nullptr);
    }
    // Gives a command written during closing time to reach the simulator before the log is found
    // empty.
    platform::DoEvents(50);
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_TRUE(prompts().Texts(QStringLiteral("message")).isEmpty());
}

// Follows a whole reset: the order of the commands, the pauses between them, the bytes changed in
// memory and the state of the window meanwhile.
TEST_F(ResetWindow, OkErasesTheConfigurationAndRestartsTheAmplifier)
{
    SimHarness sim;
    sim.writeMemory(0, Pattern(4));
    // Attached and identified as Connect leaves it, through the noting port.
    PausesNotedHost noted;
    devlink::SetHost(&noted);
    // Declared after the noting host, so it runs before that host is destroyed, also when an
    // ASSERT ends the test early. Otherwise devlink would be left pointing at a dead object.
    const auto restoreHost = qScopeGuard([&] {
        noted.noted.Close();
        devlink::SetHost(host.get());
    });
    ASSERT_TRUE(testsupport::AttachTransport(noted.noted, sim, false));
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Globals::m_strMcuVersion = QStringLiteral("01.60");
    Globals::m_SerialNumber = sim.state().serialNumber;
    sim.clearLog();
    bool buttonsDisabledMeanwhile = false;
    bool stayedOpenOnClose = false;
    ResetConfig& w = ResetConfig::Instance(&mainWindow);
    prompts().QueueModalAction([&](QDialog& d) {
        // While the reset runs, its buttons are disabled and a close waits.
        QTimer probe;
        // The click on OK below returns only when the reset is over, so the window is examined
        // from a timer that fires during the reset's waits.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Until "^cf;" has arrived the reset may still be probing; from then on it is
            // certainly under way.
            if (!sim.received().contains("^cf;") || !w.isVisible())
                return;
            buttonsDisabledMeanwhile = !w.OKButton()->isEnabled() && !w.CancelButton()->isEnabled();
            w.close();
            // The close must be refused for now: the window is still visible straight after it.
            stayedOpenOnClose = w.isVisible();
            probe.stop();
        });
        probe.start(5);
        w.OKButton()->click();
        EXPECT_FALSE(d.isVisible());
    });
    w.ShowModal();

    const QByteArray log = sim.received();
    // The amplifier is probed and identified before anything is erased. After "^ecplonk;" comes
    // the same sequence as in a restart over serial.
    const QList<qsizetype> at = InOrder(log, {";;;", "^I;", "^cf;", "^ecplonk;", "^on0;", ";;;", "^I;", "^on1;",
                                              ";;;", "^I;", "^rv;", "^sn;"});
    EXPECT_FALSE(at.contains(-1)) << log.toStdString();
    // The waits between the writes, as the program paused: the simulator
    // reads them whenever its thread runs, which a loaded machine delays.
    const PausesNotedPort& port = noted.port;
    // A command that was not written gives -1, which as the subtracted value would make the next
    // difference look long enough. A missing "^ecplonk;" needs no such check, because it makes the
    // first difference negative.
    ASSERT_GE(port.PausedBefore("^cf;"), 0);
    EXPECT_GE(port.PausedBefore("^ecplonk;") - port.PausedBefore("^cf;"), 200);
    EXPECT_GE(port.PausedBefore("^on0;") - port.PausedBefore("^ecplonk;"), 100);
    EXPECT_EQ(sim.state().factoryResetCount, 1);
    const QByteArray memory = sim.memory();
    // The reset is partial: the first 16 bytes keep the pattern, byte 0x20 takes its default, and
    // the range from 0x38000 up is untouched.
    EXPECT_EQ(memory.left(16), Pattern(4).left(16));
    EXPECT_EQ(memory[0x20], ampsim::DefaultConfigurationByte(0x20));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print both long byte arrays.
    EXPECT_TRUE(memory.mid(0x38000) == Pattern(4).mid(0x38000));
    EXPECT_TRUE(prompts().Texts(QStringLiteral("message")).isEmpty());
    EXPECT_TRUE(buttonsDisabledMeanwhile);
    EXPECT_TRUE(stayedOpenOnClose);
    EXPECT_EQ(ResetConfig::Current(), nullptr);
}

// Neither a boot loader nor silence may lead to an erase. The fault is set after connecting, so
// the program still believes in the main firmware and has to find out by probing.
TEST_F(ResetWindow, NoMainFirmwareMeansNothingButProbesAndAFailureMessage)
{
    for (const bool bootLoader : {false, true}) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, Channel::Pty));
        if (bootLoader) {
            sim.setMode(ampsim::FirmwareMode::BootLoader);
        } else {
            ampsim::Faults f;
            f.silent = true;
            sim.setFaults(f);
        }
        sim.clearLog();
        prompts().Clear();
        ResetConfig& w = ResetConfig::Instance(&mainWindow);
        prompts().QueueModalAction([&](QDialog&) { w.OKButton()->click(); });
        w.ShowModal();

        platform::DoEvents(50);
        QByteArray log = sim.received();
        if (bootLoader) {
            // The speed that answered is asked for the name, and nothing
            // follows the identification.
            ASSERT_GE(log.indexOf("^I;"), 0);
            EXPECT_TRUE(sim.received().endsWith("^I;")) << sim.received().toStdString();
            log.replace("^I;", "");
        }
        // Once the identification is taken out, a log made of semicolons alone has as many of them
        // as it has bytes. In the silent case nothing is taken out, so an "^I;" there fails the
        // check.
        EXPECT_EQ(log.count(';'), log.size()) << bootLoader << ": " << log.toStdString();
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList{QStringLiteral("Configuration Reset Failed..")});
        EXPECT_EQ(ResetConfig::Current(), nullptr);
    }
}

TEST_F(EraseWindow, OpensWithAllSelectedOverTheMainWindow)
{
    MemoryErase& w = MemoryErase::Instance(&mainWindow);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Antenna Tuner Memory Erase"));
    EXPECT_EQ(w.size(), QSize(390, 400));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.geometry().topLeft(), QPoint(225, 175));
    EXPECT_EQ(w.Label1()->text(), QStringLiteral("Choose Band, then click Antenna 1 or Antenna 2"));
    EXPECT_EQ(w.BandMemoryEraseGroup()->title(), QStringLiteral("Band"));
    EXPECT_EQ(w.EraseMemoriesGroup()->title(), QStringLiteral("Erase Memories"));
    const QStringList captions = {"160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "6", "All"};
    // Button 11 is "All" and the only one selected at opening; 0 to 10 are the single bands.
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(w.MemoriesBandButton(i), nullptr) << i;
        EXPECT_EQ(w.MemoriesBandButton(i)->text(), captions[i]);
        EXPECT_EQ(w.MemoriesBandButton(i)->Value(), i == 11) << i;
    }
    // The band number is 0 while "All" is selected, the same number as the 160 button, so it does
    // not tell the two apart by itself.
    EXPECT_EQ(w.currentMemoriesBand, 0);
    w.MemoriesBandButton(3)->click();
    EXPECT_EQ(w.currentMemoriesBand, 3);
    // The buttons exclude one another: choosing 40 releases "All".
    EXPECT_FALSE(w.MemoriesBandButton(11)->Value());
    w.CloseButton()->click();
    EXPECT_EQ(MemoryErase::Current(), nullptr);
    platform::DoEvents(-1);

    MemoryErase& again = MemoryErase::Instance(&mainWindow);
    // A window opened anew starts from "All" again and does not remember the 40 chosen before.
    EXPECT_TRUE(again.MemoriesBandButton(11)->Value());
    EXPECT_EQ(again.currentMemoriesBand, 0);
    again.close();
}

// Escape closes the window as Close does. While an erase waits for its
// answer, Escape closes nothing: the erase is seen through and its outcome
// told, and the window stays for the next one.
TEST_F(EraseWindow, EscapeClosesItButNeverCutsAnErase)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Pty));
    {
        MemoryErase& w = MemoryErase::Instance(&mainWindow);
        bool closed = false;
        prompts().QueueModalAction([&](QDialog& d) {
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            QTest::keyClick(&d, Qt::Key_Escape);
            closed = !d.isVisible();
        });
        w.ShowModal();
        EXPECT_TRUE(closed);
        EXPECT_EQ(MemoryErase::Current(), nullptr);
    }

    // The erase's answer comes a second late.
    ampsim::Faults f;
    // Long enough for the Escape at 200 ms to fall well inside the erase.
    f.delayMs = 1000;
    sim.setFaults(f);
    sim.clearLog();
    MemoryErase& w = MemoryErase::Instance(&mainWindow);
    bool openThroughEscape = false;
    bool openAfterTheErase = false;
    prompts().QueueModalAction([&](QDialog& d) {
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Has to be scheduled before the click, because the click returns only after the erase has
        // its answer.
        QTimer::singleShot(200, &d, [&] {
            QTest::keyClick(&d, Qt::Key_Escape);
            openThroughEscape = w.Busy() && d.isVisible();
        });
        w.EraseAntenna1Button()->click();
        openAfterTheErase = d.isVisible();
        // The window is still open after the erase, so the action closes it itself to let
        // ShowModal return.
        d.close();
    });
    w.ShowModal();
    EXPECT_TRUE(openThroughEscape);
    EXPECT_TRUE(openAfterTheErase);
    // A single command pair shows that Escape neither stopped the erase nor caused a second one.
    EXPECT_EQ(sim.received(), QByteArray("^emAB1;^rv;"));
    EXPECT_TRUE(prompts().Texts(QStringLiteral("message")).isEmpty());
    EXPECT_EQ(MemoryErase::Current(), nullptr);
}

// The command is built from a two-digit band number, or AB for all bands, followed by the antenna:
// button 3 with antenna 2 gives "^em032;". The last row shows that going back to "All" drops the
// band chosen before.
TEST_F(EraseWindow, EachClickWritesOneEraseCommandWithTheVersionQuery)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    const struct {
        QList<int> bands;   // band buttons clicked in turn (none: as opened)
        int antenna;
        const char* sent;
    } cases[] = {
        {{}, 1, "^emAB1;^rv;"},
        {{}, 2, "^emAB2;^rv;"},
        {{0}, 1, "^em001;^rv;"},
        {{3}, 2, "^em032;^rv;"},
        {{10}, 2, "^em102;^rv;"},
        {{5, 11}, 1, "^emAB1;^rv;"},
    };
    for (const auto& c : cases) {
        MemoryErase& w = MemoryErase::Instance(&mainWindow);
        for (int b : c.bands)
            w.MemoriesBandButton(b)->click();
        sim.clearLog();
        (c.antenna == 1 ? w.EraseAntenna1Button() : w.EraseAntenna2Button())->click();
        platform::DoEvents(50);
        EXPECT_EQ(sim.received(), QByteArray(c.sent));
        EXPECT_TRUE(prompts().Texts(QStringLiteral("message")).isEmpty()) << c.sent;
        w.close();
        platform::DoEvents(-1);
    }
    // Calls the builder directly for a band that the table leaves out.
    EXPECT_EQ(SaveRestoreConfig::MemoryEraseCommand(false, 7, 1), QStringLiteral("^em071;^rv;"));
}

// The two rows fall short differently: one gets just the echo "^emAB1;", which is seven
// characters, and the other gets nothing although old replies were waiting when the click came.
TEST_F(EraseWindow, FewerThanEightCharactersFailAfterFiveSecondsAndTheWindowWaits)
{
    const struct {
        const char* name;
        bool echoOnly;        // 7 characters in all
        bool injectBefore;    // stale input before the click
    } cases[] = {
        {"seven characters", true, false},
        {"silence, with stale input before the click", false, true},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        ampsim::Faults f;
        if (c.echoOnly) {
            f.echoEraseCommand = true;
            // Holds back the version reply, so the echo is all that arrives.
            f.answerLimit["rv"] = 0;
        } else {
            f.silent = true;
        }
        sim.setFaults(f);
        if (c.injectBefore) {
            // The simulator takes the connection on its own thread: bytes
            // injected before it has are lost.
            ASSERT_TRUE(QTest::qWaitFor([&] { return sim.sim().tcpConnected(); }, 2000));
            sim.inject("^RV01.60;^RV01.60;", Channel::Tcp);
            // Two replies of nine characters make 18. They have to be waiting unread before the
            // click; if the erase counted them, it would take them for its answer.
            ASSERT_TRUE(QTest::qWaitFor([&] { return host->io.BytesAvailable() >= 18; }, 2000));
        }
        prompts().Clear();
        // The close asked for during the erase may destroy the window later, and this pointer then
        // turns null instead of dangling.
        QPointer<MemoryErase> w = &MemoryErase::Instance(&mainWindow);
        w->show();
        sim.clearLog();

        bool disabledMeanwhile = false;
        bool openAfterClose = false;
        // Fires while the click below is still waiting for its answer, the one time at which the
        // disabled buttons can be seen.
        QTimer::singleShot(300, [&] {
            disabledMeanwhile = !w->EraseAntenna1Button()->isEnabled() && !w->EraseAntenna2Button()->isEnabled() &&
                                !w->CloseButton()->isEnabled() && !w->MemoriesBandButton(0)->isEnabled();
            w->EraseAntenna2Button()->click();   // disabled: no second command
            w->close();
            openAfterClose = w && w->isVisible();
        });
        const qint64 t0 = platform::Ticks();
        w->EraseAntenna1Button()->click();
        const qint64 ticks = platform::Ticks() - t0;

        EXPECT_GT(ticks, 300) << c.name;
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList{QStringLiteral("Memory Erase Failed..")})
            << c.name;
        // One pair of commands: the click on the disabled second button sent nothing.
        EXPECT_EQ(sim.received(), "^emAB1;^rv;") << c.name;
        EXPECT_TRUE(disabledMeanwhile) << c.name;
        EXPECT_TRUE(openAfterClose) << c.name;
        platform::DoEvents(-1);
        EXPECT_EQ(MemoryErase::Current(), nullptr) << c.name;   // the close was carried out afterwards
    }
}

// Complements the test on short replies: here enough characters arrive, and what decides is
// whether a readable version reply is among them. An echo ahead of that reply does no harm.
TEST_F(EraseWindow, OnlyTheVersionReplyReadWholeAnswersTheErase)
{
    const struct {
        const char* name;
        std::function<void(ampsim::Faults&)> fault;
        bool failed;
    } cases[] = {
        {"answered", [](ampsim::Faults&) {}, false},
        {"the erase echoed ahead of the version", [](ampsim::Faults& f) { f.echoEraseCommand = true; }, false},
        // Enough characters, and none of them an answer.
        {"noise the length of the replies", [](ampsim::Faults& f) { f.garbage = true; }, true},
        {"the version garbled", [](ampsim::Faults& f) { f.replyFaults["rv"].garbleAt = 2; }, true},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, Channel::Pty));
        ampsim::Faults f;
        // Starts from default faults, so the first row, which changes nothing, is the plain
        // successful erase to compare with.
        c.fault(f);
        sim.setFaults(f);
        prompts().Clear();
        MemoryErase& w = MemoryErase::Instance(&mainWindow);
        w.show();
        w.EraseAntenna1Button()->click();
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")),
                  c.failed ? QStringList{QStringLiteral("Memory Erase Failed..")} : QStringList{})
            << c.name;
        w.close();
        platform::DoEvents(-1);
    }
}
