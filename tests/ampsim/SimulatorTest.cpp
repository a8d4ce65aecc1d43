// The simulator behind its transports: pseudo-terminal speed matching, TCP
// with reconnect, the control channel, timing faults and the program run as
// a child.

#include "ampsim/MemoryCommands.h"
#include "support/ProcessSignal.h"
#include "support/SimHarness.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTcpSocket>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <functional>

using ampsim::Channel;
using testsupport::SimHarness;

namespace {

// Reads until `done` says so or the time is up; returns what arrived.
QByteArray Collect(QIODevice& device, int timeoutMs,
                   const std::function<bool(const QByteArray&)>& done = nullptr)
{
    // A blocking read loop, since the tests run no event loop: `waitForReadyRead` is what moves
    // bytes between the device and its buffer. `done` is asked before the first wait with an empty
    // array, and again after each read. Without `done` the loop runs for the whole `timeoutMs`,
    // which is how the tests prove silence or drain leftovers. On a timeout the caller gets the
    // partial bytes, not an error.
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    while (!(done && done(got)) && !deadline.hasExpired()) {
        // Waits in slices of at most 20 ms, so bytes already buffered are noticed soon even when
        // nothing new arrives. The lower bound of 1 ms keeps a deadline that has just run out from
        // turning this into a zero wait. The result is ignored because `readAll` gives an empty
        // array when nothing came.
        device.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(20, deadline.remainingTime()))));
        got += device.readAll();
    }
    return got;
}

// A stop condition for `Collect`. It accepts more than `n` terminators, because one read can bring
// several replies at once and step over an exact count. `n` is captured by value, so the predicate
// outlives this call.
auto Terminators(int n)
{
    return [n](const QByteArray& b) { return b.count(';') >= n; };
}

// Gives null when the port cannot be opened, so callers assert on the pointer before using it.
std::unique_ptr<QSerialPort> OpenPort(const QString& path, int speed)
{
    auto port = std::make_unique<QSerialPort>(path);
    port->setBaudRate(speed);
    if (!port->open(QIODevice::ReadWrite))
        return nullptr;
    port->setBaudRate(speed);
    return port;
}

// Blocks for up to 3 s until the connection stands and gives null otherwise. Callers own the
// socket, and destroying it closes the connection.
std::unique_ptr<QTcpSocket> Connect(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(3000))
        return nullptr;
    return socket;
}

} // namespace

TEST(Simulator, AnswersOnThePseudoTerminalOnlyAtItsOwnSpeed)
{
    SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    auto port = OpenPort(sim.ptyPath(), 38400);
    ASSERT_TRUE(port);

    // One simulator and one open port serve all the cases, so each row sets mode, speed and
    // garbage afresh and nothing carries over from the row before.
    const struct {
        ampsim::FirmwareMode mode;
        int simSpeed;
        int portSpeed;
        bool garbage;
        bool answers;
    } cases[] = {
        {ampsim::FirmwareMode::Main, 38400, 115200, false, false},
        {ampsim::FirmwareMode::Main, 38400, 38400, false, true},
        {ampsim::FirmwareMode::Main, 115200, 115200, false, true},
        {ampsim::FirmwareMode::Main, 115200, 38400, false, false},
        {ampsim::FirmwareMode::BootLoader, 115200, 115200, false, false},   // the boot loader runs at 38400
        {ampsim::FirmwareMode::BootLoader, 115200, 38400, false, true},
        {ampsim::FirmwareMode::Main, 38400, 115200, true, false},           // noise, never ";"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sim " << c.simSpeed << " port " << c.portSpeed
                                        << " boot " << (c.mode == ampsim::FirmwareMode::BootLoader)
                                        << " garbage " << c.garbage);
        sim.setMode(c.mode);
        sim.setSpeed(c.simSpeed);
        sim.sim().setGarbageAtWrongSpeed(c.garbage);
        ASSERT_TRUE(port->setBaudRate(c.portSpeed));
        // Bytes left from the previous case and the old log records must go before the probe is
        // sent; otherwise they would be counted as this case's reply or reception.
        port->clear();
        sim.clearLog();

        port->write(";;;");
        // Each probe is answered: all three answers are awaited, so that
        // none is left over for the next case.
        const QByteArray reply = Collect(*port, c.answers ? 2000 : 300, Terminators(3));
        // For a silent case `Collect` has used up its full 300 ms, so an empty reply means that
        // nothing came in that time. Noise has to be present but free of ";", which a reader would
        // take for the end of a reply.
        if (c.answers) {
            EXPECT_EQ(reply, ";;;");
        } else if (c.garbage) {
            EXPECT_FALSE(reply.isEmpty());
            EXPECT_FALSE(reply.contains(';')) << reply.toHex().constData();
        } else {
            EXPECT_EQ(reply, QByteArray());
        }
        // The log holds the probe with the speed it was sent at.
        const auto records = sim.receivedRecords();
        // The three probe bytes may be logged in one record or in several, so the pieces are
        // joined before they are compared.
        QByteArray logged;
        for (const auto& r : records) {
            EXPECT_EQ(r.speed, c.portSpeed);
            EXPECT_EQ(r.channel, Channel::Pty);
            logged += r.bytes;
        }
        EXPECT_EQ(logged, ";;;");
    }
}

TEST(Simulator, IdentifiesItselfOnThePseudoTerminal)
{
    SimHarness sim;
    auto port = OpenPort(sim.ptyPath(), 38400);
    ASSERT_TRUE(port);
    port->write("^I;^rv;^sn;");
    EXPECT_EQ(Collect(*port, 2000, Terminators(3)), "^VLA2200;^RV01.60;^SN12345;");
    sim.setMode(ampsim::FirmwareMode::BootLoader);
    // Waiting for one terminator is enough to show that "^rv;" goes unanswered here: its reply
    // would come first and spoil the comparison. The boot loader's identity differs from the main
    // firmware's by its lower case.
    port->write("^rv;^I;");
    EXPECT_EQ(Collect(*port, 2000, Terminators(1)), "^vla2200;");
}

// A program killed while it holds the port leaves its exclusive mode on the
// pseudo-terminal, whose slave side the simulator keeps open, until the
// simulator ends it as a device's last close would: then any user opens it.
TEST(Simulator, EndsTheExclusiveModeADeadProgramLeft)
{
    SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    const QByteArray path = QFile::encodeName(sim.ptyPath());
    // 1 set (root opens past it, any other user is refused), 0 clear.
    const auto exclusive = [&path] {
        // `O_NOCTTY` keeps the pseudo-terminal from becoming the test's controlling terminal.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Other failures come back negative, so they cannot pass for either expected result. For
        // the same reason `on` starts at -1: a failed query is not read as "clear".
        if (fd < 0)
            return errno == EBUSY ? 1 : -errno;
        int on = -1;
        ::ioctl(fd, TIOCGEXCL, &on);
        ::close(fd);
        return on;
    };
    const int program = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    ASSERT_EQ(::ioctl(program, TIOCEXCL), 0);
    ::close(program);
    EXPECT_EQ(exclusive(), 1);
    sim.sim().endExclusiveMode();
    EXPECT_EQ(exclusive(), 0);
}

TEST(Simulator, AnswersAPollBatchOverTcpInOrder)
{
    SimHarness sim;
    // An antenna other than the 1 answered by default, and a display text with a line feed inside,
    // show that the replies come from the state and that a line feed does not end a reply.
    sim.updateState([](ampsim::AmpState& s) {
        s.antenna = 2;
        s.display = "HELLO\nWORLD";
    });
    auto socket = Connect(sim.tcpPort());
    ASSERT_TRUE(socket);
    socket->write("^an;^ds;");
    EXPECT_EQ(Collect(*socket, 2000, Terminators(2)), "^AN2;^DSHELLO\nWORLD;");
    EXPECT_EQ(sim.received(Channel::Tcp), "^an;^ds;");
    // TCP has no line speed, so its records carry 0.
    for (const auto& r : sim.receivedRecords())
        EXPECT_EQ(r.speed, 0);
}

TEST(Simulator, MemoryWriteThenReadOverTheLink)
{
    SimHarness sim;
    auto socket = Connect(sim.tcpPort());
    ASSERT_TRUE(socket);
    const QByteArray data = QByteArray::fromHex("DEADBEEF0011223344");
    socket->write(ampsim::FormatWriteRequest(0x1234, data));
    // Only the start of the acknowledgement is checked here; that the bytes really landed is
    // proved by the read-back and by the look into memory below.
    EXPECT_EQ(Collect(*socket, 2000, Terminators(1)).left(3), "^EW");
    socket->write(ampsim::FormatReadRequest(0x1234, int(data.size())));
    EXPECT_EQ(Collect(*socket, 2000, Terminators(1)), ampsim::FormatReadReply(0x1234, data));
    EXPECT_EQ(sim.memory().mid(0x1234, data.size()), data);

    // A bad checksum: no reply at all, and the next good request is answered.
    socket->write("^er0000123409C1;");
    // No stop condition, so this listens for the full 300 ms before silence is accepted.
    EXPECT_EQ(Collect(*socket, 300), QByteArray());
    sim.writeMemory(0x20, "\x01\x02");
    socket->write(ampsim::FormatReadRequest(0x20, 2));
    EXPECT_EQ(Collect(*socket, 2000, Terminators(1)), ampsim::FormatReadReply(0x20, "\x01\x02"));

    // Fault-log entries set by the test are where the program reads them.
    sim.setFaultIndex(0x0203);
    sim.setFaultEntry(1023, QByteArray(32, '\x2A'));
    const QByteArray mem = sim.memory();
    // The index is held low byte first: 0x0203 is stored as 03 02. Ring entries are 32 bytes each,
    // so entry 1023 begins 1023 * 32 = 32736 bytes after the start of the ring.
    EXPECT_EQ(mem.mid(int(ampsim::kFaultIndexAddress), 2), QByteArray("\x03\x02"));
    EXPECT_EQ(mem.mid(int(ampsim::kFaultRingAddress) + 1023 * 32, 32), QByteArray(32, '\x2A'));
}

TEST(Simulator, InjectedBytesArriveOnEitherTransport)
{
    SimHarness sim;
    auto port = OpenPort(sim.ptyPath(), 38400);
    auto socket = Connect(sim.tcpPort());
    ASSERT_TRUE(port && socket);
    // The length is given because the zero byte would otherwise end the string after "^XX". The 10
    // bytes are 3 + 1 + 1 for the terminator's predecessors, then ";" and "junk".
    const QByteArray raw("^XX\x00\xFF;junk", 10);
    sim.inject(raw);
    // Waits for the size and not for a terminator, as the ";" is the sixth byte and the read could
    // stop before "junk" arrives.
    EXPECT_EQ(Collect(*port, 2000, [&](const QByteArray& b) { return b.size() >= raw.size(); }), raw);
    sim.inject("^TCP;", Channel::Tcp);
    EXPECT_EQ(Collect(*socket, 2000, Terminators(1)), "^TCP;");
    EXPECT_EQ(sim.received(), QByteArray());   // injection is not reception
}

TEST(Simulator, LogRecordsExactlyWhatWasWritten)
{
    SimHarness sim;
    sim.setSpeed(19200);   // nothing on the pty is answered: only the log counts here
    auto port = OpenPort(sim.ptyPath(), 57600);
    auto socket = Connect(sim.tcpPort());
    ASSERT_TRUE(port && socket);

    // Each byte value occurs twice, 512 bytes in all, sent as 13 pieces of 37 bytes and a last one
    // of 31. TCP gets the same pieces in hex, so the two streams differ and a record filed under
    // the wrong channel would show.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all += all;
    QByteArray sentPty;
    QByteArray sentTcp;
    for (int i = 0; i < all.size(); i += 37) {
        const QByteArray piece = all.mid(i, 37);
        port->write(piece);
        port->waitForBytesWritten(1000);
        sentPty += piece;
        socket->write(piece.toHex());
        socket->waitForBytesWritten(1000);
        sentTcp += piece.toHex();
    }
    // A finished write does not mean that the simulator has read the bytes yet, so the log is
    // polled until both channels are complete or 3 s have passed.
    const QDeadlineTimer deadline(3000);
    while ((sim.received(Channel::Pty).size() < sentPty.size()
            || sim.received(Channel::Tcp).size() < sentTcp.size())
           && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(sim.received(Channel::Pty), sentPty);
    EXPECT_EQ(sim.received(Channel::Tcp), sentTcp);

    // Time stamps must not run backwards across the two channels together, not just within each
    // one. Equal stamps are allowed.
    qint64 last = -1;
    for (const auto& r : sim.receivedRecords()) {
        EXPECT_GE(r.atUs, last);
        last = r.atUs;
        EXPECT_EQ(r.speed, r.channel == Channel::Pty ? 57600 : 0);
    }
    sim.clearLog();
    EXPECT_TRUE(sim.receivedRecords().isEmpty());
}

TEST(Simulator, TakesANewTcpConnectionAfterADrop)
{
    SimHarness sim;
    // In the last row the first socket is still open when the second connects, so the simulator
    // has to take the newcomer without having seen the old connection end.
    const struct {
        const char* how;
        std::function<void(SimHarness&, QTcpSocket&)> drop;
    } cases[] = {
        {"simulator drops", [](SimHarness& s, QTcpSocket&) { s.dropConnection(); }},
        {"client leaves", [](SimHarness&, QTcpSocket& c) { c.abort(); }},
        {"client just reconnects", [](SimHarness&, QTcpSocket&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto first = Connect(sim.tcpPort());
        ASSERT_TRUE(first);
        first->write("^rv;^a");   // leaves half a command behind
        EXPECT_EQ(Collect(*first, 2000, Terminators(1)), "^RV01.60;");
        c.drop(sim, *first);
        // The client learns of the drop only when its socket is serviced. The state is checked
        // first because `waitForDisconnected` returns false on a socket that is already
        // unconnected.
        if (first->state() == QAbstractSocket::ConnectedState && std::string(c.how) == "simulator drops") {
            EXPECT_TRUE(first->waitForDisconnected(2000));
        }

        auto second = Connect(sim.tcpPort());
        ASSERT_TRUE(second);
        // Had "^a" survived, "n;" would complete it to "^an;" and "^AN1;" would arrive ahead of
        // the serial number, failing the comparison.
        second->write("n;^sn;");   // the half command died with the old connection
        EXPECT_EQ(Collect(*second, 2000, Terminators(1)), "^SN12345;");
    }
}

TEST(Simulator, DropFaultClosesTheConnection)
{
    SimHarness sim;
    ampsim::Faults f;
    // The count names the occurrence that triggers: the first "^ds;" is answered, the second
    // closes the connection.
    f.dropAfter = ampsim::Trigger{"ds", 2};
    sim.setFaults(f);
    auto socket = Connect(sim.tcpPort());
    ASSERT_TRUE(socket);
    socket->write("^ds;");
    Collect(*socket, 2000, Terminators(1));
    socket->write("^ds;");
    EXPECT_TRUE(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(2000));
    auto again = Connect(sim.tcpPort());
    ASSERT_TRUE(again);
    again->write("^an;");
    EXPECT_EQ(Collect(*again, 2000, Terminators(1)), "^AN1;");

    // A serial line cannot be dropped: the triggering command goes
    // unanswered, the commands around it in the same write do not.
    f.dropAfter = ampsim::Trigger{"ds", 1};
    sim.setFaults(f);
    auto port = OpenPort(sim.ptyPath(), 38400);
    ASSERT_TRUE(port);
    port->write("^an;^ds;^ai;");
    // A reply to "^ds;" would stand between these two, so the exact match also proves its absence.
    EXPECT_EQ(Collect(*port, 2000, Terminators(2)), "^AN1;^AI1;");
}

TEST(Simulator, TimingFaultsAndPacingDelayReplies)
{
    // Only lower bounds are tested, since a busy machine can make any reply later. Latency adds up
    // per command, 3 * 60 = 180 ms, and the split gap per reply, 2 * 80 = 160 ms. Pacing needs 576
    // / 3840 s = 150 ms, with 5 ms of slack in the bound.
    const struct {
        const char* what;
        std::function<void(SimHarness&)> set;
        bool onPty;
        QByteArray request;
        int replies;
        qint64 atLeastMs;
    } cases[] = {
        {"delay", [](SimHarness& s) { ampsim::Faults f; f.delayMs = 150; s.setFaults(f); },
         false, "^an;", 1, 150},
        {"latency per command", [](SimHarness& s) { s.setLatencyMs(60); }, false, "^an;^ai;^am;", 3, 180},
        {"split replies", [](SimHarness& s) {
             ampsim::Faults f;
             f.splitReplies = true;
             f.splitGapMs = 80;
             s.setFaults(f);
         }, false, "^an;^ai;", 2, 160},
        // 4 x 144 bytes at 3840 bytes/s.
        {"pacing", [](SimHarness& s) { s.setPacing(true); }, true,
         ampsim::FormatReadRequest(0, 64).repeated(4), 4, 145},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new simulator for each case, so that one fault or delay does not add to the next.
        SimHarness sim;
        c.set(sim);
        std::unique_ptr<QIODevice> device;
        if (c.onPty)
            device = OpenPort(sim.ptyPath(), 38400);
        else
            device = Connect(sim.tcpPort());
        ASSERT_TRUE(device);
        QElapsedTimer clock;
        // Started after the connection is made and before the write, so the time measured holds
        // the whole exchange but not the connecting.
        clock.start();
        device->write(c.request);
        const QByteArray reply = Collect(*device, 5000, Terminators(c.replies));
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_EQ(reply.count(';'), c.replies);
    }
}

TEST(Simulator, RandomBytesOnBothTransportsNeverStopIt)
{
    SimHarness sim;
    auto port = OpenPort(sim.ptyPath(), 38400);
    auto socket = Connect(sim.tcpPort());
    ASSERT_TRUE(port && socket);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator rng(4242);
    for (int round = 0; round < 20; ++round) {
        QByteArray junk(int(rng.bounded(1, 30000)), '\0');
        // About one byte in eight is made "^" or ";", far more than chance would give, so that the
        // noise often forms command starts and ends and gets past the framing.
        for (char& c : junk)
            c = rng.bounded(8) == 0 ? "^;"[rng.bounded(2)] : char(rng.bounded(256));
        socket->write(junk);
        port->write(junk.left(2000));
        socket->waitForBytesWritten(1000);
        port->waitForBytesWritten(1000);
        // Replies provoked by the noise are thrown away as the rounds go on, so that they do not
        // pile up.
        socket->readAll();
        port->readAll();
    }
    Collect(*socket, 200);
    Collect(*port, 200);
    sim.setMode(ampsim::FirmwareMode::Main);   // in case the noise held "^ld;"
    // The leading ";" ends whatever half command the noise left, so that "^rv;" is read on its
    // own. Late replies to the noise may still come first, hence the search for the answer within
    // the bytes and not an exact match.
    socket->write(";^rv;");
    EXPECT_TRUE(Collect(*socket, 2000, [](const QByteArray& b) { return b.contains("^RV01.60;"); })
                    .contains("^RV01.60;"));
    port->write(";^sn;");
    EXPECT_TRUE(Collect(*port, 2000, [](const QByteArray& b) { return b.contains("^SN12345;"); })
                    .contains("^SN12345;"));
}

TEST(SimProcess, ServesBothTransportsUntilTerminated)
{
    testsupport::SimProcess child({QStringLiteral("--serial-number"), QStringLiteral("777")});
    ASSERT_TRUE(child.isRunning()) << testsupport::SimProcess::DefaultProgram().toStdString();
    ASSERT_TRUE(QFileInfo::exists(child.ptyPath())) << child.ptyPath().toStdString();
    ASSERT_NE(child.tcpPort(), 0);

    auto socket = Connect(child.tcpPort());
    ASSERT_TRUE(socket);
    socket->write("^sn;");
    // The number given on the command line is answered padded to five digits: 777 becomes 00777.
    EXPECT_EQ(Collect(*socket, 2000, Terminators(1)), "^SN00777;");
    auto port = OpenPort(child.ptyPath(), 38400);
    ASSERT_TRUE(port);
    port->write("^I;");
    EXPECT_EQ(Collect(*port, 2000, Terminators(1)), "^VLA2200;");

    EXPECT_TRUE(child.terminate());
    EXPECT_FALSE(child.isRunning());
}

TEST(SimProcess, EndsCleanlyWhenInterrupted)
{
    // Ctrl-C from the terminal it was started in.
    testsupport::SimProcess child;
    ASSERT_TRUE(child.isRunning());
    ASSERT_TRUE(testsupport::SignalProcess(child.process().processId(), SIGINT));
    ASSERT_TRUE(child.process().waitForFinished(5000));
    // `QProcess` reports a process killed by a signal as a crash, so a normal exit with code 0
    // shows that the program handled the interrupt and ended by itself.
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process().exitCode(), 0);
}

TEST(SimProcess, HelpDescribesTheOutputAndOptions)
{
    QProcess help;
    help.start(testsupport::SimProcess::DefaultProgram(), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QByteArray text = help.readAllStandardOutput();
    EXPECT_EQ(help.exitCode(), 0);
    for (const char* word : {"pty: <path", "tcp: <port", "--speed", "--port", "--boot-loader", "--pacing"})
        EXPECT_TRUE(text.contains(word)) << word;

    QProcess bad;
    // A speed that is not a number has to end the program with an error code. If it started
    // serving instead, the wait below would time out.
    bad.start(testsupport::SimProcess::DefaultProgram(), {QStringLiteral("--speed"), QStringLiteral("fast")});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_NE(bad.exitCode(), 0);
}
