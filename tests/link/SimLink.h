#pragma once
// The link against the amplifier simulator, over its pseudo-terminal or
// its loopback TCP server.

#include "FakeHost.h"

#include "support/SimHarness.h"

namespace linktest {

using ampsim::Channel;

inline const char* ChannelName(Channel c)
{
    return c == Channel::Pty ? "Serial" : "Tcp";
}

class SimLinkTest : public LinkTest {
protected:
    // Point the transport at the simulator and open it.
    bool attach(testsupport::SimHarness& sim, Channel channel)
    {
        if (!sim.isRunning())
            return false;
        if (channel == Channel::Tcp) {
            Globals::m_Networked = true;
            Globals::m_IP = QStringLiteral("127.0.0.1");
            Globals::m_PortNum = sim.tcpPort();
        } else {
            Globals::m_Networked = false;
            host->io.SerialPort = {sim.ptyPath(), sim.ptyPath()};
        }
        return host->io.Open();
    }

    // The speeds at which the simulator received each read on the pty.
    static QList<int> speedsSeen(const testsupport::SimHarness& sim)
    {
        QList<int> speeds;
        for (const ampsim::ReceivedRecord& r : sim.receivedRecords())
            if (r.channel == Channel::Pty && (speeds.isEmpty() || speeds.last() != r.speed))
                speeds.append(r.speed);
        return speeds;
    }
};

class OverEachLink : public SimLinkTest, public testing::WithParamInterface<Channel> {};

} // namespace linktest
