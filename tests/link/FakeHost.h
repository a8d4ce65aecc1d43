#pragma once
// A stand-in for the main window: records what the link asks of it and
// owns the serial port, the socket and the transport the way the main
// window does.

#include "link/DataIO.h"
#include "link/GetTimeThread.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/RadioState.h"
#include "link/TavoEasyPrefs.h"

#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace linktest {

class FakeHost : public devlink::LinkHost {
public:
    FakeHost() : io(&serial, &socket) {}

    DataIO* Transport() override { return &io; }
    void AppendActivityLog(const QString& line) override { activity << line; }
    void AppendLoadWindowLog(const QString& line) override { loadLog << line; }
    void MyMsgBox(const QString& message) override { messages << message; }
    void ClearPollBuffer() override { pollBuffer.clear(); }
    void SetTitle(const QString& t) override { title = t; }
    void SetInstalledVersionText(const QString& text) override { installed = text; }
    void RefreshFirmwareSend() override { sendEnabled = devlink::CanTakeFirmware(); }
    void ForgetReadings() override { ++readingsForgotten; }
    void UIElementsEnable(bool enabled) override { uiEnabled = enabled; }
    void LinkLost() override { ++linkLost; }
    void LinkBack() override { ++linkBack; }
    bool IsStartingUp() const override { return startingUp; }
    QString ShortVersion() const override { return QStringLiteral("1.0.0"); }

    QSerialPort serial;
    QTcpSocket socket;
    DataIO io;

    QStringList activity;
    QStringList loadLog;
    QStringList messages;
    QString pollBuffer;
    QString title = QStringLiteral("(unchanged)");
    QString installed = QStringLiteral("(unchanged)");
    int sendEnabled = -1; // -1: never set
    int uiEnabled = -1;
    int readingsForgotten = 0;
    int linkLost = 0;
    int linkBack = 0;
    bool startingUp = false;
};

// Every link test starts from the program's start values and a fresh host.
class LinkTest : public testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { release(); }

    // Start values everywhere and a new host; for tests that run a table
    // of cases, each against its own simulator.
    void fresh()
    {
        release();
        Globals::Reset();
        RadioState::Reset();
        TavoEasyPrefs::Reset();
        host = std::make_unique<FakeHost>();
        devlink::SetHost(host.get());
    }
    void release()
    {
        if (!host)
            return;
        Globals::m_Networked = false;
        host->io.Close();
        Globals::m_Networked = true;
        host->io.Close();
        devlink::SetHost(nullptr);
        host.reset();
        Globals::Reset();
    }

    std::unique_ptr<FakeHost> host;
};

} // namespace linktest
