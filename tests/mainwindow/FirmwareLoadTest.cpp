// "Send Firmware to VLA2200" against the simulator on a pseudo-terminal:
// the checks before a load, the load window and its log, a load from the
// main firmware to the new version, its failures and refusals.

#include "PortTabFixture.h"
#include "Replug.h"
#include "ShellFixture.h"

#include "firmware/MCULoader.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/LinkWatch.h"
#include "mainwindow/LoadWindow.h"
#include "platform/Events.h"
#include "support/Identify.h"
#include "support/HexWriter.h"
#include "support/ProcessSignal.h"
#include "support/Recorded.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <optional>

using porttab::PtyOnly;
using testsupport::SimHarness;

namespace {

QByteArray Image(int bytes, const QByteArray& version = "01.30")
{
    QByteArray image = testsupport::PatternImage(bytes);
    image.replace(16, 9, "VER=" + version);
    return image;
}

class FirmwareLoadTest : public porttab::PortTabTest {
protected:
    void SetUp() override
    {
        PortTabTest::SetUp();
        MCULoader::Reset();
        // The simulator hands over and restarts in 50 ms.
        MCULoader::m_timing.handOverPauseMs = 250;
        MCULoader::m_timing.resetPauseMs = 250;
        folder = testsupport::TempRoot() + QStringLiteral("/fw/");
        QDir().mkpath(folder);
        Globals::m_FolderPath = folder;
    }
    void TearDown() override
    {
        if (auto* window = LoadWindow::Current())
            delete window;
        MCULoader::Reset();
        PortTabTest::TearDown();
    }

    // The simulator runs its main firmware 01.23; its boot loader hands
    // over and restarts in 50 ms.
    static void Quick(SimHarness& sim)
    {
        ampsim::BootLoaderTiming t;
        t.handOverMs = 50;
        t.restartMs = 50;
        t.eraseMs = 20;
        sim.sim().setBootTiming(t);
        sim.updateState([](ampsim::AmpState& s) { s.version = "01.23"; });
    }

    // The window on the simulator, which runs its main firmware 01.23 at
    // 115200 bit/s, identified; `image` as vla2200fw0130.hex.
    Window1& Ready(SimHarness& sim, const QByteArray& image)
    {
        Quick(sim);
        Window1& win = Open();
        win.setGeometry(100, 120, 601, win.height());
        EXPECT_TRUE(testsupport::AttachTransport(*win.DataIO1(), sim, false, 14));
        testsupport::CheckVersion();
        EXPECT_EQ(win.MCUinstalledText()->text(), "01.23");
        testsupport::WriteFile(folder + QStringLiteral("vla2200fw0130.hex"), testsupport::HexFile(image));
        // The folder as the user left it before pressing Send.
        win.Checklocalfiles();
        loaded = image;
        win.StatusField()->clear();
        sim.clearLog();
        sim.sim().clearFrames();
        return win;
    }

    // What the user sees of one load window: queued before Send.
    struct Seen {
        bool opened = false;
        int left = -1;
        QString title;
        QString log;
        bool closedItself = false;
        bool closeEnabled = false;
        int value = -1;
        int maximum = -1;
        bool stayedThroughEscapeAndClose = false;
    };
    void WatchLoadWindow(Seen& seen, const std::function<void(LoadWindow&)>& atEnd = {})
    {
        testsupport::Prompts().QueueModalAction([&seen, atEnd](QDialog& dialog) {
            auto* window = static_cast<LoadWindow*>(&dialog);
            QPointer<LoadWindow> guard(window);
            seen.opened = true;
            seen.left = window->geometry().x();
            seen.title = window->windowTitle();
            // The log as it stands when the window closes.
            const QMetaObject::Connection capture = QObject::connect(
                window, &QDialog::finished, window, [&seen, window] { seen.log = window->ActivityLog()->toPlainText(); });
            // Escape and the close box while the load runs.
            QTimer::singleShot(150, window, [&seen, window] {
                if (!window->IsLoading())
                    return;
                QTest::keyClick(window, Qt::Key_Escape);
                window->close();
                seen.stayedThroughEscapeAndClose = !window->Ended() && window->isVisible();
            });
            const bool ended = QTest::qWaitFor(
                [&] {
                    if (!guard || guard->Ended())
                        return true;
                    seen.log = guard->ActivityLog()->toPlainText();
                    return guard->LoadEnded();
                },
                120000);
            if (!ended)
                ADD_FAILURE() << "the load did not end";
            QObject::disconnect(capture);
            if (!guard || guard->Ended()) {
                seen.closedItself = true;
                return;
            }
            seen.closeEnabled = guard->CloseIt()->isEnabled();
            seen.value = guard->ProgressBar1()->value();
            seen.maximum = guard->ProgressBar1()->maximum();
            if (atEnd)
                atEnd(*guard);
            if (guard)
                QTest::mouseClick(guard->CloseIt(), Qt::LeftButton);
        });
    }

    // The simulator at 115200 bit/s behind a serial port name of its own,
    // as an adapter that can be pulled out and plugged back in.
    static ampsim::Options OnAdapter(const QString& link)
    {
        ampsim::Options options = PtyOnly(115200);
        options.ptyLink = link;
        return options;
    }
    // Ready with a four-block image, the window's port switched to the
    // adapter's name and the amplifier identified there.
    Window1& ReadyOnAdapter(SimHarness& sim, const QString& link)
    {
        Window1& win = Ready(sim, Image(4 * 512));
        DataIO& io = *win.DataIO1();
        io.Close();
        io.SerialPort = {link, link};
        EXPECT_TRUE(io.Open());
        EXPECT_TRUE(testsupport::CheckVersion());
        return win;
    }

    void Send() { QTest::mouseClick(w->SendVLA2200Button(), Qt::LeftButton); }

    // The program's start from the preferences file, with nothing of an
    // earlier run kept in memory.
    void StartFromPreferences()
    {
        Globals::Reset();
        RadioState::Reset();
        TavoEasyPrefs::Reset();
        w = std::make_unique<Window1>();
        ASSERT_TRUE(w->IsBuilt());
        w->Open();
    }

    static QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    QString folder;
    QByteArray loaded;
};

TEST_F(FirmwareLoadTest, ALoadFromTheMainFirmwareToTheNewVersion)
{
    SimHarness sim(PtyOnly(115200));
    Window1& win = Ready(sim, Image(6 * 512));
    Seen seen;
    WatchLoadWindow(seen);
    Send();

    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, "Loading VLA2200 Firmware");
    EXPECT_EQ(seen.left, 150);
    EXPECT_TRUE(seen.stayedThroughEscapeAndClose);
    EXPECT_TRUE(seen.closedItself);
    const QStringList log = Lines(seen.log);
    ASSERT_GE(log.size(), 4);
    EXPECT_TRUE(log[0].startsWith("Vantorel VLA2200 Utility for ")) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(" Version ")) << log[1].toStdString();
    EXPECT_EQ(log[2], "Verifying file \"vla2200fw0130.hex\"");
    EXPECT_EQ(log.last(), "Firmware load is complete");
    EXPECT_FALSE(seen.log.contains("Loading firmware from"));

    const QStringList main = ActivityLines();
    EXPECT_TRUE(main.contains("Loading firmware from " + folder));
    EXPECT_EQ(testsupport::LastOf(main), "Ready");
    EXPECT_EQ(win.MCUinstalledText()->text(), "01.30");
    EXPECT_EQ(sim.sim().flash().left(loaded.size()), loaded);
    EXPECT_FALSE(Globals::m_loadingfirmware);
    EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(testsupport::LastOf(MCULoader::m_loadTrace).step, MCULoader::LoadStep::Complete);

    // Closed: status lines reach the main log only.
    Globals::SetStatusText(QStringLiteral("after"), false);
    EXPECT_EQ(testsupport::LastOf(ActivityLines()), "after");
}

TEST_F(FirmwareLoadTest, VerboseWithALostPieceOfABlock)
{
    SimHarness sim(PtyOnly(115200));
    Window1& win = Ready(sim, Image(6 * 512));
    Globals::m_Verbose = true;
    ampsim::BootLoaderFaults f;
    f.blocks = {{3, ampsim::BlockFault::Kind::Drop, 7, false}};
    sim.sim().setBootFaults(f);
    Seen seen;
    QStringList menu;
    QString afterCut;
    WatchLoadWindow(seen, [&](LoadWindow& window) {
        window.grab().save(testsupport::OutputFolder() + QStringLiteral("/load-window.png"));
        platform::TextArea* log = window.ActivityLog();
        // Nothing selected: the menu's items are all disabled.
        QTest::mouseClick(log->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        for (const auto& item : testsupport::LastOf(testsupport::Prompts().Menus()))
            menu << item.text + (item.enabled ? "+" : "-");
        // Ctrl+X cuts a selection, though the log takes no typing.
        log->selectAll();
        QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
        afterCut = log->toPlainText();
    });
    Send();

    EXPECT_FALSE(seen.closedItself);
    EXPECT_TRUE(seen.closeEnabled);
    EXPECT_EQ(seen.value, seen.maximum);
    const QStringList log = Lines(seen.log);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), "Click \"Close\" to close this window");
    EXPECT_TRUE(log.contains("Retry 1 successful at address 1D000600"));
    EXPECT_TRUE(log.contains("Total number of block retries was 1"));
    EXPECT_TRUE(log.contains("Greatest number of retries for any block was 1"));
    EXPECT_EQ(menu, (QStringList{"Copy-", "Cut-", "Delete-"}));
    EXPECT_TRUE(afterCut.isEmpty());
    EXPECT_EQ(win.MCUinstalledText()->text(), "01.30");

    // A second clean load counts its own retries: none.
    sim.sim().setBootFaults({});
    Seen second;
    WatchLoadWindow(second);
    Send();
    EXPECT_TRUE(Lines(second.log).contains("Firmware load is complete"));
    EXPECT_FALSE(second.log.contains("block retries"));
}

TEST_F(FirmwareLoadTest, RefusalsWriteNothingToTheAmplifier)
{
    SimHarness sim(PtyOnly(115200));
    Window1& win = Ready(sim, Image(2 * 512));
    const QByteArray zeroWord = QByteArray(2, '\0') + Image(512).mid(2);
    struct Case {
        const char* name;
        QByteArray file; // "" : no firmware file at all
        QString line;    // the reason in the load window's log
    };
    const std::vector<Case> cases = {
        {"invalid file", " " + testsupport::HexFile(loaded), "Verification of VLA2200 firmware file \"vla2200fw0130.hex\" failed"},
        {"zero word", testsupport::HexFile(zeroWord), "The computed checksum reconciliation word is zero"},
        {"empty image", testsupport::HexEndRecord() + "\r\n", "Input hex file holds no data for the VLA2200 program flash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(folder + QStringLiteral("vla2200fw0130.hex"), c.file);
        sim.clearLog();
        win.StatusField()->clear();
        Seen seen;
        WatchLoadWindow(seen);
        Send();
        EXPECT_TRUE(Lines(seen.log).contains(c.line));
        EXPECT_TRUE(Lines(seen.log).contains("VLA2200 firmware load failed"));
        EXPECT_TRUE(seen.closeEnabled);
        EXPECT_EQ(sim.received(), QByteArray("^I;"));
        EXPECT_EQ(testsupport::LastOf(ActivityLines()), "Ready");
        EXPECT_EQ(win.MCUinstalledText()->text(), "01.23");
    }

    // No local firmware file: the box, then "Ready".
    QFile::remove(folder + QStringLiteral("vla2200fw0130.hex"));
    testsupport::Prompts().Clear();
    win.StatusField()->clear();
    win.SendVLA2200Button()->setEnabled(true);
    Send();
    EXPECT_EQ(testsupport::Prompts().Texts("message"),
              QStringList{"A required firmware file is missing.\n\nCopy new files from Vantorel server."});
    EXPECT_EQ(ActivityLines(), QStringList{"Ready"});
    EXPECT_FALSE(win.SendVLA2200Button()->isEnabled()) << "nothing to send";

    // The file is back.
    testsupport::WriteFile(folder + QStringLiteral("vla2200fw0130.hex"), testsupport::HexFile(loaded));
    win.Checklocalfiles();
    ASSERT_TRUE(win.SendVLA2200Button()->isEnabled());

    // Over the network: the box only.
    testsupport::Prompts().Clear();
    win.StatusField()->clear();
    Globals::m_Networked = true;
    Send();
    Globals::m_Networked = false;
    EXPECT_EQ(testsupport::Prompts().Texts("message"),
              QStringList{"Cannot update firmware over network. Must use serial to load firmware"});
    EXPECT_TRUE(ActivityLines().isEmpty());
    EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());

    // Something that is not the amplifier answers in "Main".
    ampsim::Faults wrong;
    wrong.wrongIdentity = true;
    sim.setFaults(wrong);
    testsupport::Prompts().Clear();
    win.StatusField()->clear();
    Send();
    EXPECT_EQ(testsupport::Prompts().Texts("message"),
              QStringList{"Connected device does not appear\n to be an Vantorel VLA2200"});
    EXPECT_EQ(ActivityLines(), QStringList{"Connected device does not appear to be an Vantorel VLA2200"});
    EXPECT_EQ(win.MCUinstalledText()->text(), "N/A");
    EXPECT_FALSE(win.SendVLA2200Button()->isEnabled());
    EXPECT_FALSE(win.windowTitle().contains("12345"));
}

TEST_F(FirmwareLoadTest, FailuresThenAGoodLoad)
{
    using Kind = ampsim::BlockFault::Kind;
    struct Case {
        const char* name;
        std::function<void(ampsim::BootLoaderFaults&)> fault;
        QString line;
        bool powerCycle; // download mode was left: only power brings the boot loader back
    };
    const std::vector<Case> cases = {
        {"block 0x1D000400 always refused", [](auto& f) { f.blocks = {{2, Kind::Nack, 0, true}}; },
         "Firmware Block write failed at address: 486540288", true},
        {"no B", [](auto& f) { f.blocks = {{-1, Kind::Nack, 0, true}}; }, "VLA2200 did not acknowledge end of download",
         true},
        {"V; silent", [](auto& f) { f.letters['V'].silentAlways = true; },
         "No Response to boot ROM query version command", false},
        {"version 01.29", [](auto& f) { f.versionAfterRestart = "01.29"; }, "Firmware verification failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness sim(PtyOnly(115200));
        Window1& win = Ready(sim, Image(4 * 512));
        ampsim::BootLoaderFaults f;
        c.fault(f);
        sim.sim().setBootFaults(f);
        Seen seen;
        WatchLoadWindow(seen);
        Send();
        const QStringList log = Lines(seen.log);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_TRUE(log.contains("VLA2200 firmware load failed"));
        EXPECT_TRUE(seen.closeEnabled);
        // The bar shows what the boot loader took.
        int acknowledged = 0;
        for (const ampsim::FrameRecord& r : sim.sim().frames())
            acknowledged += r.reply == "A" ? 1 : 0;
        EXPECT_EQ(seen.maximum, 4 * 512);
        EXPECT_EQ(seen.value, std::min(acknowledged * 512, 4 * 512));
        if (QString(c.name) != QLatin1String("version 01.29")) {
            // No restart without a whole download.
            for (const ampsim::ReceivedRecord& r : sim.receivedRecords())
                EXPECT_NE(r.bytes, QByteArray("R"));
        }
        EXPECT_EQ(log.contains("Remove power and retry firmware load"), c.powerCycle);

        if (c.powerCycle) {
            sim.sim().powerCycle();
            EXPECT_EQ(sim.sim().mode(), ampsim::FirmwareMode::BootLoader);
            // The amplifier waits in its boot loader, which tells no serial
            // number: the title shows none, not the one read before.
            testsupport::CheckVersion();
            EXPECT_TRUE(win.windowTitle().endsWith(" on USB at 38400 bps")) << win.windowTitle().toStdString();
            EXPECT_FALSE(win.windowTitle().contains("S/N")) << win.windowTitle().toStdString();
        }
        sim.sim().setBootFaults({});
        Seen good;
        WatchLoadWindow(good);
        Send();
        EXPECT_TRUE(Lines(good.log).contains("Firmware load is complete")) << good.log.toStdString();
        EXPECT_EQ(win.MCUinstalledText()->text(), "01.30");
        // The serial number the new firmware told after its restart.
        EXPECT_EQ(win.windowTitle().toStdString(), devlink::IdentifiedTitleNow().toStdString());
        EXPECT_TRUE(win.windowTitle().contains(" - S/N 12345 ")) << win.windowTitle().toStdString();
        EXPECT_EQ(sim.sim().flash().left(loaded.size()), loaded);
        testsupport::CloseBothPaths(*win.DataIO1());
        w.reset();
    }
}

// A load cut mid-way, by a boot loader that stops answering or by the
// adapter pulled out: the window gives up within the silence limit it
// states while it waits, says the load failed, lets Close work, and its
// bar stays at what the boot loader acknowledged.
TEST_F(FirmwareLoadTest, ALoadCutMidWayIsGivenUpWithTheBarWhereItStopped)
{
    using Kind = ampsim::BlockFault::Kind;
    // Short, so that the test is quick: the outcome is asserted, not a time.
    MCULoader::m_timing.silenceLimitMs = 1000;
    ASSERT_EQ(MCULoader::SilenceLimitText(), "1 second");
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "adapter pulled" : "boot loader silent from block 3");
        SimHarness sim(PtyOnly(115200));
        Window1& win = Ready(sim, Image(8 * 512));
        ampsim::BootLoaderFaults f;
        if (!unplug)
            f.blocks = {{3, Kind::Hang, 0, false}};
        sim.sim().setBootFaults(f);
        QTimer cut;
        QObject::connect(&cut, &QTimer::timeout, [&] {
            if (sim.sim().frames().size() >= 3) {
                sim.sim().unplugSerial();
                cut.stop();
            }
        });
        if (unplug)
            cut.start(5);
        Seen seen;
        WatchLoadWindow(seen);
        Send();
        cut.stop();

        const QStringList log = Lines(seen.log);
        EXPECT_TRUE(seen.closeEnabled);
        EXPECT_TRUE(log.contains("VLA2200 firmware load failed")) << seen.log.toStdString();
        EXPECT_TRUE(log.contains("Remove power and retry firmware load"));
        int acknowledged = 0;
        for (const ampsim::FrameRecord& r : sim.sim().frames())
            acknowledged += r.reply == "A" ? 1 : 0;
        EXPECT_EQ(seen.maximum, 8 * 512);
        EXPECT_GT(seen.value, 0);
        EXPECT_LT(seen.value, seen.maximum);
        if (unplug) {
            // The answer to the last block the boot loader took may have
            // been on its way when the adapter went.
            EXPECT_GE(seen.value, (acknowledged - 1) * 512);
            EXPECT_LE(seen.value, acknowledged * 512);
        } else {
            EXPECT_EQ(acknowledged, 3);
            EXPECT_EQ(seen.value, 3 * 512);
            EXPECT_TRUE(log.contains("Waiting for the VLA2200 to answer (the load is given up after 1 second of "
                                     "silence)..."))
                << seen.log.toStdString();
            EXPECT_TRUE(log.contains("The VLA2200 has not answered for 1 second: the firmware load is given up"));
            EXPECT_TRUE(log.contains("Firmware Block write failed at address: " + QString::number(0x1D000600)));
        }
        EXPECT_EQ(win.MCUinstalledText()->text(), "---");
        testsupport::CloseBothPaths(*win.DataIO1());
        w.reset();
    }
}

// A load that ends with the boot loader in download mode: whatever reaches
// it is data for the flash, so nothing is sent by the program on its own
// (no look-out, no poll on the Operate tab) until the user presses Test
// Communications; the reason line says what to do.
TEST_F(FirmwareLoadTest, ALoadCutInDownloadModeSendsNothingUntilTestCommunications)
{
    using Kind = ampsim::BlockFault::Kind;
    SimHarness sim(PtyOnly(115200));
    Window1& win = Ready(sim, Image(4 * 512));
    ampsim::BootLoaderFaults f;
    f.blocks = {{2, Kind::Nack, 0, true}};
    sim.sim().setBootFaults(f);
    Seen seen;
    // A long line of the log is wrapped within the window, not cut at its
    // edge.
    bool wrapped = false;
    bool within = false;
    WatchLoadWindow(seen, [&](LoadWindow& window) {
        devlink::host().AppendLoadWindowLog(
            QStringLiteral("12:00:00 The serial connection to the VLA2200 was lost (Resource temporarily unavailable)\n"));
        platform::TextArea* log = window.ActivityLog();
        platform::DoEvents(20);
        wrapped = log->horizontalScrollBar()->maximum() == 0;
        within = window.GroupBox1()->rect().contains(log->geometry());
    });
    Send();
    ASSERT_TRUE(Lines(seen.log).contains("VLA2200 firmware load failed")) << seen.log.toStdString();
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(within);

    sim.clearLog();
    constexpr int kOperate = 2;
    win.TabPanel1()->SetValue(kOperate);
    // Long enough for several questions of the look-out and batches of the
    // poll, had they been sent.
    platform::DoEvents(3 * devlink::LinkWatch::kIntervalMs + 500);
    EXPECT_EQ(sim.received(), QByteArray());
    EXPECT_TRUE(win.OperateLinkReason()->isVisible());
    EXPECT_EQ(win.OperateLinkReason()->text(), devlink::HeldForUserAdvice());

    // Power removed and restored, and the press: the boot loader answers.
    // It tells no serial number: the title shows none.
    // Bytes heard meanwhile (a late reply of the poll) are no answer to
    // identify.
    devlink::host().AmplifierHeard();
    EXPECT_EQ(sim.received(), QByteArray());

    sim.sim().powerCycle();
    win.TabPanel1()->SetValue(0);
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    EXPECT_TRUE(sim.received().contains("^I;")) << sim.received().toStdString();
    EXPECT_TRUE(Globals::IsBootLoader());
    EXPECT_EQ(win.windowTitle().toStdString(), devlink::IdentifiedTitleNow().toStdString());
    EXPECT_FALSE(win.windowTitle().contains("S/N")) << win.windowTitle().toStdString();

    // The press freed the link: when the amplifier is lost again, the tabs
    // say so and the look-out asks for it by itself.
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    ASSERT_TRUE(Globals::IsUnknown());
    win.TabPanel1()->SetValue(kOperate);
    EXPECT_EQ(win.OperateLinkReason()->text(), devlink::LinkLossAdvice());
    sim.clearLog();
    EXPECT_TRUE(sim.waitForReceived("^I;", 3 * devlink::LinkWatch::kIntervalMs + 2000)) << sim.received().toStdString();
    testsupport::CloseBothPaths(*win.DataIO1());
}

// A hold the preferences file cannot keep would not survive the program's
// end: the load does not start, and says why.
TEST_F(FirmwareLoadTest, ALoadWhoseHoldCannotBeWrittenDoesNotStart)
{
    SimHarness sim(PtyOnly(115200));
    Window1& win = Ready(sim, Image(2 * 512));
    TavoEasyPrefs::InitPrefFile(QStringLiteral("VLA2200UtilPrefs"));
    // A folder where the file's next version is written first.
    ASSERT_TRUE(QDir().mkpath(TavoEasyPrefs::prefFile + QStringLiteral(".tmp")));
    Seen seen;
    WatchLoadWindow(seen);
    Send();
    const QStringList log = Lines(seen.log);
    EXPECT_TRUE(log.contains(devlink::HoldNotWrittenText())) << seen.log.toStdString();
    EXPECT_TRUE(log.contains("VLA2200 firmware load failed"));
    EXPECT_EQ(testsupport::LastOf(MCULoader::m_loadTrace).step, MCULoader::LoadStep::Refused);
    // The name question before the load, and nothing of the load.
    EXPECT_EQ(sim.received(), QByteArray("^I;"));
    EXPECT_FALSE(devlink::HeldForUser());
    EXPECT_EQ(win.MCUinstalledText()->text(), "01.23");
    EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
}

// The adapter pulled out as the load's identification asks the amplifier
// its name: the wait ends at the close, nothing of the load is sent, and
// the message names the port that went, with the loss concluded first and
// no pause after the wait's end.
TEST_F(FirmwareLoadTest, AnAdapterPulledUnderTheLoadsIdentificationEndsItAtTheClose)
{
    const QString link = testsupport::TempRoot() + QStringLiteral("/ttyVLA%1").arg(QCoreApplication::applicationPid());
    SimHarness sim(OnAdapter(link));
    Window1& win = ReadyOnAdapter(sim, link);
    ASSERT_TRUE(win.SendVLA2200Button()->isEnabled());
    DataIO& io = *win.DataIO1();
    ampsim::Faults unanswered;
    unanswered.answerLimit.insert("i", 0);
    sim.setFaults(unanswered);
    const replug::PullUnderQuestion pulled(sim, io, &win, "^I;");
    const std::optional<quint64>& requestsAtPull = pulled.requestsAtPull;
    const std::vector<DataIO::WaitRecord>& waits = pulled.waits;
    std::optional<quint64> requestsWhenTold;
    std::optional<qint64> pausedWhenTold;
    bool unknownWhenTold = false;
    QString said;
    testsupport::Prompts().SetMessageAction([&](const platform::ScriptedPrompts::Record& r) {
        if (requestsWhenTold)
            return;
        requestsWhenTold = io.Last().requests;
        pausedWhenTold = pulled.PausedSinceFirstWaitEnded();
        unknownWhenTold = Globals::IsUnknown() && !win.windowTitle().contains(QStringLiteral("S/N"));
        said = r.text + QLatin1Char('\n') + r.explanation;
    });
    const auto noAction = qScopeGuard([] { testsupport::Prompts().SetMessageAction({}); });

    Send();

    ASSERT_TRUE(requestsAtPull.has_value());
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits.front().end, DataIO::WaitEnd::Closed);
    EXPECT_EQ(waits.front().pausesAfterClose, 0);
    ASSERT_TRUE(requestsWhenTold.has_value());
    EXPECT_EQ(*requestsWhenTold, *requestsAtPull);
    EXPECT_EQ(pausedWhenTold, std::optional<qint64>(0)) << "ms of pause between the wait's end and the message";
    EXPECT_TRUE(unknownWhenTold);
    EXPECT_TRUE(said.startsWith(devlink::NotAnsweringText())) << said.toStdString();
    EXPECT_TRUE(said.contains(devlink::SerialPortLostAdvice(link))) << said.toStdString();
    EXPECT_EQ(LoadWindow::Current(), nullptr) << "the load began";
}

// The adapter pulled out and plugged in again while a load checks its
// file: the load holds the link, so the port is not opened again under it
// and nothing asks the amplifier meanwhile (no look-out, no identification
// of the road back); the load then finds the link gone and sends nothing.
TEST_F(FirmwareLoadTest, AnAdapterPulledAndBackDuringALoadIsAskedNothing)
{
    const QString link = testsupport::TempRoot() + QStringLiteral("/ttyVLA%1").arg(QCoreApplication::applicationPid());
    SimHarness sim(OnAdapter(link));
    Window1& win = ReadyOnAdapter(sim, link);
    DataIO& io = *win.DataIO1();
    sim.clearLog();

    bool pulled = false;
    bool asked = false;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto* window = static_cast<LoadWindow*>(&dialog);
        QPointer<LoadWindow> guard(window);
        // The moment the load begins to read its file.
        QObject::connect(window->ActivityLog(), &QTextEdit::textChanged, window, [&, window] {
            if (pulled || !window->ActivityLog()->toPlainText().contains("Verifying file"))
                return;
            pulled = true;
            sim.clearLog(); // the name question before the load
            sim.sim().unplugSerial();
            if (!QTest::qWaitFor([&] { return !io.LinkOpen(); }, 10000))
                ADD_FAILURE() << "the port did not fail";
            sim.sim().plugSerial();
            // Time for the transport to open the port again and for the
            // look-out's first round, had they run.
            asked = QTest::qWaitFor([&] { return !sim.received().isEmpty(); },
                                    3 * DataIO::kReopenIntervalMs + 2 * devlink::LinkWatch::kIntervalMs);
        });
        if (!QTest::qWaitFor([&] { return !guard || guard->LoadEnded(); }, 120000))
            ADD_FAILURE() << "the load did not end";
        if (guard)
            QTest::mouseClick(guard->CloseIt(), Qt::LeftButton);
    });
    // The titles shown from the press on.
    QStringList titles;
    QObject::connect(&win, &QWidget::windowTitleChanged, &win, [&](const QString& title) { titles << title; });
    Send();
    ASSERT_TRUE(pulled);
    EXPECT_FALSE(asked) << sim.received().toStdString();
    EXPECT_EQ(testsupport::LastOf(MCULoader::m_loadTrace).step, MCULoader::LoadStep::Refused);
    EXPECT_TRUE(ActivityLines().contains("The link to the VLA2200 is lost: check its cable or network connection"));
    EXPECT_FALSE(sim.received().contains("^ld;")) << sim.received().toStdString();
    EXPECT_FALSE(devlink::HeldForUser());
    // The loss the load met and left, having asked nothing, is concluded
    // once it has ended, and the amplifier, back meanwhile, found again.
    const auto lost = [&] {
        return std::any_of(titles.begin(), titles.end(), [](const QString& t) { return !t.contains("S/N"); });
    };
    EXPECT_TRUE(QTest::qWaitFor(lost, 8000)) << titles.join(" | ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost() && win.windowTitle().contains("S/N 12345"); }, 15000))
        << titles.join(" | ").toStdString();
    testsupport::CloseBothPaths(io);
}

// Every message of a load is told once the load has ended: under it the
// link is free, unless the load left the boot loader perhaps waiting for
// firmware. The adapter pulled out and plugged back in, the amplifier then
// answering at another speed, under each: the title has dropped the serial
// number once the port is gone and names the amplifier again once the
// look-out has found it, before the message is closed; after a load cut in
// download mode the port is opened again and nothing at all is sent.
enum class LoadMessage { BadCharacter, NoEndAcknowledged, OtherRevision, HoldNotReleased };

struct LoadMessageCase {
    const char* name;
    LoadMessage what;
    const char* message; // how the message begins
    bool held;           // the boot loader perhaps waiting for firmware
};

void PrintTo(const LoadMessageCase& c, std::ostream* os)
{
    *os << c.name;
}

const LoadMessageCase kLoadMessages[] = {
    {"BadCharacter", LoadMessage::BadCharacter, "ERROR: Bad character in BIN file", false},
    {"NoEndAcknowledged", LoadMessage::NoEndAcknowledged, "VLA2200 did not acknowledge end of download.", true},
    {"OtherRevision", LoadMessage::OtherRevision, "Loaded firmware revision \"01.30\". VLA2200 responded with", false},
    {"HoldNotReleased", LoadMessage::HoldNotReleased, "The preferences file ", false},
};

class UnderALoadMessage : public FirmwareLoadTest, public testing::WithParamInterface<LoadMessageCase> {};

TEST_P(UnderALoadMessage, TheAdapterPulledAndPluggedBackIsSeenWhileTheMessageStands)
{
    using Kind = ampsim::BlockFault::Kind;
    const LoadMessageCase& c = GetParam();
    constexpr int kNewSpeed = 57600;
    const QString link = testsupport::TempRoot() + QStringLiteral("/ttyVLA%1").arg(QCoreApplication::applicationPid());
    SimHarness sim(OnAdapter(link));
    Window1& win = ReadyOnAdapter(sim, link);
    DataIO& io = *win.DataIO1();
    ASSERT_TRUE(win.windowTitle().contains("S/N 12345")) << win.windowTitle().toStdString();

    ampsim::BootLoaderFaults f;
    QString unwritable;
    switch (c.what) {
    case LoadMessage::BadCharacter: {
        QByteArray file = testsupport::HexFile(loaded);
        const qsizetype data = file.indexOf(":10");
        ASSERT_GE(data, 0);
        file[data + 9] = 'G';
        testsupport::WriteFile(folder + QStringLiteral("vla2200fw0130.hex"), file);
        break;
    }
    case LoadMessage::NoEndAcknowledged: f.blocks = {{-1, Kind::Nack, 0, true}}; break;
    case LoadMessage::OtherRevision: f.versionAfterRestart = "01.29"; break;
    case LoadMessage::HoldNotReleased:
        TavoEasyPrefs::InitPrefFile(QStringLiteral("VLA2200UtilPrefs"));
        // Made unwritable once the load has written its hold: a folder
        // where the file's next version is written first.
        unwritable = TavoEasyPrefs::prefFile + QStringLiteral(".tmp");
        break;
    }
    sim.sim().setBootFaults(f);
    const auto writable = qScopeGuard([&] {
        if (!unwritable.isEmpty())
            QDir(unwritable).removeRecursively();
    });

    std::optional<replug::Seen> seen;
    QString shown;
    bool heldWhenShown = false;
    testsupport::Prompts().SetMessageAction([&](const platform::ScriptedPrompts::Record& r) {
        if (seen)
            return;
        shown = r.text;
        heldWhenShown = devlink::HeldForUser();
        sim.sim().setBootFaults({});
        seen = replug::PullAndPlugBack(sim, win, kNewSpeed, c.held);
    });
    const auto noAction = qScopeGuard([] { testsupport::Prompts().SetMessageAction({}); });
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        QPointer<LoadWindow> window(static_cast<LoadWindow*>(&dialog));
        if (!unwritable.isEmpty()) {
            QObject::connect(window->ActivityLog(), &QTextEdit::textChanged, window, [&, window] {
                if (!QFileInfo(unwritable).isDir() &&
                    window->ActivityLog()->toPlainText().contains("Firmware load is complete"))
                    QDir().mkpath(unwritable);
            });
        }
        if (!QTest::qWaitFor([&] { return !window || window->LoadEnded(); }, 120000))
            ADD_FAILURE() << "the load did not end";
        if (window)
            QTest::mouseClick(window->CloseIt(), Qt::LeftButton);
    });
    Send();

    ASSERT_TRUE(seen.has_value()) << testsupport::Prompts().Texts().join('|').toStdString();
    EXPECT_TRUE(shown.startsWith(QLatin1String(c.message))) << shown.toStdString();
    EXPECT_EQ(heldWhenShown, c.held);
    ASSERT_TRUE(seen->plugged) << sim.error().toStdString();
    EXPECT_TRUE(seen->reopened);
    if (c.held) {
        // Concluded before the message was told; the link stays held.
        EXPECT_FALSE(seen->titleAtFirst.contains("S/N")) << seen->titleAtFirst.toStdString();
        EXPECT_EQ(seen->heardAfterPlug, QByteArray());
        EXPECT_TRUE(seen->writtenAfterPlug.empty()) << seen->writtenAfterPlug.front().request.toStdString();
        EXPECT_FALSE(seen->title.contains("S/N")) << seen->title.toStdString();
        EXPECT_TRUE(devlink::HeldForUser());
        EXPECT_EQ(win.ConfigLinkReason()->text(), devlink::HeldForUserAdvice());
    } else {
        EXPECT_TRUE(seen->titleAtFirst.contains("S/N 12345")) << seen->titleAtFirst.toStdString();
        EXPECT_TRUE(seen->gone) << seen->title.toStdString();
        EXPECT_TRUE(seen->back) << seen->title.toStdString();
        EXPECT_FALSE(devlink::HeldForUser());
    }
    testsupport::CloseBothPaths(io);
}

INSTANTIATE_TEST_SUITE_P(Messages, UnderALoadMessage, testing::ValuesIn(kLoadMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// A program killed at any point of a load (SIGKILL: nothing of its exit
// runs) leaves the hold in the preferences file: its next start sends
// nothing to the amplifier, whatever the boot loader is waiting for, and
// says what to do. The load runs in a child process, this test program
// running the test below; it is killed when the simulator has seen the
// stage begin, and each stage is made to last until then.
TEST_F(FirmwareLoadTest, AProgramKilledDuringALoadSendsNothingAtItsNextStart)
{
    using Reached = std::function<bool(SimHarness&)>;
    struct Stage {
        const char* name;
        Reached reached;
    };
    const std::vector<Stage> stages = {
        {"entering", [](SimHarness& sim) { return sim.received().contains("^ld;"); }},
        {"download", [](SimHarness& sim) { return sim.sim().frames().size() >= 2; }},
        {"verifying",
         [](SimHarness& sim) {
             const QList<ampsim::FrameRecord> frames = sim.sim().frames();
             return !frames.isEmpty() && frames.last().reply == "B" && sim.received().endsWith("R");
         }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        SimHarness sim(PtyOnly(115200));
        Quick(sim);
        if (QLatin1String(stage.name) == QLatin1String("download")) {
            ampsim::BootLoaderFaults f;
            f.blocks = {{2, ampsim::BlockFault::Kind::Hang, 0, false}};
            sim.sim().setBootFaults(f);
        }
        testsupport::WriteFile(folder + QStringLiteral("vla2200fw0130.hex"), testsupport::HexFile(Image(4 * 512)));
        shelltest::WritePrefs({{"PortName", sim.ptyPath()}, {"FolderPath", folder}, {"Tab", "0"}});

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLA_TEST_LOAD_STAGE", stage.name);
        env.insert("VLA_TEST_LOAD_CONFIG", qEnvironmentVariable("XDG_CONFIG_HOME"));
        env.insert("VLA_TEST_LOAD_PORT", sim.ptyPath());
        // The child's own folders, which its kill leaves, go with this test's.
        const QString childTemp = testsupport::TempRoot() + QStringLiteral("/child-") + stage.name;
        ASSERT_TRUE(QDir().mkpath(childTemp));
        env.insert("TMPDIR", childTemp);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=FirmwareLoadChild.DISABLED_LoadsUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        const bool ended = QTest::qWaitFor(
            [&] {
                output += child.readAll();
                return stage.reached(sim) || child.state() == QProcess::NotRunning;
            },
            120000);
        ASSERT_TRUE(ended && stage.reached(sim)) << output.toStdString();
        ASSERT_TRUE(testsupport::SignalProcess(child.processId(), SIGKILL));
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(shelltest::ReadPrefs().value("HeldForUser"), "true");
        // The killed program's close was the adapter's last: its exclusive
        // mode went with it, as a real device's does.
        sim.sim().endExclusiveMode();

        // The next start.
        sim.clearLog();
        const porttab::ScopedEnv ports("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
        ASSERT_NO_FATAL_FAILURE(StartFromPreferences());
        ASSERT_TRUE(w->Serial1()->isOpen());
        constexpr int kOperate = 2;
        w->TabPanel1()->SetValue(kOperate);
        // Long enough for several questions of the look-out and batches of
        // the poll, had they been sent.
        platform::DoEvents(3 * devlink::LinkWatch::kIntervalMs + 500);
        EXPECT_EQ(sim.received(), QByteArray());
        EXPECT_TRUE(w->StatusField()->toPlainText().contains(devlink::HeldForUserAdvice()));
        EXPECT_EQ(w->OperateLinkReason()->text(), devlink::HeldForUserAdvice());
        w->mStartup = true; // nothing of the preferences written by the close
        testsupport::CloseBothPaths(*w->DataIO1());
        w.reset();
    }
}

// A complete load releases the hold it took, in the preferences file as
// in memory: the program started from that file after a good update
// identifies the amplifier as ever, with no advice about a cut load.
TEST_F(FirmwareLoadTest, ACompleteLoadReleasesItsHoldForTheNextStart)
{
    SimHarness sim(PtyOnly(115200));
    Quick(sim);
    testsupport::WriteFile(folder + QStringLiteral("vla2200fw0130.hex"), testsupport::HexFile(Image(4 * 512)));
    shelltest::WritePrefs({{"PortName", sim.ptyPath()}, {"FolderPath", folder}, {"Tab", "0"}});
    const porttab::ScopedEnv ports("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    ASSERT_NO_FATAL_FAILURE(StartFromPreferences());
    ASSERT_TRUE(Globals::IsMain()) << w->StatusField()->toPlainText().toStdString();
    ASSERT_EQ(w->MCUinstalledText()->text(), "01.23");
    ASSERT_TRUE(w->SendVLA2200Button()->isEnabled());

    // The file as it stands once the blocks begin to go.
    QString heldWhileSending;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        QPointer<LoadWindow> window(static_cast<LoadWindow*>(&dialog));
        QObject::connect(window->ActivityLog(), &QTextEdit::textChanged, window, [&heldWhileSending, window] {
            if (heldWhileSending.isEmpty() && window->ActivityLog()->toPlainText().contains("Sending firmware file"))
                heldWhileSending = shelltest::ReadPrefs().value("HeldForUser");
        });
        if (!QTest::qWaitFor([&] { return !window || window->Ended() || window->LoadEnded(); }, 120000))
            ADD_FAILURE() << "the load did not end";
        if (window && !window->Ended())
            QTest::mouseClick(window->CloseIt(), Qt::LeftButton);
    });
    Send();
    ASSERT_EQ(testsupport::LastOf(MCULoader::m_loadTrace).step, MCULoader::LoadStep::Complete);
    EXPECT_EQ(w->MCUinstalledText()->text(), "01.30");
    EXPECT_EQ(heldWhileSending, "true");
    EXPECT_EQ(shelltest::ReadPrefs().value("HeldForUser"), "false");
    EXPECT_FALSE(devlink::HeldForUser());

    // Closed as the user closes it, and started again.
    w->close();
    EXPECT_EQ(shelltest::ReadPrefs().value("HeldForUser"), "false");
    w.reset();
    sim.clearLog();
    ASSERT_NO_FATAL_FAILURE(StartFromPreferences());
    EXPECT_TRUE(sim.received().contains("^I;")) << sim.received().toStdString();
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_FALSE(devlink::HeldForUser());
    EXPECT_EQ(w->MCUinstalledText()->text(), "01.30");
    EXPECT_TRUE(w->windowTitle().contains(" - S/N 12345 ")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->StatusField()->toPlainText().contains(devlink::HeldForUserAdvice()));
    w->mStartup = true; // nothing of the preferences written by the teardown
}

// The program the test above kills: its start-up from the preferences,
// then "Send Firmware to VLA2200", with the stage it is killed at made to
// last (a pause of ten minutes, or a boot loader that stops answering).
class FirmwareLoadChild : public shelltest::ShellTest {};

TEST_F(FirmwareLoadChild, DISABLED_LoadsUntilKilled)
{
    constexpr int kLong = 600000;
    const QByteArray stage = qgetenv("VLA_TEST_LOAD_STAGE");
    ASSERT_FALSE(stage.isEmpty());
    qputenv("XDG_CONFIG_HOME", qgetenv("VLA_TEST_LOAD_CONFIG"));
    qputenv("VLA2200_EXTRA_PORTS", qgetenv("VLA_TEST_LOAD_PORT"));
    MCULoader::Reset();
    MCULoader::m_timing.handOverPauseMs = stage == "entering" ? kLong : 250;
    MCULoader::m_timing.resetPauseMs = stage == "verifying" ? kLong : 250;
    MCULoader::m_timing.silenceLimitMs = kLong;
    Window1& w = Start();
    ASSERT_TRUE(Globals::IsMain()) << Log().toStdString();
    ASSERT_TRUE(w.SendVLA2200Button()->isEnabled()) << Log().toStdString();
    testsupport::Prompts().QueueModalAction([](QDialog& dialog) {
        QPointer<LoadWindow> window(static_cast<LoadWindow*>(&dialog));
        if (QTest::qWaitFor([&] { return !window || window->LoadEnded(); }, kLong))
            ADD_FAILURE() << "the load ended before it was killed";
    });
    QTest::mouseClick(w.SendVLA2200Button(), Qt::LeftButton);
    ADD_FAILURE() << Log().toStdString();
}

} // namespace
