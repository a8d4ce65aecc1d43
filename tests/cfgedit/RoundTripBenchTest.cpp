// The editor's round-trip benchmark against an amplifier it does not run
// itself: vla2200-sim as a child process reached over TCP, as another
// amplifier on the network would be. What counts is the simulator's own
// bytes at the end, asked on its control line, and the benchmark's last
// lines.

#include "support/SimHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::SimProcess;

// Every setting's word, as the simulator's control line names it.
const QStringList kWords = {"aeab", "apab", "hsab", "aa", "xk", "bt", "stbab", "stnab", "staab", "stsab",
                            "ip",   "cp",   "nm",   "gw", "ma", "dh", "wl", "pf1",   "pf2",   "abab"};

QString BenchProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bench/bench_config_editor"));
}

// Gives the simulator a control line about setting `word` and returns the
// value its answer names, escaped as its control line writes it
// ("A\nB\nC", "\x20"): without `value`, what it holds.
QString Setting(SimProcess& sim, const QString& word, const QString& value = {})
{
    QProcess& p = sim.process();
    p.write((value.isEmpty() ? QStringLiteral("setting %1\n").arg(word)
                             : QStringLiteral("setting %1 %2\n").arg(word, value)).toLatin1());
    const QString head = QStringLiteral("ok: setting %1 ").arg(word);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        while (p.canReadLine()) {
            const QString line = QString::fromLatin1(p.readLine()).chopped(1);
            if (line.startsWith(head))
                return line.mid(head.size());
            if (line == head.trimmed())
                return QString();
        }
        p.waitForReadyRead(100);
    }
    ADD_FAILURE() << "the simulator did not say what " << word.toStdString() << " holds";
    return {};
}

QMap<QString, QString> HeldAll(SimProcess& sim)
{
    QMap<QString, QString> held;
    for (const QString& w : kWords)
        held[w] = Setting(sim, w);
    return held;
}

// The settings whose values differ between two readings, each as
// "word: before -> after".
QStringList Changed(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList changed;
    for (const QString& w : kWords)
        if (before.value(w) != after.value(w))
            changed << QStringLiteral("%1: %2 -> %3").arg(w, before.value(w), after.value(w));
    return changed;
}

// A relay between the benchmark and the simulator that, at the Nth time
// the benchmark sends `cut` ("^dh"), drops the connection before passing
// it on and takes no connection after: an amplifier gone for good.
class CuttingRelay : public QObject {
public:
    CuttingRelay(quint16 simPort, QByteArray cut, int at) : m_simPort(simPort), m_cut(std::move(cut)), m_left(at)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool cutDone() const { return m_done; }

private:
    void accept()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto* up = new QTcpSocket(this);
            up->connectToHost(QHostAddress::LocalHost, m_simPort);
            up->waitForConnected(5000);
            connect(up, &QTcpSocket::readyRead, client, [client, up] { client->write(up->readAll()); });
            connect(client, &QTcpSocket::readyRead, this, [this, client, up] {
                const QByteArray bytes = client->readAll();
                m_left -= int(bytes.count(m_cut));
                if (m_left <= 0 && !m_done) {
                    m_done = true;
                    m_server.close();
                    client->abort();
                    up->abort();
                    return;
                }
                up->write(bytes);
            });
            connect(up, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, up, &QTcpSocket::disconnectFromHost);
        }
    }

    QTcpServer m_server;
    quint16 m_simPort;
    QByteArray m_cut;
    int m_left;
    bool m_done = false;
};

// How the benchmark ended: its exit and its output lines.
struct BenchRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QStringList lines;
};

// Runs the round trip against 127.0.0.1:`port` to its end, the event loop
// running meanwhile (for a relay).
BenchRun RunBenchWhole(quint16 port)
{
    QProcess bench;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bench.setProcessEnvironment(env);
    bench.setProcessChannelMode(QProcess::MergedChannels);
    bench.start(BenchProgram(), {QStringLiteral("--round-trip"), QStringLiteral("--tcp"),
                                 QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_TRUE(bench.waitForStarted(10000)) << BenchProgram().toStdString();
    const QDeadlineTimer deadline(300000);
    while (bench.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(bench.state(), QProcess::NotRunning) << "the benchmark did not end";
    bench.kill();
    bench.waitForFinished(5000);
    return {bench.exitStatus(), bench.exitCode(),
            QString::fromLatin1(bench.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

QStringList RunBench(quint16 port)
{
    return RunBenchWhole(port).lines;
}

// The first line that starts with `head`, -1 when none does.
qsizetype FirstStartingWith(const QStringList& lines, const QString& head)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(head))
            return i;
    return -1;
}

QString Tail(const QStringList& lines, int n = 30)
{
    return lines.mid(std::max<qsizetype>(0, lines.size() - n)).join(QLatin1Char('\n'));
}

// What amplifiers hold: a banner of three lines, no gateway, and function
// keys with commands (an empty one could not be cleared again).
const QStringList kHeld = {QStringLiteral("--setting"), QStringLiteral("bt=A\\nB\\nC"),
                           QStringLiteral("--setting"), QStringLiteral("gw=\\x20"),
                           QStringLiteral("--setting"), QStringLiteral("pf1=^an1"),
                           QStringLiteral("--setting"), QStringLiteral("pf2=^on0")};

} // namespace

// A banner of three lines is more than the editor's two fields carry: the
// trip leaves it out and names it, its bytes escaped, and ends with every
// setting's bytes as found.
TEST(RoundTripBench, AThreeLineBannerIsLeftOutAndNamedAndTheAmplifierEndsAsFound)
{
    SimProcess sim(kHeld);
    ASSERT_TRUE(sim.isRunning());
    const QMap<QString, QString> start = HeldAll(sim);
    ASSERT_EQ(start.value("bt"), "A\\nB\\nC");
    const QStringList lines = RunBench(sim.tcpPort());
    EXPECT_TRUE(lines.contains("bt: held \"A\\nB\\nC\": not written (The VLA2200 holds a banner of 3 lines; these "
                               "fields show the first two, and the banner is left as the VLA2200 holds it.)"))
        << Tail(lines).toStdString();
    EXPECT_EQ(HeldAll(sim), start);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("end: every setting as found, byte for byte")) << Tail(lines).toStdString();
    EXPECT_TRUE(lines.last().startsWith("result ok written ")) << Tail(lines).toStdString();
    EXPECT_TRUE(sim.terminate());
}

// What changes on the amplifier under the trip is found at the end: the
// end reads the amplifier's own bytes of every setting again, those the
// trip never writes included.
TEST(RoundTripBench, ASettingChangedUnderTheTripIsNamedAtTheEnd)
{
    SimProcess sim(kHeld);
    ASSERT_TRUE(sim.isRunning());
    const QMap<QString, QString> start = HeldAll(sim);
    QProcess bench;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bench.setProcessEnvironment(env);
    bench.start(BenchProgram(), {QStringLiteral("--round-trip"), QStringLiteral("--tcp"),
                                 QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort())});
    ASSERT_TRUE(bench.waitForStarted(10000));
    // Once the bytes found are read, the MAC address and Wake-on-LAN
    // change (the trip writes neither).
    QStringList lines;
    const QDeadlineTimer deadline(300000);
    while (!deadline.hasExpired() && bench.state() != QProcess::NotRunning) {
        bench.waitForReadyRead(100);
        while (bench.canReadLine())
            lines << QString::fromLatin1(bench.readLine()).chopped(1);
        if (!lines.isEmpty() && lines.last().startsWith("start: "))
            break;
    }
    ASSERT_TRUE(!lines.isEmpty() && lines.last().startsWith("start: ")) << lines.join('\n').toStdString();
    EXPECT_EQ(Setting(sim, "ma", "00:00:5E:00:53:01"), "00:00:5E:00:53:01");
    EXPECT_EQ(Setting(sim, "wl", "1"), "1");
    ASSERT_TRUE(bench.waitForFinished(300000));
    lines << QString::fromLatin1(bench.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("end ma found \"%1\" now \"00:00:5E:00:53:01\" DIFFERS").arg(start.value("ma"))))
        << Tail(lines).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("end wl found \"%1\" now \"1\" DIFFERS").arg(start.value("wl"))))
        << Tail(lines).toStdString();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "end: not as found: ma, wl");
    EXPECT_EQ(lines.last(), "result failed");
    EXPECT_TRUE(sim.terminate());
}

// The link cut at points of the trip (the simulator drops the connection
// at the Nth command of a kind): the benchmark connects again, puts back
// what the amplifier holds other than found, and ends comparing bytes.
TEST(RoundTripBench, ALinkCutOnTheWayIsOpenedAgainAndEverySettingPutBack)
{
    const char* cuts[] = {
        "dh:4",    // the round's write of DHCP, after the function keys were written
        "ip:6",    // the round's reading back
        "aeab:7",  // the reading of the amplifier's bytes after the round
        "aeab:9",  // the write that puts the antennas back
    };
    for (const char* cut : cuts) {
        SimProcess sim(kHeld + QStringList{QStringLiteral("--drop-once-after"), QString::fromLatin1(cut)});
        ASSERT_TRUE(sim.isRunning()) << cut;
        const QMap<QString, QString> start = HeldAll(sim);
        const QStringList lines = RunBench(sim.tcpPort());
        EXPECT_TRUE(lines.contains("link lost: opening it again")) << cut << "\n" << Tail(lines).toStdString();
        EXPECT_EQ(HeldAll(sim), start) << cut << "\n" << Tail(lines).toStdString();
        ASSERT_GE(lines.size(), 2) << cut;
        EXPECT_TRUE(lines[lines.size() - 2].startsWith("end: every setting as found, byte for byte"))
            << cut << "\n" << Tail(lines).toStdString();
        // The trip itself did not run through: no "result ok".
        EXPECT_EQ(lines.last(), "result failed") << cut;
        EXPECT_TRUE(sim.terminate()) << cut;
    }
}

// The amplifier gone for good in the middle of the round's writes: the
// last lines name each setting that may hold the trip's value, with the
// value found, and only those; "written" only for what was confirmed.
TEST(RoundTripBench, AnAmplifierGoneForGoodLeavesTheSettingsNamedWithTheirValuesFound)
{
    SimProcess sim(kHeld);
    ASSERT_TRUE(sim.isRunning());
    const QMap<QString, QString> start = HeldAll(sim);
    // The fourth "^dh" is the round's write of DHCP: the function keys and
    // the per-bin settings before it are written.
    CuttingRelay relay(sim.tcpPort(), "^dh", 4);
    const QStringList lines = RunBench(relay.port());
    ASSERT_TRUE(relay.cutDone());
    const QMap<QString, QString> now = HeldAll(sim);
    QStringList named;
    for (const QString& line : lines)
        if (line.startsWith("left "))
            named << line;
    QStringList expected;
    for (const QString w : {"pf1", "pf2", "abab"}) {
        EXPECT_NE(now.value(w), start.value(w)) << w.toStdString();
        expected << QStringLiteral("left %1: written; found \"%2\"").arg(w, start.value(w));
    }
    expected << QStringLiteral("left dh: sent, its answer lost; found \"%1\"").arg(start.value("dh"));
    EXPECT_EQ(named, expected) << Tail(lines).toStdString();
    for (const QString& w : kWords) {
        if (!QStringList{"pf1", "pf2", "abab"}.contains(w)) {
            EXPECT_EQ(now.value(w), start.value(w)) << w.toStdString();
        }
    }
    EXPECT_TRUE(Tail(lines, 6).contains("end: the link could not be opened again; not put back:"))
        << Tail(lines).toStdString();
    EXPECT_EQ(lines.last(), "result failed");
    EXPECT_TRUE(sim.terminate());
}

// What amplifiers in use hold beyond what the tests' own amplifier does: a
// function key with signs beyond ASCII, control bytes, the UTF-8 bytes an
// older program wrote, a line feed and a carriage return; a banner of one
// line, an empty one. The trip never ends in an abort: each setting is
// carried back byte for byte, or named and left out before the first write.
TEST(RoundTripBench, WhatAnAmplifierHoldsIsPutBackWholeOrNamedBeforeAnyWrite)
{
    const struct {
        const char* setting;  // as --setting takes it
        const char* word;
        const char* leftOut;  // the start of the line that names it; null: carried
    } cases[] = {
        {"pf1=^an1,Caf\\xE9", "pf1", nullptr},
        {"pf1=^an1\\x7F", "pf1", nullptr},
        {"pf2=^on0\\x80", "pf2", nullptr},
        {"pf2=^on0\\x9F", "pf2", nullptr},
        {"pf1=Caf\\xC3\\xA9 73", "pf1", nullptr},
        {"pf1=^an1\\n^ai2\\x0D^bn05", "pf1", "pf1: held \"^an1\\n^ai2\\x0D^bn05\": not written ("},
        {"bt=HELLO", "bt", nullptr},
        {"bt=\\n", "bt", nullptr},
        {"bt=", "bt", "bt: held \"\": not written ("},
    };
    for (const auto& c : cases) {
        SimProcess sim(kHeld + QStringList{QStringLiteral("--setting"), QString::fromLatin1(c.setting)});
        ASSERT_TRUE(sim.isRunning()) << c.setting;
        const QMap<QString, QString> start = HeldAll(sim);
        const BenchRun run = RunBenchWhole(sim.tcpPort());
        const QStringList& lines = run.lines;
        EXPECT_EQ(run.status, QProcess::NormalExit) << c.setting << "\n" << Tail(lines).toStdString();
        EXPECT_EQ(Changed(start, HeldAll(sim)).join('\n').toStdString(), "") << c.setting << "\n"
                                                                              << Tail(lines).toStdString();
        const qsizetype firstWrite = FirstStartingWith(lines, QStringLiteral("round "));
        const qsizetype named = c.leftOut ? FirstStartingWith(lines, QString::fromLatin1(c.leftOut)) : -1;
        if (c.leftOut) {
            EXPECT_GE(named, 0) << c.setting << "\n" << lines.join('\n').toStdString();
            EXPECT_LT(named, firstWrite) << c.setting;
        } else {
            EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("\n%1: held ").arg(c.word)))
                << c.setting << "\n" << lines.join('\n').toStdString();
        }
        ASSERT_GE(lines.size(), 2) << c.setting;
        EXPECT_TRUE(lines[lines.size() - 2].startsWith("end: every setting as found, byte for byte"))
            << c.setting << "\n" << Tail(lines).toStdString();
        EXPECT_TRUE(lines.last().startsWith("result ok written ")) << c.setting << "\n" << Tail(lines).toStdString();
        EXPECT_TRUE(sim.terminate()) << c.setting;
    }
}
