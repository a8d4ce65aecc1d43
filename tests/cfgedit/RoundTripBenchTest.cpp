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
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// A relay between the benchmark and the simulator. `watch` sees every
// piece the benchmark sends before it is passed on; when it says so, the
// relay drops the connection instead and takes no connection after (an
// amplifier gone for good), or, with `then`, passes the connections after
// it to the simulator on that port (another amplifier at the same address).
class Relay : public QObject {
public:
    using Watch = std::function<bool(const QByteArray& fromBench)>; // true: cut here
    // At the cut the link closes, and the benchmark's next connection goes
    // to `then`; with `silentMs`, the link stays open instead, nothing
    // answers on it for that long, and then `then` answers on it.
    Relay(quint16 simPort, Watch watch, quint16 then = 0, int silentMs = -1)
        : m_simPort(simPort), m_then(then), m_silentMs(silentMs), m_watch(std::move(watch))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool cutDone() const { return m_done; }

    // Cuts at the `at`th time the benchmark sends `cut` ("^dh").
    static Watch CutAt(QByteArray cut, int at)
    {
        return [cut = std::move(cut), left = at](const QByteArray& bytes) mutable {
            left -= int(bytes.count(cut));
            return left <= 0;
        };
    }

private:
    QTcpSocket* upTo(quint16 port, QTcpSocket* client)
    {
        auto* up = new QTcpSocket(this);
        up->connectToHost(QHostAddress::LocalHost, port);
        up->waitForConnected(5000);
        connect(up, &QTcpSocket::readyRead, client, [client, up] { client->write(up->readAll()); });
        connect(up, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        return up;
    }

    void accept()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto up = std::make_shared<QPointer<QTcpSocket>>(upTo(m_done ? m_then : m_simPort, client));
            connect(client, &QTcpSocket::readyRead, this, [this, client, up] {
                const QByteArray bytes = client->readAll();
                if (!m_done && m_watch(bytes)) {
                    m_done = true;
                    if (m_silentMs >= 0) {
                        // The first amplifier goes without a word; the other
                        // answers on the same link after the silence.
                        QTcpSocket* gone = *up;
                        gone->disconnect();
                        gone->abort();
                        *up = nullptr;
                        QTimer::singleShot(m_silentMs, this, [this, client, up] { *up = upTo(m_then, client); });
                        return;
                    }
                    if (m_then == 0)
                        m_server.close();
                    client->abort();
                    (*up)->abort();
                    return;
                }
                if (*up)
                    (*up)->write(bytes);
            });
            connect(client, &QTcpSocket::disconnected, this, [up] {
                if (*up)
                    (*up)->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    quint16 m_simPort;
    quint16 m_then;
    int m_silentMs;
    Watch m_watch;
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
    Relay relay(sim.tcpPort(), Relay::CutAt("^dh", 4));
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
        // The area shows a no-break space as a blank: it would go back as one.
        {"pf2=^on0\\xA0", "pf2", "pf2: held \"^on0\\xA0\": not written ("},
        // The reason names the byte as an escape too.
        {"bt=73\\x80\\nQRV", "bt",
         "bt: held \"73\\x80\\nQRV\": not written (A banner line can hold what the VLA2200's display shows: the "
         "letters, digits and signs of ASCII. \"\\x80\" (U+0080) cannot be shown.)"},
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

// The link lost in the round's writes and the address then answered by
// another amplifier: another serial number, or the same number with other
// values in settings the trip has not written yet; or the link kept open,
// silent for a while, then answered by another. Nothing is written into
// it; both are named, and what the first was left holding.
TEST(RoundTripBench, AnotherAmplifierAnsweringAfterALostLinkOrASilenceGetsNothingAndBothAreNamed)
{
    const struct {
        const char* name;
        QStringList other;  // the second simulator's options
        const char* said;   // the line that names both
        int silentMs = -1;  // the link kept open, silent that long, instead of cut
    } cases[] = {
        {"another serial number", {QStringLiteral("--serial-number"), QStringLiteral("54321")},
         "another amplifier answered: S/N 54321, where S/N 12345 was read at the start; nothing written into it"},
        {"the same serial number, another address", {QStringLiteral("--setting"), QStringLiteral("ip=\\x20192.0.2.77")},
         "the amplifier that answered (S/N 12345) holds other values than S/N 12345 did at the start in settings "
         "the trip has not written (ip): taken for another amplifier; nothing written into it"},
        // Its serial number as the title shows it.
        {"a silence on the open link, then another serial number",
         {QStringLiteral("--serial-number"), QStringLiteral("1234")},
         "another amplifier answered: S/N 01234, where S/N 12345 was read at the start; nothing written into it",
         4000},
    };
    for (const auto& c : cases) {
        SimProcess first(kHeld);
        SimProcess second(kHeld + c.other);
        ASSERT_TRUE(first.isRunning() && second.isRunning()) << c.name;
        const QMap<QString, QString> start = HeldAll(first);
        const QMap<QString, QString> otherStart = HeldAll(second);
        // The fourth "^dh" is the round's write of DHCP: the function keys
        // and the per-bin settings before it are written.
        Relay relay(first.tcpPort(), Relay::CutAt("^dh", 4), second.tcpPort(), c.silentMs);
        const QStringList lines = RunBench(relay.port());
        ASSERT_TRUE(relay.cutDone()) << c.name;
        EXPECT_EQ(Changed(otherStart, HeldAll(second)).join('\n').toStdString(), "") << c.name << "\n"
                                                                                   << Tail(lines).toStdString();
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.said))) << c.name << "\n" << Tail(lines).toStdString();
        QStringList named;
        for (const QString& line : lines)
            if (line.startsWith("left "))
                named << line;
        QStringList expected;
        for (const QString w : {"pf1", "pf2", "abab"})
            expected << QStringLiteral("left %1: written; found \"%2\"").arg(w, start.value(w));
        expected << QStringLiteral("left dh: sent, its answer lost; found \"%1\"").arg(start.value("dh"));
        EXPECT_EQ(named, expected) << c.name << "\n" << Tail(lines).toStdString();
        EXPECT_EQ(lines.last(), "result failed") << c.name;
        EXPECT_TRUE(first.terminate()) << c.name;
        EXPECT_TRUE(second.terminate()) << c.name;
    }
}

// A setting the trip writes, changed on the amplifier after the trip put
// it back: the end reads it again and names it, and the trip is not "ok".
TEST(RoundTripBench, AWrittenSettingChangedAfterItIsPutBackIsNamedAtTheEnd)
{
    SimProcess sim(kHeld);
    ASSERT_TRUE(sim.isRunning());
    const QMap<QString, QString> start = HeldAll(sim);
    // The second set command of the gateway is the one that puts it back;
    // whatever the benchmark sends after its answer finds another gateway.
    int gatewaySets = 0;
    bool changed = false;
    Relay relay(sim.tcpPort(), [&](const QByteArray& bytes) {
        if (gatewaySets >= 2 && !changed)
            changed = Setting(sim, "gw", "\\x20192.0.2.99") == "\\x20192.0.2.99";
        gatewaySets += int(bytes.count("^gw "));
        return false;
    });
    const QStringList lines = RunBench(relay.port());
    ASSERT_TRUE(changed) << Tail(lines).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("end gw found \"%1\" now \"\\x20192.0.2.99\" DIFFERS").arg(start.value("gw"))))
        << Tail(lines).toStdString();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "end: not as found: gw");
    EXPECT_EQ(lines.last(), "result failed");
    EXPECT_TRUE(sim.terminate());
}
