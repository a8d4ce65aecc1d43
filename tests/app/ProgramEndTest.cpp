// Every end of the program goes through the shutdown that closing its
// window goes through: ended by a signal (a `kill`, a terminal's Ctrl+C, a
// terminal gone) or by the loss of its display, right after a macro's Save,
// the macro is in the preferences for the next start and the serial port's
// lock file is gone. Every end ends it: a signal while a message stands,
// before the program's own event loop runs, closes the message and ends
// the program through the shutdown; a second signal ends a program whose
// first end is held, at once.

#include "ProgramOnX.h"
#include "app/App.h"
#include "config/ConfigFixture.h"
#include "config/ConfigSave.h"
#include "firmware/MCULoader.h"
#include "link/PortFault.h"
#include "mainwindow/LoadWindow.h"
#include "mainwindow/Window1.h"
#include "support/HexWriter.h"
#include "support/PrefsFile.h"
#include "support/ProgramKill.h"
#include "support/SimHarness.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using programonx::ProgramOnX;

struct EndCase {
    const char* name;
    int signal; // 0: the display goes instead
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// The lock files that name the device at `path`, in every folder serial
// programs lock in.
QStringList locksNaming(const QString& path)
{
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const QString& folder : devlink::SerialLockFolders())
        if (QFileInfo::exists(folder + "/LCK.." + name))
            found << folder + "/LCK.." + name;
    return found;
}

class ProgramEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, AMacroSavedIsKeptAndThePortsLockGoes)
{
    const EndCase& c = GetParam();
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    const QString port = amplifier.ptyPath();
    QProcessEnvironment also;
    also.insert("VLA2200_EXTRA_PORTS", port);
    // The serial port chosen and the Command Tester shown in an earlier run.
    ProgramOnX program(QStringLiteral("end-") + c.name, {{"PortName", port}, {"Tab", "4"}}, also);
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    ASSERT_TRUE(program.WaitFor("\ntab Command Tester\n")) << program.Said().toStdString();
    ASSERT_FALSE(locksNaming(port).isEmpty()) << "the program holds its port by a lock file while it runs";

    // Into "Edit Macros" by keys, the first macro typed, then Save.
    program.FocusAfter("Tab");
    ASSERT_TRUE(program.TabTo("EditMacrosButton")) << program.Said().toStdString();
    program.Forget();
    program.TypeWhereFocused("space");
    ASSERT_TRUE(program.WaitFor("shown macros::CommandMacroWin")) << program.Said().toStdString();
    // The editor opens on the first label, its text selected.
    ASSERT_TRUE(program.WaitFor("focus MacroField[0]")) << program.Said().toStdString();
    program.TypeText("Freq");
    ASSERT_TRUE(program.TabTo("MacroCommand[0]")) << program.Said().toStdString();
    program.TypeText("^fq;");
    ASSERT_TRUE(program.TabTo("PushButton1")) << program.Said().toStdString();
    program.Forget();
    program.TypeWhereFocused("space");
    ASSERT_TRUE(program.WaitFor("focus EditMacrosButton")) << "the editor did not close on Save: "
                                                            << program.Said().toStdString();

    if (c.signal)
        ASSERT_TRUE(testsupport::SignalProcess(program.Process().processId(), c.signal));
    else
        program.EndDisplay();
    // The bound only ends a hang.
    ASSERT_TRUE(program.Process().waitForFinished(60000)) << "the program did not end";
    program.Saw(QString());
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Said().toStdString();

    const QMap<QString, QString> prefs = testsupport::ReadPrefsFile(program.PrefsFile());
    EXPECT_EQ(prefs.value("Macro1Button").toStdString(), "Freq") << program.Said().toStdString();
    EXPECT_EQ(prefs.value("Macro1Command").toStdString(), "^fq;");
    EXPECT_EQ(prefs.value("PortName").toStdString(), port.toStdString());
    EXPECT_EQ(locksNaming(port).join(", ").toStdString(), "") << "a lock file stays behind for the port";
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, ProgramEnd,
                         ::testing::Values(EndCase{"Terminated", SIGTERM},
                                           EndCase{"Interrupted", SIGINT},
                                           EndCase{"HungUp", SIGHUP},
                                           EndCase{"DisplayLost", 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

std::string signalCaseName(const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; }

// The start-up's message that the saved serial port cannot be opened
// stands (shown before the program's own event loop runs): a signal closes
// it and ends the program through its shutdown, the preferences written.
class EndUnderAMessage : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndUnderAMessage, TheMessageClosesAndThePreferencesAreWritten)
{
    const SignalCase& c = GetParam();
    const QString missing = testsupport::TempRoot() + "/ttyNOWHERE-" + c.name;
    QProcessEnvironment also;
    also.insert("VLA2200_EXTRA_PORTS", missing);
    ProgramOnX program(QStringLiteral("message-") + c.name, {{"PortName", missing}}, also);
    ASSERT_TRUE(program.Error().isEmpty()) << program.Error().toStdString();
    ASSERT_TRUE(program.WaitFor("shown QMessageBox")) << program.Said().toStdString();
    ASSERT_TRUE(program.Shows("^VLA2200 Utility$")) << "the message is not on the screen";

    ASSERT_TRUE(testsupport::SignalProcess(program.Process().processId(), c.signal));
    // The bound only ends a hang: unanswered, the message held the program.
    ASSERT_TRUE(program.Process().waitForFinished(30000))
        << "the program runs on under its message: " << program.Said().toStdString();
    program.Saw(QString());
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Said().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Said().toStdString();
    // Written whole: the window's place and the macros besides the port.
    const QMap<QString, QString> prefs = testsupport::ReadPrefsFile(program.PrefsFile());
    EXPECT_EQ(prefs.value("PortName").toStdString(), missing.toStdString());
    EXPECT_TRUE(prefs.contains("winWIDTH")) << QStringList(prefs.keys()).join(' ').toStdString();
    EXPECT_EQ(prefs.value("Macro16Button").toStdString(), "Macro 16");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndUnderAMessage,
                         ::testing::Values(SignalCase{"Terminated", SIGTERM}, SignalCase{"HungUp", SIGHUP}),
                         signalCaseName);

// The signals a process has in the set `field` of its status ("SigCgt":
// caught by a handler; "ShdPnd": sent and not yet taken); nothing once it
// has gone.
bool InSignalSet(qint64 pid, const char* field, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(wanted))
            return (line.mid(wanted.size()).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1U;
    return false;
}

// A program whose first end is held ends at once on the second signal:
// its start-up reads its preferences from a named pipe nobody writes into,
// so no event loop of its own ever runs again to take the first.
class SecondSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SecondSignal, EndsAHeldProgramAtOnce)
{
    const SignalCase& c = GetParam();
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    const QString home = testsupport::TempRoot() + "/home-held-" + c.name;
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home + "/config"));
    const QString prefs = home + "/config/VLA2200UtilPrefs";
    ASSERT_EQ(::mkfifo(QFile::encodeName(prefs).constData(), 0600), 0);

    QProcess program;
    program.setProcessEnvironment(busdesk::ProgramEnvironment(home, x.Display(), "unix:path=" + home + "/no-bus"));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const qint64 pid = program.processId();
    const auto said = [&program] { return program.readAll().toStdString(); };
    // The first signal goes to the program's handler, not to the default
    // action; the bounds only end a hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return InSignalSet(pid, "SigCgt", c.signal); }, 60000)) << said();
    ASSERT_TRUE(testsupport::SignalProcess(pid, c.signal));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !InSignalSet(pid, "ShdPnd", c.signal); }, 20000));
    ASSERT_EQ(program.state(), QProcess::Running) << "the first signal was not the program's to take: " << said();

    ASSERT_TRUE(testsupport::SignalProcess(pid, c.signal));
    const bool ended = program.waitForFinished(30000);
    if (ended) // ended by its signal: what it held the port by stays
        testsupport::RemoveLockFiles([pid](qint64 named) { return named == pid; });
    else
        testsupport::KillProgram(program);
    ASSERT_TRUE(ended) << "a second signal did not end the held program: " << said();
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal,
                         ::testing::Values(SignalCase{"Terminated", SIGTERM}, SignalCase{"Interrupted", SIGINT}),
                         signalCaseName);

// Work that refuses the window's close while it runs: a configuration
// saved, a configuration restored, firmware loaded, each on the simulator.
enum class Work { Save, Restore, Load };

struct WorkCase {
    const char* name;
    Work work;
    int ends; // signals sent: 1, the program ends once the work has; 2: the second ends it at once
};

void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.name; }

// Said on the standard error, which is what the test that started this run
// reads of it.
void Say(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// How far the work is, from the simulator's log: the memory blocks read
// or written, the flash blocks taken.
int Done(Work work, testsupport::SimHarness& sim)
{
    const QByteArray log = sim.received();
    switch (work) {
    case Work::Save:
        return int(log.count("^er"));
    case Work::Restore:
        return int(log.count("^EW"));
    case Work::Load:
        return int(sim.sim().frames().size());
    }
    return 0;
}

// The program as its user starts it (App::Run, its preferences naming the
// simulator's pseudo-terminal), its prompts scripted: once it has found
// the amplifier, `c.work` is started from its button, and SIGTERM sent
// to the program soon after it began; with a second signal, it
// is sent as soon as the program has taken the first. What it finds is
// said on the standard error; the process's end is the verdict.
// Where a run started by test process `test` writes its id.
QString RunsIdFile(qint64 test)
{
    return QDir::temp().filePath(QStringLiteral("end-run-of-%1").arg(test));
}

void RunThroughAnEnd(const WorkCase& c)
{
    // The test that started this run takes away what a run ended by its
    // signal leaves behind: it learns the run's id here.
    if (QFile told(RunsIdFile(::getppid())); told.open(QIODevice::WriteOnly))
        told.write(QByteArray::number(::getpid()));
    ampsim::Options options;
    options.tcp = false;
    testsupport::SimHarness sim(options);
    sim.writeMemory(0, configtest::Pattern(1));
    // The folders of the test that started this run: GoogleTest tells a
    // death test's run of no test's start, so it has none of its own, and
    // its environment names the test's (HOME, XDG_CONFIG_HOME in it).
    const QString root = qEnvironmentVariable("HOME");
    const QString chosen = root + QStringLiteral("/configs/chosen.VLA2200Config");
    const QString firmware = root + QStringLiteral("/fw/");
    QDir().mkpath(root + QStringLiteral("/configs"));
    QDir().mkpath(firmware);
    // A restore of the first 256 blocks (the whole memory takes the
    // program a minute, as a save does), their first 16 bytes excepted,
    // which a restore never writes.
    QList<quint32> blocks;
    for (quint32 a = 0; a < 256 * SaveRestoreConfig::kBlockSize; a += SaveRestoreConfig::kBlockSize)
        blocks << a;
    const qsizetype end = blocks.size() * SaveRestoreConfig::kBlockSize;
    const QByteArray restored =
        configtest::Pattern(1).replace(0x10, end - 0x10, configtest::Pattern(2).mid(0x10, end - 0x10));
    const QByteArray image = [] {
        QByteArray bytes = testsupport::PatternImage(24 * 512);
        bytes.replace(16, 9, "VER=01.70");
        return bytes;
    }();
    int total = 0;
    switch (c.work) {
    case Work::Save:
        total = int(SaveRestoreConfig::kMemorySize / SaveRestoreConfig::kBlockSize);
        testsupport::Prompts().QueueFile(chosen);
        break;
    case Work::Restore:
        total = int(blocks.size());
        testsupport::WriteFile(chosen, configtest::Assemble(configtest::FileLines(restored, sim.state().serialNumber,
                                                                                   blocks)));
        testsupport::Prompts().QueueFile(chosen);
        break;
    case Work::Load: {
        total = int(image.size() / 512);
        testsupport::WriteFile(firmware + QStringLiteral("vla2200fw0170.hex"), testsupport::HexFile(image));
        ampsim::BootLoaderTiming quick;
        quick.handOverMs = 50;
        quick.restartMs = 50;
        quick.eraseMs = 20;
        sim.sim().setBootTiming(quick);
        MCULoader::m_timing.handOverPauseMs = 250;
        MCULoader::m_timing.resetPauseMs = 250;
        // The load window stands until its load has ended and the end
        // closes it.
        testsupport::Prompts().QueueModalAction([](QDialog& dialog) {
            QPointer<QDialog> window(&dialog);
            static_cast<void>(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 120000));
        });
        break;
    }
    }
    {
        QFile prefs(root + QStringLiteral("/config/VLA2200UtilPrefs"));
        if (!prefs.open(QIODevice::WriteOnly))
            return Say(QStringLiteral("no preferences file"));
        prefs.write("PortName\n" + sim.ptyPath().toUtf8() + "\nTab\n3\nFolderPath\n" + firmware.toUtf8() +
                    "\nConfigFolderPath\n" + QFileInfo(chosen).absolutePath().toUtf8() + "\n");
    }
    qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toUtf8());

    const auto button = [&c](Window1& window) {
        return c.work == Work::Save ? window.SaveConfig()
                                    : c.work == Work::Restore ? window.RestoreConfig() : window.SendVLA2200Button();
    };
    // Soon after the work's start, and before its end.
    const int signalAt = std::min(total / 4, 64);
    bool started = false;
    int signalled = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        Window1* window = Window1::Instance();
        if (!started && window && window->isVisible() && Globals::IsMain() && button(*window)->isEnabled()) {
            started = true;
            QTimer::singleShot(0, button(*window), &QPushButton::click);
        }
        if (started && signalled == 0 && Done(c.work, sim) >= signalAt) {
            signalled = 1;
            Say(QStringLiteral("signal sent at %1 blocks").arg(Done(c.work, sim)));
            ::kill(::getpid(), SIGTERM);
        }
        // The first taken (every prompt ended), the second.
        if (signalled == 1 && c.ends == 2 && testsupport::Prompts().Ended()) {
            signalled = 2;
            Say(QStringLiteral("second signal sent at %1 blocks").arg(Done(c.work, sim)));
            ::kill(::getpid(), SIGTERM);
        }
    });
    driver.start(10);
    const int code = app::App::Run(QStringLiteral(VLA_BUILD_TREE));
    driver.stop();
    Say(QStringLiteral("the program ended with %1").arg(code));

    bool whole = false;
    switch (c.work) {
    case Work::Save: {
        QFile saved(chosen);
        const QList<QByteArray> lines =
            saved.open(QIODevice::ReadOnly) ? saved.readAll().split('\n') : QList<QByteArray>();
        QSet<QByteArray> written;
        for (const QByteArray& line : lines)
            written.insert(line.trimmed());
        const QByteArray memory = sim.memory();
        whole = lines.size() > 1 && lines[lines.size() - 2].startsWith("CRC32 = 0x");
        for (quint32 a = 0; whole && a < SaveRestoreConfig::kMemorySize; a += SaveRestoreConfig::kBlockSize) {
            const QByteArray block = memory.mid(a, SaveRestoreConfig::kBlockSize).toHex().toUpper();
            whole = written.contains(SaveRestoreConfig::MemLine(a, QString::fromLatin1(block)).toLatin1());
        }
        break;
    }
    case Work::Restore:
        whole = sim.memory() == restored;
        break;
    case Work::Load:
        whole = sim.sim().flash().left(image.size()) == image && sim.state().version == "01.70";
        break;
    }
    Say(whole ? QStringLiteral("the work whole") : QStringLiteral("the work NOT whole"));
    const QMap<QString, QString> prefs = testsupport::ReadPrefsFile(root + QStringLiteral("/config/VLA2200UtilPrefs"));
    Say(prefs.value(QStringLiteral("PortName")) == sim.ptyPath() && prefs.contains(QStringLiteral("winWIDTH"))
            ? QStringLiteral("the preferences written")
            : QStringLiteral("the preferences NOT written"));
    ::_exit(code);
}

class SignalDuringWork : public ::testing::TestWithParam<WorkCase> {};

// A signal while the window's close is refused for work that must stay
// whole ends the program once the work has ended, through its shutdown (the
// preferences written); a second signal meanwhile ends it at once, by the
// signal's own action. The program runs in a process of its own: this
// test program started again, as GoogleTest's death tests start it.
TEST_P(SignalDuringWork, EndsTheProgramAfterTheWorkOrAtOnceOnASecond)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const WorkCase& c = GetParam();
    if (c.ends == 1)
        EXPECT_EXIT(RunThroughAnEnd(c), ::testing::ExitedWithCode(0),
                    "signal sent at [0-9]+ blocks.*the program ended with 0\nthe work whole\nthe preferences written");
    else
        EXPECT_EXIT(RunThroughAnEnd(c), ::testing::KilledBySignal(SIGTERM), "second signal sent at [0-9]+ blocks");
    // Ended by a signal, the run leaves the lock files it held the
    // simulator's port by.
    QFile told(RunsIdFile(::getpid()));
    const qint64 run = told.open(QIODevice::ReadOnly) ? told.readAll().toLongLong() : 0;
    told.remove();
    testsupport::RemoveLockFiles([run](qint64 named) { return run > 0 && named == run; });
}

INSTANTIATE_TEST_SUITE_P(Work, SignalDuringWork,
                         ::testing::Values(WorkCase{"Save", Work::Save, 1}, WorkCase{"SaveTwice", Work::Save, 2},
                                           WorkCase{"Restore", Work::Restore, 1},
                                           WorkCase{"RestoreTwice", Work::Restore, 2},
                                           WorkCase{"Load", Work::Load, 1}, WorkCase{"LoadTwice", Work::Load, 2}),
                         [](const ::testing::TestParamInfo<WorkCase>& info) { return std::string(info.param.name); });

} // namespace
