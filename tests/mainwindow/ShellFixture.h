#pragma once
// A start-up of the real main window in the test's own preferences and
// data folders: write a preferences file, open the window (its start-up
// sequence), close it (its shutdown) and read back what it wrote.

#include "firmware/LocalFirmware.h"
#include "help/CorvaneEngine.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/RadioState.h"
#include "link/TavoEasyPrefs.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/PrefsFile.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>

namespace shelltest {

inline QString PrefsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("VLA2200UtilPrefs"));
}

// The file as key -> value.
inline QMap<QString, QString> ReadPrefs()
{
    return testsupport::ReadPrefsFile(PrefsPath());
}

inline void WritePrefs(const QList<QPair<QString, QString>>& entries)
{
    QDir().mkpath(QFileInfo(PrefsPath()).path());
    QFile file(PrefsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const auto& [key, value] : entries)
        file.write(key.toUtf8() + '\n' + value.toUtf8() + '\n');
}

class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Globals::Reset();
        RadioState::Reset();
        TavoEasyPrefs::Reset();
        VersionedFilename::m_mstrPath.clear();
        qunsetenv("VLA2200_EXTRA_PORTS");
    }
    void TearDown() override
    {
        if (window) {
            window->mStartup = true; // no preferences written by the teardown
            Globals::m_Networked = false;
            window->DataIO1()->Close();
            Globals::m_Networked = true;
            window->DataIO1()->Close();
            window.reset();
        }
        for (CorvaneViewer* viewer : CorvaneGlobals::OpenViewers())
            delete viewer;
        CorvaneGlobals::Corvane.reset();
        qunsetenv("VLA2200_EXTRA_PORTS");
        Globals::Reset();
        TavoEasyPrefs::Reset();
    }

    // Builds the window and runs its start-up.
    Window1& Start()
    {
        window = std::make_unique<Window1>();
        EXPECT_TRUE(window->IsBuilt()) << window->BuildError().toStdString();
        window->Open();
        return *window;
    }

    QString Log() const { return window->StatusField()->toPlainText(); }

    std::unique_ptr<Window1> window;
};

} // namespace shelltest
