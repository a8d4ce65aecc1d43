#pragma once
// What the firmware tests share: a stand-in for the main window that
// records the status log and owns the transport, and a fresh loader and
// firmware folder for every test.

#include "firmware/LocalFirmware.h"
#include "firmware/MCULoader.h"
#include "link/FakeHost.h"
#include "link/Globals.h"
#include "link/RadioState.h"
#include "support/HexWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace fwtest {

// The link tests' stand-in for the main window, with the Firmware tab's
// available-version label.
class FakeHost : public linktest::FakeHost {
public:
    QString AvailableVersionText() const override { return available; }

    // The activity log's lines without their time stamps and line ends.
    QStringList Lines() const
    {
        QStringList out;
        for (const QString& line : activity)
            out << line.mid(9).chopped(1);
        return out;
    }

    QString available;
};

class FirmwareTest : public testing::Test {
protected:
    void SetUp() override
    {
        Globals::Reset();
        RadioState::Reset();
        MCULoader::Reset();
        host = std::make_unique<FakeHost>();
        devlink::SetHost(host.get());
        folder = testsupport::TempRoot() + QStringLiteral("/fw/");
        QDir().mkpath(folder);
        Globals::m_FolderPath = folder;
    }
    void TearDown() override
    {
        for (bool path : {false, true}) {
            Globals::m_Networked = path;
            host->io.Close();
        }
        devlink::SetHost(nullptr);
        host.reset();
        MCULoader::Reset();
        Globals::Reset();
    }

    // Writes `bytes` as the firmware file `name` and returns its path.
    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + name;
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }

    std::unique_ptr<FakeHost> host;
    QString folder;
};

} // namespace fwtest
