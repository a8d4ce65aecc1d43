// What holding a serial port costs the idle program while /tmp is busy:
// its processor time per second, as the system counts it for its threads
// (/proc/PID/task/*/schedstat), while 10,000 files a minute are made and
// removed in /tmp (a compiler's temporary files make as many). /tmp is one
// of the folders the serial programs keep their locks in. The limit is
// the same program holding no port, measured the same way right beside
// it; each round measures both, with /tmp as it is and with 2,000 more
// entries of the bench's own in it (a folder that is listed whole costs
// more the more it holds).
//
// Each program is vla2200-utility of this build, on the offscreen
// platform, on the Port tab, with preferences of its own (a folder the
// bench makes): one names the port, the other none. Before a measure
// each is given a while to settle (its start and the amplifier's
// identification); the files are made only while it is measured.
//
//   bench_port_hold [--port PATH] [--seconds N] [--rounds N] [--program PATH]
// Without --port the program holds the simulator's pseudo-terminal (the
// simulator runs in the bench's process); with it, the serial port at
// PATH, whose amplifier it identifies as at every start (it writes
// nothing to it). A network link holds no serial port: there is nothing
// to measure on one. --seconds is each measure's length (20), --rounds
// how many rounds (1); --program another build of the program (its bundle
// beside it), this build's by default.

#include "support/SimHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFilesPerMinute = 10000;
constexpr int kMoreEntries = 2000;
constexpr int kSettleMs = 8000;
constexpr double kFloor = 0.01; // ms/s

// The processor time, in nanoseconds, the threads of process `pid` have
// had so far.
qint64 ProcessorNs(qint64 pid)
{
    qint64 sum = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            sum += stat.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

// Files made and removed in /tmp at `perMinute`, evenly, on a thread of
// their own, while it lives.
class BusyTmp {
public:
    explicit BusyTmp(int perMinute)
        : m_thread([this, perMinute] {
            const auto step = std::chrono::microseconds(60'000'000 / perMinute);
            auto next = std::chrono::steady_clock::now();
            const QByteArray base = "/tmp/vla-bench-busy-" + QByteArray::number(::getpid()) + '-';
            for (qint64 n = 0; !m_stop; ++n) {
                const QByteArray name = base + QByteArray::number(n % 64);
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
                    ::close(fd);
                    ::unlink(name.constData());
                    ++made;
                }
                next += step;
                std::this_thread::sleep_until(next);
            }
        })
    {
    }
    ~BusyTmp()
    {
        m_stop = true;
        m_thread.join();
    }
    BusyTmp(const BusyTmp&) = delete;
    BusyTmp& operator=(const BusyTmp&) = delete;

    std::atomic<qint64> made {0};

private:
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// More entries in /tmp, of the bench's own, removed with it.
class MoreEntries {
public:
    explicit MoreEntries(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("/tmp/vla-bench-entry-%1-%2").arg(::getpid()).arg(i);
            QFile file(name);
            if (file.open(QIODevice::WriteOnly))
                m_names << name;
        }
    }
    ~MoreEntries()
    {
        for (const QString& name : m_names)
            QFile::remove(name);
    }
    MoreEntries(const MoreEntries&) = delete;
    MoreEntries& operator=(const MoreEntries&) = delete;

private:
    QStringList m_names;
};

// The program, idle with preferences of its own that name `port` (none:
// empty), until it goes.
class IdleProgram {
public:
    IdleProgram(const QString& program, const QString& port)
    {
        const QString home = m_home.path();
        QDir().mkpath(home + QStringLiteral("/config"));
        const QString runtime = home + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile prefs(home + QStringLiteral("/config/VLA2200UtilPrefs"));
        if (!prefs.open(QIODevice::WriteOnly))
            return;
        prefs.write("PortName\n" + port.toUtf8() + "\nTab\n0\n");
        prefs.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No desktop's services: nothing asked of a session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + "/no-bus");
        env.insert(QStringLiteral("VLA2200_EXTRA_PORTS"), port);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, {});
        m_process.waitForStarted(30000);
    }
    ~IdleProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    IdleProgram(const IdleProgram&) = delete;
    IdleProgram& operator=(const IdleProgram&) = delete;

    bool Running() const { return m_process.state() == QProcess::Running; }
    qint64 Pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

// The program's processor time per second, in milliseconds, over
// `seconds` of busy /tmp once it has settled; -1 when it did not run.
double IdleCost(const QString& path, const QString& port, int seconds, qint64& made)
{
    IdleProgram program(path, port);
    QThread::msleep(kSettleMs);
    if (!program.Running())
        return -1;
    BusyTmp busy(kFilesPerMinute);
    QElapsedTimer clock;
    clock.start();
    const qint64 before = ProcessorNs(program.Pid());
    QThread::msleep(quint64(seconds) * 1000);
    const qint64 spent = ProcessorNs(program.Pid()) - before;
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    made = busy.made;
    return program.Running() ? double(spent) / 1e6 / elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString port;
    QString program = QStringLiteral(VLA_BUILD_TREE "/vla2200-utility");
    int seconds = 20;
    int rounds = 1;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--port"))
            port = args[++i];
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--program"))
            program = args[++i];
    }
    std::unique_ptr<testsupport::SimHarness> sim;
    if (port.isEmpty()) {
        ampsim::Options options;
        options.tcp = false;
        sim = std::make_unique<testsupport::SimHarness>(options);
        if (!sim->isRunning()) {
            std::printf("the simulator did not start: %s\n", qPrintable(sim->error()));
            return 1;
        }
        port = sim->ptyPath();
    }
    std::printf("files_made_and_removed_in_tmp %d per minute\n", kFilesPerMinute);
    double worst = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const int more : {0, kMoreEntries}) {
            const MoreEntries entries(more);
            const QByteArray row = "tmp_plus_" + QByteArray::number(more);
            qint64 madeHeld = 0;
            qint64 madeFree = 0;
            const double held = IdleCost(program, port, seconds, madeHeld);
            const double free = IdleCost(program, QString(), seconds, madeFree);
            if (held < 0 || free < 0) {
                std::printf("the program did not run to the end of the measure\n");
                return 1;
            }
            std::printf("%s holding_%s %.2f ms/s (%lld files)\n", row.constData(),
                        sim ? "the_simulators_port" : "the_port", held, static_cast<long long>(madeHeld));
            std::printf("%s holding_no_port %.2f ms/s (%lld files)\n", row.constData(), free,
                        static_cast<long long>(madeFree));
            // Below 10 microseconds a second counts as that much: both idle
            // is a ratio of 1.
            const double ratio = std::max(held, kFloor) / std::max(free, kFloor);
            std::printf("%s ratio_held_to_free %.2f\n", row.constData(), ratio);
            worst = std::max(worst, ratio);
        }
    }
    std::printf("limit the program holding no port, ratio %.2f\n", worst);
    return 0;
}
