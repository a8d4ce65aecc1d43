// Speed sensing, identification, version and serial number against the
// simulator.

#include "SimLink.h"

#include "link/Identification.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "platform/Events.h"
#include "support/Identify.h"
#include "support/TestEnvironment.h"
#include "support/Recorded.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <atomic>
#include <thread>

using namespace linktest;
using testsupport::SimHarness;

class BaudSensing : public SimLinkTest {};

TEST_F(BaudSensing, FindsTheAmplifiersSpeedAndLeavesThePortThere)
{
    for (const int speed : {115200, 38400}) {
        ampsim::Options options;
        options.speed = speed;
        options.tcp = false;
        SimHarness sim(options);
        ASSERT_TRUE(attach(sim, Channel::Pty)) << sim.error().toStdString();

        EXPECT_EQ(RadioState::SenseBaudRate(1), speed);
        EXPECT_EQ(Globals::m_dwBaudRate, speed);
        // Probed from the fastest down to the one that answered.
        QList<int> expected;
        for (const int rate : devlink::kSensedRates) {
            expected.append(rate);
            if (rate == speed)
                break;
        }
        EXPECT_EQ(speedsSeen(sim), expected);

        // The port stays at the speed found: the next exchange works.
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        EXPECT_EQ(SaveRestoreConfig::SendCommandGetResponse(QStringLiteral("^sn;")), QStringLiteral("^SN12345;"));
        EXPECT_EQ(testsupport::LastOf(sim.receivedRecords()).speed, speed);
        host->io.Close();
    }
}

// Replies to requests given up on before they came: the amplifier holds
// the last one back and sends it ahead of its answer to the next command,
// the probe's, so it arrives while the probe is out however fast or slow
// the machine (no delay to outlast).
TEST_F(BaudSensing, ALateReplyArrivingDuringAProbeIsNoAnswerToIt)
{
    ampsim::Options options;
    options.tcp = false;
    SimHarness sim(options);
    ASSERT_TRUE(attach(sim, Channel::Pty)) << sim.error().toStdString();
    ASSERT_EQ(RadioState::SenseBaudRate(1), 38400);
    ampsim::Faults f;
    f.replyFaults["sn"].late = true;
    sim.setFaults(f);

    host->io.Write(QStringLiteral("^sn;"));
    ASSERT_TRUE(sim.waitForReceived("^sn;"));
    EXPECT_EQ(RadioState::SenseBaudRate(1), 38400);
    EXPECT_EQ(RadioState::LastAnsweredRate(), 38400);

    // At the right speed, probed first, late replies (a poll batch's) do
    // not hide the answers that follow them.
    sim.clearLog();
    f.replyFaults["sn"].late = false;
    f.replyFaults["rv"].late = true;
    sim.setFaults(f);
    host->io.Write(QStringLiteral("^sn;^rv;"));
    ASSERT_TRUE(sim.waitForReceived("^sn;^rv;"));
    EXPECT_EQ(RadioState::SenseBaudRate(1, 38400), 38400);
    EXPECT_EQ(speedsSeen(sim), QList<int>{38400});
}

TEST_F(BaudSensing, NothingAnsweringGivesZeroInBoundedTimeAt4800)
{
    ampsim::Options options;
    options.tcp = false;
    SimHarness sim(options);
    sim.setFaults([] {
        ampsim::Faults f;
        f.silent = true;
        return f;
    }());
    ASSERT_TRUE(attach(sim, Channel::Pty));

    QElapsedTimer t;
    t.start();
    const qint64 pausedBefore = platform::PausedMs();
    EXPECT_EQ(RadioState::SenseBaudRate(1), 0);
    // Seven probes of just over 10 ticks each and one 30 ms pause. A probe
    // ends on the clock, so the wall clock bounds the whole from below; a
    // loaded machine makes fewer, longer pauses, so their count bounds it
    // from above: no probe waits past its ticks.
    EXPECT_GE(t.elapsed(), 7 * 160);
    EXPECT_LE(platform::PausedMs() - pausedBefore, 7 * 185 + 30);
    // A wait the count does not see (a pause outside the counted waits)
    // still shows on the wall clock: ten times the expected is no load.
    EXPECT_LE(t.elapsed(), 10 * (7 * 185 + 30));
    QList<int> all(std::begin(devlink::kSensedRates), std::end(devlink::kSensedRates));
    EXPECT_EQ(speedsSeen(sim), all);
    EXPECT_EQ(sim.received(), QByteArray(";;;").repeated(7));

    host->io.Write(QStringLiteral(";"));
    ASSERT_TRUE(sim.waitForReceived(QByteArray(";;;").repeated(7) + ";"));
    EXPECT_EQ(sim.receivedRecords().last().speed, 4800);
}

TEST_F(BaudSensing, ALateAnswerArrivingWhileAnotherSpeedIsProbedIsNotTakenForIt)
{
    // The amplifier answers at 38400 bit/s only. While the probe at the
    // first speed is out, the tail of a late reply arrives (";"): a speed
    // counts only when the device names itself at it.
    ampsim::Options options;
    options.tcp = false;
    SimHarness sim(options);
    ASSERT_TRUE(attach(sim, Channel::Pty));
    // The probe runs the event loop while it waits: the tail is sent from
    // there, once the port is at the first speed (the program's own state,
    // not the simulator's stamp of a read it may make late). The injection
    // returns once the simulator has written it.
    int injectedAt = 0;
    QTimer strayTail;
    strayTail.setInterval(1);
    QObject::connect(&strayTail, &QTimer::timeout, [&] {
        if (host->io.Baud != devlink::BaudCodeForRate(devlink::kSensedRates[0]))
            return;
        strayTail.stop();
        sim.inject("\r\n;");
        injectedAt = devlink::BaudRateForCode(host->io.Baud);
    });
    strayTail.start();
    const double found = RadioState::SenseBaudRate(1);
    ASSERT_NE(injectedAt, 0);
    EXPECT_EQ(found, 38400);
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    EXPECT_EQ(RadioState::LastAnsweredRate(), 38400);
    // The name was asked where the stray answer came, and not heard there;
    // then once more, where the amplifier answered it (its answer proves
    // the speed of that read).
    EXPECT_EQ(sim.received().count("^I;"), 2) << sim.received().toStdString();
    QList<int> named;
    for (const ampsim::ReceivedRecord& r : sim.receivedRecords())
        if (r.bytes.contains("^I;"))
            named << r.speed;
    ASSERT_FALSE(named.isEmpty());
    EXPECT_EQ(named.last(), 38400);
}

TEST_F(BaudSensing, StaleSemicolonBeforeSensingDoesNotFoolIt)
{
    ampsim::Options options;
    options.tcp = false;
    SimHarness sim(options); // answers at 38400 only
    ASSERT_TRUE(attach(sim, Channel::Pty));
    sim.inject(";");
    platform::DoEvents(50); // the stray byte is waiting in the port

    EXPECT_EQ(RadioState::SenseBaudRate(1), 38400);
}

TEST_F(BaudSensing, LateReplyFromAnEarlierProbeIsDiscarded)
{
    // The amplifier answers at 38400 but so slowly that its replies to a
    // probe (one ";" for each of the three, 400 ms apart) land well after
    // the probe has given up (about 170 ms), even on a starved processor,
    // and before the next one starts.
    ampsim::Options options;
    options.tcp = false;
    SimHarness sim(options);
    sim.setLatencyMs(400);
    ASSERT_TRUE(attach(sim, Channel::Pty));
    bool found = false;
    EXPECT_FALSE(RadioState::TestBaudRate(38400, found));
    platform::DoEvents(1400); // the late replies arrive now
    ASSERT_EQ(sim.received(), QByteArray(";;;"));
    EXPECT_FALSE(RadioState::TestBaudRate(19200, found));
    EXPECT_FALSE(found);
}

TEST_F(BaudSensing, ProbeAnswersThatTrickleInAreNotTakenForTheNextReply)
{
    // An amplifier that takes 10 ms over each command answers the three
    // probes one by one: the first accepts the speed, the other two come
    // after it and must not pass for the reply to the next command.
    ampsim::Options options;
    options.tcp = false;
    SimHarness sim(options);
    sim.setLatencyMs(10);
    ASSERT_TRUE(attach(sim, Channel::Pty));

    EXPECT_EQ(RadioState::SenseBaudRate(1), 38400);
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    EXPECT_EQ(SaveRestoreConfig::SendCommandGetResponse(QStringLiteral("^sn;")), QStringLiteral("^SN12345;"));
}

class Identification : public OverEachLink {};

TEST_P(Identification, MainFirmwareGivesStateVersionAndSerialNumber)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) {
        s.version = "01.23";
        s.serialNumber = 42;
    });
    ASSERT_TRUE(attach(sim, GetParam()));

    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_EQ(Globals::m_FirmwareStatus, QStringLiteral("Main"));
    EXPECT_EQ(Globals::m_strMcuVersion, QStringLiteral("01.23"));
    EXPECT_EQ(Globals::m_dwMcuVersion, 123);
    EXPECT_EQ(Globals::m_SerialNumber, 42);
    EXPECT_EQ(Globals::m_dwBaudRate, GetParam() == Channel::Pty ? 38400 : 0);
    EXPECT_TRUE(sim.received().contains("^I;"));
    EXPECT_TRUE(devlink::isVLA2200());
}

TEST_P(Identification, BootLoaderIsToldApartAndNotAskedForItsVersion)
{
    ampsim::Options options;
    options.mode = ampsim::FirmwareMode::BootLoader;
    SimHarness sim(options);
    ASSERT_TRUE(attach(sim, GetParam()));
    Globals::m_SerialNumber = 777;

    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_TRUE(Globals::IsBootLoader());
    EXPECT_EQ(Globals::m_strMcuVersion, QStringLiteral("---"));
    EXPECT_FALSE(sim.received().contains("^rv;"));
    EXPECT_FALSE(sim.received().contains("^sn;"));
    EXPECT_EQ(Globals::m_SerialNumber, 777);

    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    EXPECT_TRUE(devlink::isVLA2200());
    EXPECT_EQ(Globals::m_FirmwareStatus, QStringLiteral("Bootloader"));
}

TEST_P(Identification, NoAnswerIsNoSuccess)
{
    SimHarness sim;
    ampsim::Faults f;
    f.silent = true;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, GetParam()));
    Globals::m_SerialNumber = 31;

    EXPECT_FALSE(RadioState::Refresh(0));
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_EQ(Globals::m_strMcuVersion, QStringLiteral("---"));
    EXPECT_FALSE(devlink::isVLA2200());
}

TEST_P(Identification, VersionRepliesAreReadStrictly)
{
    const struct {
        QByteArray reply;
        const char* text;
        double number;
    } cases[] = {
        {"01.23", "01.23", 123},
        {"10.05", "10.05", 1005},
        {"1.23", "N/A", 0},   // four characters
        {"1x.23", "N/A", 0},  // not a number
        {"01.234", "N/A", 0}, // six characters
    };
    SimHarness sim;
    ASSERT_TRUE(attach(sim, GetParam()));
    for (const auto& c : cases) {
        sim.updateState([&](ampsim::AmpState& s) { s.version = c.reply; });
        EXPECT_TRUE(RadioState::Refresh(0)) << c.reply.constData();
        EXPECT_EQ(Globals::m_strMcuVersion, QString::fromLatin1(c.text)) << c.reply.constData();
        EXPECT_EQ(Globals::m_dwMcuVersion, c.number) << c.reply.constData();
    }
}

TEST_P(Identification, SilentVersionAndSerialGiveNAAndZero)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, GetParam()));
    ampsim::Faults f;
    f.silentAfter = {"i", 1}; // answers the probe and "^I;", then nothing
    sim.setFaults(f);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_EQ(Globals::m_strMcuVersion, QStringLiteral("N/A"));
    EXPECT_EQ(Globals::m_dwMcuVersion, 0);
    EXPECT_EQ(Globals::m_SerialNumber, 0);
    // One second for the version (60 ticks), one for the serial number.
    EXPECT_GE(t.elapsed(), 1900);
}

TEST_P(Identification, RefreshRetriesAFailedAttemptTriesTimes)
{
    SimHarness sim;
    ampsim::Faults f;
    f.silent = true;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, GetParam()));
    if (GetParam() == Channel::Pty) {
        // A serial retry senses the speed again: 7 probes per attempt.
        EXPECT_FALSE(RadioState::Refresh(1));
        EXPECT_EQ(sim.received(), QByteArray(";;;").repeated(14));
        return;
    }
    EXPECT_FALSE(RadioState::Refresh(0));
    EXPECT_EQ(sim.received().count("^I;"), 1);
    sim.clearLog();
    EXPECT_FALSE(RadioState::Refresh(2));
    EXPECT_EQ(sim.received().count("^I;"), 3);
}

TEST_P(Identification, WakeHandshakeSendsSemicolonsUntilOneComesBack)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, GetParam()));
    devlink::Write(QStringLiteral("^fq;"));
    EXPECT_TRUE(sim.waitForReceived(";^fq;"));
    EXPECT_EQ(sim.received(), QByteArray(";^fq;"));

    // The handshake reads without flushing: the frequency reply must go
    // first, or its ";" would count as the wake answer.
    platform::DoEvents(50);
    host->io.Flush();
    sim.clearLog();
    ampsim::Faults f;
    f.silent = true;
    sim.setFaults(f);
    devlink::Write(QStringLiteral("^fq;"));
    EXPECT_TRUE(sim.waitForReceived(";;;;^fq;")) << sim.received().constData();

    sim.clearLog();
    devlink::EnterHiddenCommandMode();
    devlink::LeaveHiddenCommandMode();
    EXPECT_TRUE(sim.waitForReceived("Q7H;Q70;"));
}

INSTANTIATE_TEST_SUITE_P(Link, Identification, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

class VersionCheck : public SimLinkTest {};

TEST_F(VersionCheck, ShowsTheOutcomeInStatusLineLabelTitleAndButton)
{
    const struct {
        const char* name;
        Channel channel;
        int speed;
        ampsim::FirmwareMode mode;
        bool silent;
        bool ok;
        const char* status;
        const char* installed;
        const char* title;
        bool sendEnabled;
    } cases[] = {
        {"main, serial", Channel::Pty, 115200, ampsim::FirmwareMode::Main, false, true,
         "VLA2200 MCU revision 01.60. Serial port speed 115200 bps.", "01.60",
         "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 115200 bps", true},
        {"main, network", Channel::Tcp, 38400, ampsim::FirmwareMode::Main, false, true,
         "VLA2200 MCU revision 01.60. Network 127.0.0.1:%1.", "01.60",
         "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on 127.0.0.1:%1", true},
        {"boot loader", Channel::Pty, 38400, ampsim::FirmwareMode::BootLoader, false, true,
         "VLA2200 waiting for firmware load. Serial port speed 38400 bit/s", "---",
         "Vantorel VLA2200 Utility v1.0.0 on USB at 38400 bps", true}, // the boot loader gives no serial number
        {"silent, network", Channel::Tcp, 38400, ampsim::FirmwareMode::Main, true, false,
         "VLA2200 is not responding.", "---", "Vantorel VLA2200 Utility Revision 1.0.0", false},
    };
    for (const auto& c : cases) {
        fresh();
        ampsim::Options options;
        options.speed = c.speed;
        options.mode = c.mode;
        SimHarness sim(options);
        ampsim::Faults f;
        f.silent = c.silent;
        sim.setFaults(f);
        ASSERT_TRUE(attach(sim, c.channel)) << c.name;
        Globals::m_SerialNumber = 0;

        EXPECT_EQ(testsupport::CheckVersion(), c.ok) << c.name;
        // "%1" in a text stands for the simulator's TCP port.
        const auto withPort = [port = QString::number(sim.tcpPort())](const char* text) {
            return QString::fromLatin1(text).replace(QLatin1String("%1"), port);
        };
        ASSERT_FALSE(host->activity.isEmpty()) << c.name;
        EXPECT_TRUE(host->activity.last().endsWith(withPort(c.status) + "\n"))
            << c.name << ": " << host->activity.last().toStdString();
        EXPECT_EQ(host->installed, QString::fromLatin1(c.installed)) << c.name;
        EXPECT_EQ(host->title, withPort(c.title)) << c.name;
        EXPECT_EQ(host->sendEnabled, c.sendEnabled ? 1 : 0) << c.name;
        EXPECT_TRUE(testsupport::Prompts().Records().empty()) << c.name;
        release();
    }
}

// Nothing that says it is the amplifier: silence, or at 38400 bit/s an
// identity with neither firmware's word. The state stays unknown and the
// title names no amplifier, with no stale serial number.
TEST_F(VersionCheck, StaleSerialNumberIsNotShownWhenNothingAnswers)
{
    struct Case {
        const char* what;
        Channel channel;
        ampsim::Faults faults;
    };
    ampsim::Faults silent;
    silent.silent = true;
    ampsim::Faults stranger;
    stranger.wrongIdentity = true;
    const Case cases[] = {{"silent over TCP", Channel::Tcp, silent}, {"stranger at 38400", Channel::Pty, stranger}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        SimHarness sim;
        sim.setFaults(c.faults);
        ASSERT_TRUE(attach(sim, c.channel));
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");
        Globals::m_SerialNumber = 4711;
        host->title = QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 04711 on USB at 38400 bps");
        host->startingUp = true;
        EXPECT_FALSE(testsupport::CheckVersion());
        EXPECT_TRUE(Globals::IsUnknown());
        EXPECT_EQ(host->title, QStringLiteral("Vantorel VLA2200 Utility Revision 1.0.0"));
        EXPECT_EQ(host->installed, QStringLiteral("(unchanged)")); // during start-up the label is left alone
        release();
    }
}

TEST_F(VersionCheck, MalformedVersionEnablesNoFirmwareSend)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.version = "1.6"; });
    ASSERT_TRUE(attach(sim, Channel::Pty));
    EXPECT_TRUE(testsupport::CheckVersion());
    EXPECT_EQ(host->installed, QStringLiteral("N/A"));
    EXPECT_EQ(host->sendEnabled, 0);
    EXPECT_EQ(Globals::m_dwMcuVersion, 0);
}

TEST_F(VersionCheck, WrongDeviceGetsTheWrongDeviceMessage)
{
    // At 115200 bit/s an answer to the probe counts as main firmware; only
    // the strict identification shows it is something else.
    ampsim::Options options;
    options.speed = 115200;
    SimHarness sim(options);
    ampsim::Faults f;
    f.wrongIdentity = true;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, Channel::Pty));

    EXPECT_FALSE(testsupport::CheckVersion());
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Connected device does not appear\n to be an Vantorel VLA2200")});
    ASSERT_FALSE(host->activity.isEmpty());
    EXPECT_TRUE(host->activity.last().endsWith(QStringLiteral("Connected device does not appear to be an Vantorel VLA2200\n")));
    EXPECT_EQ(host->installed, QStringLiteral("N/A"));
    EXPECT_EQ(host->title, QStringLiteral("Vantorel VLA2200 Utility Revision 1.0.0"));
    EXPECT_EQ(host->uiEnabled, 0);
}

// Main firmware that answered the version check falls silent before it
// names itself: the user is told it is not answering, never that it is
// some other device, and it is unknown from then on.
TEST_F(VersionCheck, SilenceWhenAskedItsNameIsNotAnsweringRatherThanAWrongDevice)
{
    SimHarness sim;
    ampsim::Faults f;
    f.answerLimit.insert("i", 1); // the speed probe's "^I;" only
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, Channel::Pty));
    host->title = QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps");

    EXPECT_FALSE(testsupport::CheckVersion());
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("The VLA2200 is not answering")});
    ASSERT_FALSE(host->activity.isEmpty());
    EXPECT_TRUE(host->activity.last().endsWith(QStringLiteral("The VLA2200 is not answering\n")))
        << host->activity.last().toStdString();
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_EQ(host->installed, QStringLiteral("---"));
    EXPECT_EQ(host->title, QStringLiteral("Vantorel VLA2200 Utility Revision 1.0.0"));
    EXPECT_EQ(host->sendEnabled, 0);
    EXPECT_GT(host->readingsForgotten, 0);
    EXPECT_EQ(host->uiEnabled, -1) << "not the wrong device's disabling";
}

// Every road by which the program concludes that the amplifier is not
// answering leaves the state and what it implies in agreement: "Unknown"
// with no speed and no version, and the window showing none of them.
class NotAnsweringRoads : public SimLinkTest {};

TEST_F(NotAnsweringRoads, EachLeavesUnknownWithoutSpeedOrVersion)
{
    struct Road {
        const char* name;
        Channel channel;
        std::function<void(ampsim::Faults&)> faults;
        std::function<void()> run;
    };
    const auto versionCheck = [] { testsupport::CheckVersion(); };
    // A tool's exchange that got no answer, and the conclusion the tool
    // frame draws from it.
    const auto toolExchange = [] {
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_dwBaudRate = 38400;
        Globals::m_dwMcuVersion = 152;
        Globals::m_strMcuVersion = QStringLiteral("01.52");
        SaveRestoreConfig::SendCommandGetResponse(QStringLiteral("^sn;"));
        devlink::ConcludeIfSilent();
    };
    const Road roads[] = {
        {"names itself, then silent before the strict test, serial", Channel::Pty,
         [](ampsim::Faults& f) { f.answerLimit.insert("i", 1); }, versionCheck},
        {"names itself, then silent before the strict test, TCP", Channel::Tcp,
         [](ampsim::Faults& f) { f.answerLimit.insert("i", 1); }, versionCheck},
        {"silent throughout, serial", Channel::Pty, [](ampsim::Faults& f) { f.silent = true; }, versionCheck},
        {"silent throughout, TCP", Channel::Tcp, [](ampsim::Faults& f) { f.silent = true; }, versionCheck},
        {"a stranger at 38400", Channel::Pty, [](ampsim::Faults& f) { f.wrongIdentity = true; }, versionCheck},
        {"a tool's request unanswered, serial", Channel::Pty, [](ampsim::Faults& f) { f.silent = true; },
         toolExchange},
        {"a tool's request unanswered, TCP", Channel::Tcp, [](ampsim::Faults& f) { f.silent = true; }, toolExchange},
        {"the editor's re-identification, serial", Channel::Pty, [](ampsim::Faults& f) { f.silent = true; },
         [] { devlink::Reidentify(1); }},
        {"the poll's recovery gives up", Channel::Tcp, [](ampsim::Faults& f) { f.silent = true; },
         [] {
             Globals::m_FirmwareStatus = QStringLiteral("Main");
             Globals::m_dwBaudRate = 38400;
             Globals::m_strMcuVersion = QStringLiteral("01.52");
             devlink::MarkNotAnswering();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        fresh();
        SimHarness sim;
        ampsim::Faults f;
        road.faults(f);
        sim.setFaults(f);
        ASSERT_TRUE(attach(sim, road.channel));
        host->title = QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps");
        host->installed = QStringLiteral("01.52");
        road.run();
        EXPECT_TRUE(Globals::IsUnknown());
        EXPECT_EQ(Globals::m_dwBaudRate, 0);
        EXPECT_EQ(Globals::m_dwMcuVersion, 0);
        EXPECT_EQ(Globals::m_strMcuVersion, QStringLiteral("---"));
        EXPECT_EQ(host->installed, QStringLiteral("---"));
        EXPECT_EQ(host->title, QStringLiteral("Vantorel VLA2200 Utility Revision 1.0.0"));
        EXPECT_EQ(host->sendEnabled, 0);
        EXPECT_GT(host->readingsForgotten, 0);
        EXPECT_GT(host->linkLost, 0) << "every tab learns of it";
        release();
    }
}

// A tool whose last request was answered concludes nothing, and neither
// does one that never wrote.
TEST_F(NotAnsweringRoads, AnAnsweredToolConcludesNothing)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    EXPECT_FALSE(devlink::ConcludeIfSilent());
    EXPECT_EQ(SaveRestoreConfig::SendCommandGetResponse(QStringLiteral("^sn;")), QStringLiteral("^SN12345;"));
    EXPECT_FALSE(devlink::ConcludeIfSilent());
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_EQ(host->linkLost, 0);
    EXPECT_TRUE(sim.received().endsWith("^sn;")) << "no identification was asked for";
}

// Replies that come late, or twice, answer nothing but their own
// question: the version check (as at start-up) identifies the amplifier
// with its own serial number, never as another device, and no reply is
// taken for another command's answer.
class LateReplies : public SimLinkTest {};

TEST_F(LateReplies, AreSetAsideAndTheAmplifierIsIdentifiedWithItsSerialNumber)
{
    struct Case {
        const char* what;
        Channel channel;
        const char* word;
        std::function<void(ampsim::ReplyFault&)> fault;
        const char* version;
    };
    const Case cases[] = {
        // Held back until the next reply: the serial number asked again
        // gets the first one's, and the second comes during the name question.
        {"serial number late, serial", Channel::Pty, "sn", [](auto& f) { f.late = true; }, "01.60"},
        {"serial number late, network", Channel::Tcp, "sn", [](auto& f) { f.late = true; }, "01.60"},
        // Once, 1.5 s late: it comes while the serial number is asked again.
        {"serial number 1.5 s late once", Channel::Pty, "sn",
         [](auto& f) {
             f.delayMs = 1500;
             f.times = 1;
         },
         "01.60"},
        // The version's reply comes during the serial-number question; the
        // version itself went unanswered in its time.
        {"version late", Channel::Pty, "rv", [](auto& f) { f.late = true; }, "N/A"},
        {"serial number twice", Channel::Pty, "sn", [](auto& f) { f.twice = true; }, "01.60"},
        {"version twice", Channel::Tcp, "rv", [](auto& f) { f.twice = true; }, "01.60"},
        {"name twice", Channel::Pty, "i", [](auto& f) { f.twice = true; }, "01.60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        SimHarness sim;
        ampsim::Faults f;
        c.fault(f.replyFaults[c.word]);
        sim.setFaults(f);
        ASSERT_TRUE(attach(sim, c.channel));

        EXPECT_TRUE(testsupport::CheckVersion());
        EXPECT_TRUE(testsupport::Prompts().Records().empty());
        EXPECT_TRUE(Globals::IsMain());
        EXPECT_EQ(Globals::m_SerialNumber, 12345);
        EXPECT_EQ(Globals::m_strMcuVersion, QString::fromLatin1(c.version));
        EXPECT_TRUE(host->title.contains(QStringLiteral(" - S/N 12345 on "))) << host->title.toStdString();
        EXPECT_NE(host->uiEnabled, 0) << "not the wrong device's disabling";
        // And the name question after it, as a tool asks it.
        EXPECT_TRUE(devlink::isVLA2200());
        release();
        testsupport::Prompts().Clear();
    }
}

// The input is discarded before the name question: a reply left in it
// from before (here from before the port was opened, a question this
// link never asked) is not taken for the name.
TEST_F(LateReplies, InputLeftFromBeforeIsNotTakenForTheName)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Pty));
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    sim.inject("^SN54321;");
    for (int look = 0; look < 400 && host->io.BytesAvailable() == 0; ++look)
        platform::DoEvents(5);
    ASSERT_GT(host->io.BytesAvailable(), 0);

    devlink::Telling told;
    EXPECT_TRUE(devlink::ConfirmVLA2200(told));
    EXPECT_TRUE(told.Empty());
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

// A name that comes in pieces is whole only with its ";": its first piece
// names nothing, and the speed it came at counts once the rest is in.
TEST_F(LateReplies, ANameInPiecesIsTakenWholeOnlyWithItsEnd)
{
    SimHarness sim;
    ampsim::Faults f;
    f.replyFaults["i"].split = true;
    f.splitGapMs = 60;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, Channel::Pty));

    EXPECT_TRUE(RadioState::Refresh(0));
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    EXPECT_EQ(Globals::m_SerialNumber, 12345);
}

// A serial-number reply that is not whole is asked for again; one never
// read whole is no number: the title shows none.
TEST_F(LateReplies, ASerialNumberNotReadWholeIsAskedAgainAndNeverShownAsRead)
{
    struct Case {
        const char* what;
        std::function<void(ampsim::ReplyFault&)> fault;
        int serial;
        const char* title;
    };
    const Case cases[] = {
        {"cut once", [](auto& f) {
             f.shortBy = 2;
             f.times = 1;
         },
         12345, "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps"},
        {"unterminated once", [](auto& f) {
             f.unterminated = true;
             f.times = 1;
         },
         12345, "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps"},
        {"cut always", [](auto& f) { f.shortBy = 2; }, 0, "Vantorel VLA2200 Utility v1.0.0 on USB at 38400 bps"},
        {"another command's letters always", [](auto& f) { f.replyWord = "rv"; }, 0,
         "Vantorel VLA2200 Utility v1.0.0 on USB at 38400 bps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        SimHarness sim;
        ampsim::Faults f;
        c.fault(f.replyFaults["sn"]);
        sim.setFaults(f);
        ASSERT_TRUE(attach(sim, Channel::Pty));
        Globals::m_SerialNumber = 4711; // an earlier amplifier's

        EXPECT_TRUE(testsupport::CheckVersion());
        EXPECT_EQ(Globals::m_SerialNumber, c.serial);
        EXPECT_EQ(host->title, QString::fromLatin1(c.title));
        EXPECT_TRUE(testsupport::Prompts().Records().empty());
        release();
        testsupport::Prompts().Clear();
    }
}

// A serial number read whole after the identification becomes the
// identity's, and the title follows.
TEST_F(LateReplies, ASerialNumberReadWholeLaterIsShown)
{
    SimHarness sim;
    ampsim::Faults f;
    f.replyFaults["sn"].shortBy = 2;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    ASSERT_TRUE(testsupport::CheckVersion());
    ASSERT_EQ(host->title, QStringLiteral("Vantorel VLA2200 Utility v1.0.0 on 127.0.0.1:%1").arg(sim.tcpPort()));

    sim.setFaults({});
    const std::optional<int> number = SaveRestoreConfig::ReadSerialNumber();
    ASSERT_TRUE(number.has_value());
    devlink::AdoptSerialNumber(*number);
    EXPECT_EQ(host->title, QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on 127.0.0.1:%1").arg(sim.tcpPort()));
}
