// The simulator's faults as a person switches them: options of
// vla2200-sim, and commands typed on its standard input while it runs.

#include "ampsim/FaultControl.h"
#include "ampsim/Simulator.h"
#include "support/SimHarness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Checks the ways faults and held settings reach the simulator: command-line options, control
// commands applied to a simulator inside the test process, and the real program driven through its
// standard input and a TCP socket. FromArguments parses options without starting anything and
// reports through ok whether both the parsing and the reading of values succeeded. The control
// command tests compare the status line a command returns and then the faults, settings or boot
// loader state behind it. The program tests wait for that status line before they query the socket
// again, so that a command has taken effect first.
ampsim::Faults FromArguments(const QStringList& arguments, bool* ok = nullptr)
{
    QCommandLineParser parser;
    parser.addOptions(ampsim::FaultOptions());
    // The parser takes the first element as the program's name, so one has to stand ahead of the
    // options.
    const bool parsed = parser.parse(QStringList{QStringLiteral("vla2200-sim")} + arguments);
    ampsim::Faults faults;
    QString error;
    // The values are read only when parsing succeeded; either failure makes the result false.
    const bool read = parsed && ampsim::FaultsFromOptions(parser, faults, error);
    if (ok)
        *ok = read;
    return faults;
}

TEST(FaultControl, OptionsSwitchFaultsOn)
{
    const ampsim::Faults none = FromArguments({});
    EXPECT_FALSE(none.silent || none.garbage || none.splitReplies || none.wrongChecksum || none.wrongIdentity);
    EXPECT_EQ(0, none.delayMs);

    const ampsim::Faults f =
        FromArguments({"--silent", "--garbage", "--split-replies", "--split-gap", "45", "--delay", "120",
                       "--wrong-checksum", "--wrong-identity", "--silent-after", "ds:12", "--drop-after", "*:3"});
    EXPECT_TRUE(f.silent && f.garbage && f.splitReplies && f.wrongChecksum && f.wrongIdentity);
    EXPECT_EQ(45, f.splitGapMs);
    EXPECT_EQ(120, f.delayMs);
    EXPECT_EQ(QByteArray("ds"), f.silentAfter.kind);
    EXPECT_EQ(12, f.silentAfter.count);
    // The asterisk is stored as an empty kind, with the count after the colon kept as usual.
    EXPECT_TRUE(f.dropAfter.kind.isEmpty());
    EXPECT_EQ(3, f.dropAfter.count);

    // In turn: a delay that is no number, a trigger without its count, a negative count and a
    // negative gap.
    for (const QStringList& bad : {QStringList{"--delay", "soon"}, QStringList{"--drop-after", "ds"},
                                   QStringList{"--silent-after", "ds:-1"}, QStringList{"--split-gap", "-5"}}) {
        // Starts as true so that the check passes only if FromArguments itself clears it.
        bool ok = true;
        FromArguments(bad, &ok);
        EXPECT_FALSE(ok) << bad.join(' ').toStdString();
    }
}

TEST(FaultControl, CommandsSwitchFaultsOnAndOff)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    auto apply = [&](const char* line) { return ampsim::ApplyControlCommand(sim.sim(), QString::fromLatin1(line)); };

    EXPECT_EQ(apply("silent on"), QStringLiteral("ok: silent"));
    EXPECT_TRUE(sim.faults().silent);
    // A successful command answers with all the faults now in force, not just the one it changed,
    // so "silent" from the line before is listed too.
    EXPECT_EQ(apply("split on 40"), QStringLiteral("ok: silent, split 40"));
    EXPECT_TRUE(apply("garbage on").startsWith("ok: "));
    EXPECT_TRUE(apply("drop-after er:2").contains("drop-after er:2"));
    // Blanks around and between the words do not matter, and switching one fault off leaves the
    // others on.
    EXPECT_TRUE(apply("  silent   off ").startsWith("ok: split 40, garbage"));
    EXPECT_FALSE(sim.faults().silent);
    EXPECT_TRUE(apply("delay 80").contains("delay 80"));
    EXPECT_EQ(apply("clear"), QStringLiteral("ok: no faults"));
    const ampsim::Faults f = sim.faults();
    EXPECT_FALSE(f.silent || f.garbage || f.splitReplies || f.dropAfter.count > 0 || f.delayMs > 0);

    EXPECT_EQ(apply("reply aeab from 4"), QStringLiteral("ok: reply aeab from 4"));
    // Settings for one word add up: "late" joins the earlier "from 4". The word is matched and
    // shown in lower case.
    EXPECT_EQ(apply("reply AEAB late"), QStringLiteral("ok: reply aeab from 4 late"));
    EXPECT_EQ(sim.faults().replyFaults.value("aeab").answerFrom, 4);
    EXPECT_TRUE(apply("reply stnab word staab").contains("reply stnab word staab"));
    // Clears the faults of this one word; those of stnab stay.
    EXPECT_EQ(apply("reply aeab clear"), QStringLiteral("ok: reply stnab word staab"));
    // A word with no action after it is refused.
    EXPECT_TRUE(apply("reply aeab").startsWith("error: "));
    EXPECT_TRUE(apply("reply aeab sometimes").startsWith("error: "));
    EXPECT_TRUE(apply("reply sn times 1").contains("reply sn times 1"));
    EXPECT_EQ(apply("clear"), QStringLiteral("ok: no faults"));

    EXPECT_EQ(apply("ignore-set APAB on"), QStringLiteral("ok: ignore-set apab"));
    // Unlike the single switches, ignore-set keeps a list of words, and "off" removes just the
    // word named.
    EXPECT_EQ(apply("ignore-set bt on"), QStringLiteral("ok: ignore-set apab bt"));
    EXPECT_EQ(sim.faults().setsIgnored, (QList<QByteArray>{"apab", "bt"}));
    EXPECT_EQ(apply("ignore-set apab off"), QStringLiteral("ok: ignore-set bt"));
    EXPECT_TRUE(apply("ignore-set bt").startsWith("error: "));
    EXPECT_EQ(apply("clear"), QStringLiteral("ok: no faults"));

    EXPECT_TRUE(apply("silent maybe").startsWith("error: "));
    EXPECT_TRUE(apply("explode").startsWith("error: "));
    EXPECT_TRUE(apply("help").contains("silent on|off"));
    // An empty line is no error and gets an empty answer.
    EXPECT_TRUE(apply("").isEmpty());
}

// What a setting holds, given as a person types it: bytes beyond ASCII
// and a line feed as escapes, blanks as they stand.
TEST(FaultControl, SettingsHoldWhatTheyAreGiven)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    auto apply = [&](const char* line) { return ampsim::ApplyControlCommand(sim.sim(), QString::fromLatin1(line)); };

    // The doubled backslashes reach the command as single ones, so the escapes arrive as typed
    // text and the simulator decodes them. The answer shows the value in escaped form again.
    EXPECT_EQ(apply("setting bt 73 \\xB0C\\nQRV 2"), QStringLiteral("ok: setting bt 73 \\xB0C\\nQRV 2"));
    // The literal is split after \xb0 because a C++ hex escape runs on over every hex digit and
    // would take in the C.
    EXPECT_EQ(sim.state().settings.value("bt"), QByteArray("73 \xb0" "C\nQRV 2"));
    // A value that is a single blank is written as \x20 and shown that way, since a bare blank at
    // the end of the line could not be told apart from no value.
    EXPECT_EQ(apply("setting GW \\x20"), QStringLiteral("ok: setting gw \\x20"));
    EXPECT_EQ(sim.state().settings.value("gw"), QByteArray(" "));
    // Without a value the command reports what is held and changes nothing.
    EXPECT_EQ(apply("setting gw"), QStringLiteral("ok: setting gw \\x20"));
    // An equals sign separates word and value as a blank does; with nothing after it the value is
    // empty.
    EXPECT_EQ(apply("setting pf1="), QStringLiteral("ok: setting pf1 "));
    EXPECT_EQ(apply("setting bt a\\\\b"), QStringLiteral("ok: setting bt a\\\\b"));
    EXPECT_EQ(sim.state().settings.value("bt"), QByteArray("a\\b"));
    // A missing word, an unknown word, an unknown escape, a hex escape with one digit and one with
    // no hex digits.
    for (const char* refused : {"setting", "setting zz 1", "setting bt \\q", "setting bt \\xB", "setting bt \\xZZ"})
        EXPECT_TRUE(apply(refused).startsWith("error: ")) << refused;
    // The refused commands for bt left the earlier value in place.
    EXPECT_EQ(sim.state().settings.value("bt"), QByteArray("a\\b"));

    QByteArray word;
    QByteArray value;
    // Only the first equals sign separates; the second belongs to the value.
    ASSERT_TRUE(ampsim::HeldSetting(QStringLiteral("bt=x=1 \\xb0"), word, value));
    EXPECT_EQ(word, "bt");
    EXPECT_EQ(value, QByteArray("x=1 \xb0"));
}

// Collects from the socket until `done` holds or the time runs out.
QByteArray Collect(QTcpSocket& socket, int timeoutMs, const std::function<bool(const QByteArray&)>& done)
{
    // Returns whatever has arrived, complete or not, so the caller's comparison shows what was
    // missing on a timeout. The condition is tested before the first wait and after each one.
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!done(got) && t.elapsed() < timeoutMs) {
        // Waiting in slices of 50 ms keeps the overrun past the time limit small.
        if (socket.waitForReadyRead(50))
            got += socket.readAll();
    }
    return got;
}

// Waits for a whole line of the program's output, up to the time limit, and returns it without its
// line end. After a timeout the result is what little was there, possibly nothing, and the
// comparison in the test fails.
QByteArray ReadLine(QProcess& process, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!process.canReadLine() && t.elapsed() < timeoutMs)
        process.waitForReadyRead(50);
    return process.readLine().trimmed();
}

// By hand: the program started with a fault, then the fault switched off
// and another on from its standard input.
TEST(FaultControl, SimulatorProgramTakesFaultsFromOptionsAndStandardInput)
{
    testsupport::SimProcess child({QStringLiteral("--no-pty"), QStringLiteral("--garbage")});
    ASSERT_TRUE(child.isRunning()) << testsupport::SimProcess::DefaultProgram().toStdString();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, child.tcpPort());
    ASSERT_TRUE(socket.waitForConnected(5000));

    const QByteArray good = "^SN12345;";
    auto ask = [&] {
        socket.write("^sn;");
        return Collect(socket, 3000, [](const QByteArray& b) { return b.endsWith(';'); });
    };
    const QByteArray noise = ask();
    // Garbage keeps the reply's length and its terminator, which is what lets ask() return before
    // its time limit.
    EXPECT_EQ(noise.size(), good.size());
    EXPECT_NE(noise, good);

    child.process().write("garbage off\n");
    // Reading the answer first makes sure the fault is off before the next query goes out.
    EXPECT_EQ(ReadLine(child.process(), 3000), QByteArray("ok: no faults"));
    EXPECT_EQ(ask(), good);

    child.process().write("silent on\n");
    EXPECT_EQ(ReadLine(child.process(), 3000), QByteArray("ok: silent"));
    socket.write("^sn;");
    // Any byte ends the wait at once; otherwise the full 500 ms pass before the silence counts as
    // proven.
    EXPECT_TRUE(Collect(socket, 500, [](const QByteArray& b) { return !b.isEmpty(); }).isEmpty());

    // Two commands in one write are taken line by line and give two answers, in order.
    child.process().write("silent off\ndrop\n");
    EXPECT_EQ(ReadLine(child.process(), 3000), QByteArray("ok: no faults"));
    EXPECT_EQ(ReadLine(child.process(), 3000), QByteArray("ok: connection dropped"));
    // The socket may have noticed the close already, and waitForDisconnected returns false on an
    // unconnected socket, so the state is checked first.
    EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(3000));
    EXPECT_TRUE(child.terminate());
}

// By hand: the program started holding a banner with a degree sign and no
// gateway answers them as an amplifier does.
TEST(FaultControl, SimulatorProgramHoldsTheSettingsItIsGiven)
{
    testsupport::SimProcess child({QStringLiteral("--no-pty"), QStringLiteral("--setting"),
                                   QStringLiteral("bt=73 \\xB0C\\nQRV"), QStringLiteral("--setting"),
                                   QStringLiteral("gw=\\x20")});
    ASSERT_TRUE(child.isRunning()) << testsupport::SimProcess::DefaultProgram().toStdString();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, child.tcpPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("^bt;^gw;");
    const QByteArray held = "^BT73 \xb0" "C\nQRV;^GW ;";
    // Waits for the full length rather than a terminator, because the first reply's semicolon
    // could arrive before the second reply.
    EXPECT_EQ(Collect(socket, 5000, [&](const QByteArray& b) { return b.size() >= held.size(); }), held);
    EXPECT_TRUE(child.terminate());
}

} // namespace

namespace {

// Sets boot loader faults by command, reads them back from the simulator, then checks timing,
// flash dump and power cycle.
TEST(FaultControl, BootLoaderCommands)
{
    testsupport::SimHarness sim;
    auto apply = [&](const char* line) { return ampsim::ApplyControlCommand(sim.sim(), QString::fromLatin1(line)); };
    EXPECT_TRUE(apply("boot-block 3 drop 7 once").startsWith("ok"));
    EXPECT_TRUE(apply("boot-block end nack always").startsWith("ok"));
    EXPECT_TRUE(apply("boot-letter U silent 5").startsWith("ok"));
    EXPECT_TRUE(apply("boot-letter U nack always").startsWith("ok"));
    EXPECT_TRUE(apply("restart-version 01.29").startsWith("ok"));
    EXPECT_TRUE(apply("boot-x before-d").startsWith("ok"));
    const ampsim::BootLoaderFaults f = sim.sim().bootFaults();
    ASSERT_EQ(f.blocks.size(), 2);
    EXPECT_EQ(f.blocks[0].block, 3);
    EXPECT_EQ(f.blocks[0].kind, ampsim::BlockFault::Kind::Drop);
    EXPECT_EQ(f.blocks[0].bytes, 7);
    EXPECT_FALSE(f.blocks[0].always);
    // The end block has no number of its own and is stored as -1.
    EXPECT_EQ(f.blocks[1].block, -1);
    EXPECT_TRUE(f.blocks[1].always);
    // Both boot-letter commands for U are in force together: the second adds to the first instead
    // of replacing it.
    EXPECT_EQ(f.letters.value('U').silentFirst, 5);
    EXPECT_TRUE(f.letters.value('U').nackAlways);
    EXPECT_EQ(f.versionAfterRestart, "01.29");
    EXPECT_TRUE(f.xBeforeD);

    EXPECT_TRUE(apply("boot-block 3 explode once").startsWith("error"));
    EXPECT_TRUE(apply("boot-timing 10 20 30").startsWith("ok"));
    // The restart time is the second of the three numbers.
    EXPECT_EQ(sim.sim().bootTiming().restartMs, 20);
    EXPECT_EQ(apply("frames"), "ok: 0 frames");
    EXPECT_TRUE(apply("help").contains("flash-dump FILE"));
    EXPECT_TRUE(apply("boot-clear").startsWith("ok"));
    EXPECT_TRUE(sim.sim().bootFaults().blocks.isEmpty());

    // The process id in the name keeps test runs going on at the same time from sharing one dump
    // file.
    const QString dump = QDir::temp().filePath(QStringLiteral("vla2200-flash-%1.bin").arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(apply(qPrintable(QStringLiteral("flash-dump ") + dump)).startsWith("ok"));
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A flash that nothing was downloaded to dumps as 0x80000 bytes of 0xFF.
    EXPECT_EQ(file.readAll(), QByteArray(0x80000, char(0xFF)));
    file.remove();

    // Never erased: the flash still holds the main firmware.
    sim.setMode(ampsim::FirmwareMode::BootLoader);
    EXPECT_EQ(apply("power-cycle"), "ok: main firmware");
}

} // namespace
