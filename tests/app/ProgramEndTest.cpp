// Every end of the program goes through the shutdown that closing its
// window goes through: ended by a signal (a `kill`, a terminal's Ctrl+C, a
// terminal gone) or by the loss of its display, right after a macro's Save,
// the macro is in the preferences for the next start and the serial port's
// lock file is gone.

#include "ProgramOnX.h"
#include "link/PortFault.h"
#include "support/PrefsFile.h"
#include "support/SimHarness.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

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

} // namespace
