/*
 * Keeps each test away from the user's settings and from real dialogs. At each test's start a new
 * temporary folder becomes HOME and the parent of the XDG folders, and new scripted prompts are
 * installed; at its end the folder is deleted. Programs without the test runner set the same
 * things through UseTempRoot and UseHomeIn.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace testsupport {
namespace {

platform::ScriptedPrompts* g_prompts = nullptr;
QString g_root;

void installPrompts()
{
    auto scripted = std::make_unique<platform::ScriptedPrompts>();
    // Taken before the move empties `scripted`; Prompts() reaches the object through this plain
    // pointer, which owns nothing.
    g_prompts = scripted.get();
    platform::SetPrompts(std::move(scripted));
}

} // namespace

void GlobalEnvironment::SetUp()
{
    installPrompts();
}

void PerTestFolders::OnTestStart(const testing::TestInfo&)
{
    // The desktop's own settings the test was started with: a platform
    // theme's (qt6ct's) go along into the test's folder, where the theme
    // then reads and watches them.
    static const QString desktopConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    m_dir = std::make_unique<QTemporaryDir>();
    g_root = m_dir->path();
    const QString config = g_root + QStringLiteral("/config");
    const QString data = g_root + QStringLiteral("/data");
    QDir().mkpath(config);
    QDir().mkpath(data);
    if (const QString theme = desktopConfig + QStringLiteral("/qt6ct/qt6ct.conf");
        !desktopConfig.isEmpty() && QFile::exists(theme) && QDir().mkpath(config + QStringLiteral("/qt6ct")))
        QFile::copy(theme, config + QStringLiteral("/qt6ct/qt6ct.conf"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("HOME", g_root.toLocal8Bit());
    installPrompts();
}

void PerTestFolders::OnTestEnd(const testing::TestInfo&)
{
    m_dir.reset();
    g_root.clear();
}

platform::ScriptedPrompts& Prompts()
{
    // Valid only once installPrompts() has run, as the pointer starts out null.
    return *g_prompts;
}

QString TempRoot()
{
    return g_root;
}

void UseTempRoot(const QString& root)
{
    g_root = root;
}

QString OutputFolder()
{
    QString out = qEnvironmentVariable("VLA_TEST_OUTPUT");
    if (out.isEmpty())
        out = QStringLiteral(VLA_TEST_OUTPUT_DEFAULT);
    QDir().mkpath(out);
    return out;
}

void UseHomeIn(const QString& home)
{
    // TempRoot() is not changed here; that takes UseTempRoot().
    for (const char* name : {"config", "data"})
        QDir().mkpath(home + "/" + name);
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("HOME", home.toLocal8Bit());
}

} // namespace testsupport
