#pragma once
// Pointing the program's transport at the simulator, for the tests of
// every area that talk to it. Header-only: the test programs that include
// it link the device link already.

#include "link/DataIO.h"
#include "link/Globals.h"
#include "platform/Events.h"
#include "support/SimHarness.h"

#include <QElapsedTimer>
#include <QStringLiteral>

namespace testsupport {

// Route `io` to the simulator, over its TCP server on 127.0.0.1 or its
// pseudo-terminal, and open it. `baudCode` is the serial speed code to
// apply (-1 keeps the transport's).
inline bool AttachTransport(DataIO& io, const SimHarness& sim, bool tcp, int baudCode = -1)
{
    if (!sim.isRunning())
        return false;
    Globals::m_Networked = tcp;
    if (tcp) {
        Globals::m_IP = QStringLiteral("127.0.0.1");
        Globals::m_PortNum = sim.tcpPort();
    } else {
        io.SerialPort = {sim.ptyPath(), sim.ptyPath()};
        if (baudCode >= 0)
            io.Baud = baudCode;
    }
    if (io.Open() || tcp)
        return true;
    // Tests run in parallel processes, each with simulators of its own. A
    // pseudo-terminal's number is handed out again as soon as its last
    // handle closes, and the serial port's lock file (LCK..pts_N) goes only
    // a moment after that handle: a test process preempted in between
    // still holds the lock on what is now this simulator's terminal. That
    // lock is gone once the other process runs on, so the open is tried
    // again until then; on a loaded machine that can take seconds, and the
    // bound only ends a hang.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        platform::DoEvents(20);
        if (io.Open())
            return true;
    }
    return false;
}

// The simulator's faults with what `set` switches on:
//     FaultsWith([](auto& f) { f.wrongChecksum = true; })
template <class Set>
ampsim::Faults FaultsWith(Set set)
{
    ampsim::Faults faults;
    set(faults);
    return faults;
}

// Close both of the transport's paths, whichever is in use.
inline void CloseBothPaths(DataIO& io)
{
    const bool networked = Globals::m_Networked;
    for (bool path : {false, true}) {
        Globals::m_Networked = path;
        io.Close();
    }
    Globals::m_Networked = networked;
}

} // namespace testsupport
