#pragma once
// What the configuration save and restore benchmarks share: a link to the
// simulator (paced on its pseudo-terminal at the speed asked for) or to a
// real amplifier named on the command line, identified as at start-up,
// with scripted prompts so that no dialog ever waits for a person.

#include "link/FakeHost.h"

#include "ampsim/AmpState.h"
#include "link/Protocol.h"
#include "platform/Events.h"
#include "platform/Prompts.h"
#include "support/SimHarness.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace configbench {

struct Target {
    QString port;     // --port PATH
    QString tcpHost;  // --tcp HOST:PORT
    int tcpPort = 0;
    QString file;     // --out FILE or --in FILE
    bool yes = false; // --yes
    bool external() const { return !port.isEmpty() || !tcpHost.isEmpty(); }
};

inline Target ParseArguments(const QStringList& args, const char* fileOption)
{
    Target t;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--port")) {
            t.port = next;
            ++i;
        } else if (a == QLatin1String("--tcp")) {
            t.tcpHost = next.section(QLatin1Char(':'), 0, -2);
            t.tcpPort = next.section(QLatin1Char(':'), -1).toInt();
            ++i;
        } else if (a == QLatin1String(fileOption)) {
            t.file = next;
            ++i;
        } else if (a == QLatin1String("--yes")) {
            t.yes = true;
        }
    }
    return t;
}

// The link stand-in of the main window, with prompts scripted for the run.
class Rig {
public:
    Rig()
    {
        devlink::SetHost(&host);
        auto scripted = std::make_unique<platform::ScriptedPrompts>();
        prompts = scripted.get();
        platform::SetPrompts(std::move(scripted));
        mainWindow.setGeometry(100, 100, 640, 480);
    }
    ~Rig()
    {
        for (bool networked : {false, true}) {
            Globals::m_Networked = networked;
            host.io.Close();
        }
        devlink::SetHost(nullptr);
    }

    // Opens the simulator's pseudo-terminal at `speed` and identifies it.
    bool OpenSimulator(testsupport::SimHarness& sim, int speed)
    {
        Globals::m_Networked = false;
        host.io.SerialPort = {sim.ptyPath(), sim.ptyPath()};
        host.io.Baud = devlink::BaudCodeForRate(speed);
        return host.io.Open() && RadioState::Refresh(2) && Globals::IsMain();
    }

    // Opens the target of the command line and identifies it.
    bool OpenTarget(const Target& t)
    {
        Globals::m_Networked = !t.tcpHost.isEmpty();
        if (Globals::m_Networked) {
            Globals::m_IP = t.tcpHost;
            Globals::m_PortNum = t.tcpPort;
        } else {
            host.io.SerialPort = {t.port, t.port};
        }
        return host.io.Open() && RadioState::Refresh(2) && Globals::IsMain();
    }

    // Whether the link in use has closed: the other end or a failure closed it.
    bool LinkLost() { return !host.io.LinkOpen() || host.io.ClosedNotByUs(); }

    // Opens the lost link again as a user would (TCP: connects again;
    // serial: opens the port again) and identifies the amplifier, a try
    // every half second for at most kReopenTries tries.
    static constexpr int kReopenTries = 20;
    bool Reopen()
    {
        for (int i = 0; i < kReopenTries; ++i) {
            host.io.Close();
            if (host.io.Open() && RadioState::Refresh(2) && Globals::IsMain())
                return true;
            platform::DoEvents(500);
        }
        return false;
    }

    QString LastStatus() const { return host.activity.isEmpty() ? QString() : host.activity.last().mid(9).trimmed(); }

    linktest::FakeHost host;
    platform::ScriptedPrompts* prompts = nullptr;
    QWidget mainWindow;
};

// Prints a run's time, the wire time of its characters and their ratio.
inline void ReportTimes(const char* label, double seconds, double wireSeconds)
{
    std::printf("%s_seconds %.3f s\n", label, seconds);
    std::printf("%s_wire_seconds %.3f s\n", label, wireSeconds);
    std::printf("%s_ratio %.2f x\n", label, seconds / wireSeconds);
}

} // namespace configbench
