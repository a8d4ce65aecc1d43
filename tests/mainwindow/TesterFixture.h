#pragma once
// The main window on its Command Tester tab, its transport open to the
// amplifier simulator over the pseudo-terminal or loopback TCP, with main
// firmware answering.

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/RadioState.h"
#include "link/TavoEasyPrefs.h"
#include "mainwindow/Window1.h"
#include "operate/ReceiveEvents.h"
#include "support/Identify.h"
#include "support/SimHarness.h"
#include "support/SimLink.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

namespace testertab {

using ampsim::Channel;

inline const QColor kGreen(0, 136, 0);
inline const QColor kBlack(0, 0, 0);

using ampsim::ChannelName;

// The visible characters of `doc` whose colour is `colour`, in order.
inline QString TextIn(const QTextDocument& doc, const QColor& colour)
{
    QString out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().foreground().color() == colour)
                out += it.fragment().text();
    return out;
}

// The simulator's pseudo-terminal, serial only, under a name of its own
// (a link), as the system names an adapter: the name stays when the
// adapter is unplugged and plugged in again.
inline ampsim::Options LinkedPty(const QString& link)
{
    ampsim::Options o;
    o.tcp = false;
    o.ptyLink = link;
    return o;
}

// The window's serial port switched to that name, opened, and the
// amplifier identified on it.
inline bool IdentifyOnPortName(Window1& w, const QString& link)
{
    DataIO& io = *w.DataIO1();
    io.Close();
    io.SerialPort = {link, link};
    return io.Open() && testsupport::CheckVersion();
}

class TesterTab : public testing::Test {
protected:
    void SetUp() override
    {
        Globals::Reset();
        RadioState::Reset();
        TavoEasyPrefs::Reset();
    }
    void TearDown() override
    {
        if (w) {
            testsupport::CloseBothPaths(*w->DataIO1());
            w.reset();
        }
        Globals::Reset();
        RadioState::Reset();
    }

    // The window, shown and active, on the Command Tester tab with its
    // transport open to `sim` over `channel`.
    Window1& Open(testsupport::SimHarness& sim, Channel channel, int tab = 4)
    {
        w = std::make_unique<Window1>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        EXPECT_TRUE(testsupport::AttachTransport(*w->DataIO1(), sim, channel == Channel::Tcp));
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        w->TabPanel1()->SetValue(tab);
        Globals::m_TabPanel = tab;
        StandInForReceiveEvents();
        return *w;
    }

    // Until the window's own receive events are bound, a stand-in shows
    // replies in the terminal on the Command Tester tab the way they will.
    void StandInForReceiveEvents()
    {
        const QStringList bound = w->Builder().BoundHandlers();
        if (bound.contains(QStringLiteral("Serial1_DataAvailable"))
            || bound.contains(QStringLiteral("NetworkSocket_DataAvailable")))
            return;
        Window1* window = w.get();
        const auto show = [window] {
            if (window->TabPanel1()->Value() == 4)
                Operate::AppendTesterReply(*window->TesterTermField()->document(), window->DataIO1()->ReadAllBytes());
        };
        QObject::connect(w->Serial1(), &QSerialPort::readyRead, window, show);
        QObject::connect(w->NetworkSocket(), &QTcpSocket::readyRead, window, show);
    }

    // Runs the event loop until the terminal's text ends with `tail`.
    bool WaitForTerminalEnding(const QString& tail, int timeoutMs = 2000)
    {
        return QTest::qWaitFor([&] { return w->TesterTermField()->toPlainText().endsWith(tail); }, timeoutMs);
    }

    std::unique_ptr<Window1> w;
};

class OverEachLink : public TesterTab, public testing::WithParamInterface<Channel> {};

} // namespace testertab
