#pragma once
// The link against the amplifier simulator, over its pseudo-terminal or
// its loopback TCP server.

#include "FakeHost.h"

#include "support/SimHarness.h"
#include "support/SimLink.h"

namespace linktest {

using ampsim::Channel;
using ampsim::ChannelName;

class SimLinkTest : public LinkTest {
protected:
    // Point the transport at the simulator and open it.
    bool attach(testsupport::SimHarness& sim, Channel channel)
    {
        return testsupport::AttachTransport(host->io, sim, channel == Channel::Tcp);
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
