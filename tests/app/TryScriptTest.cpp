// The script that tries the program with the simulator: every folder the
// program makes stays in the script's temporary place.

#include "support/ProcessSignal.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// The data folder the program made under `root`, if any.
QString vantorelUnder(const QString& root)
{
    QDirIterator it(root, {QStringLiteral("Vantorel")}, QDir::Dirs | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

TEST(TryScript, KeepsTheProgramsFoldersInItsTemporaryPlace)
{
    const QString source = QStringLiteral(VLA_SOURCE_ROOT);
    if (!QFileInfo(source + "/build/vla2200-utility").isExecutable()
        || !QFileInfo(source + "/build/tools/ampsim/vla2200-sim").isExecutable())
        GTEST_SKIP() << "the script runs the program from the source tree's build folder";

    const QString home = testsupport::TempRoot() + "/home";
    const QString temporary = testsupport::TempRoot() + "/tmp";
    QDir().mkpath(home);
    QDir().mkpath(temporary);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "VLA2200_EXTRA_PORTS"})
        env.remove(QString::fromLatin1(name));
    env.insert("HOME", home);
    env.insert("TMPDIR", temporary);
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess script;
    script.setProcessEnvironment(env);
    script.setWorkingDirectory(source);
    // A process group of its own: the simulator and the program go with it.
    script.setChildProcessModifier([] { ::setsid(); });
    script.start("bash", {source + "/scripts/try-with-simulator.sh"});
    ASSERT_TRUE(script.waitForStarted());
    const bool made = QTest::qWaitFor(
        [&] { return !vantorelUnder(temporary).isEmpty() || !vantorelUnder(home).isEmpty(); }, 60000);
    testsupport::SignalProcess(script.processId(), SIGKILL, /*group=*/true);
    script.waitForFinished(10000);

    ASSERT_TRUE(made) << script.readAllStandardError().toStdString();
    EXPECT_EQ(vantorelUnder(home), QString()) << "nothing in the user's own folders";
    EXPECT_FALSE(vantorelUnder(temporary).isEmpty());
}
