// Every end of the program goes through the shutdown that closing its
// window goes through: ended by a signal (a `kill`, a terminal's Ctrl+C, a
// terminal gone) or by the loss of its display, right after a macro's Save,
// the macro is in the preferences for the next start and the serial port's
// lock file is gone. Every end ends it: a signal while a message stands,
// before the program's own event loop runs, closes the message and ends
// the program through the shutdown; a second signal ends a program whose
// first end is held, at once.

#include "ProgramOnX.h"
#include "link/PortFault.h"
#include "support/PrefsFile.h"
#include "support/SimHarness.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/stat.h>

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
    if (!ended) {
        testsupport::SignalProcess(pid, SIGKILL);
        program.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "a second signal did not end the held program: " << said();
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal,
                         ::testing::Values(SignalCase{"Terminated", SIGTERM}, SignalCase{"Interrupted", SIGINT}),
                         signalCaseName);

} // namespace
