#pragma once
// The real main window linked to the amplifier simulator over its serial
// port (a pseudo-terminal) or its socket, for the Operate tab's tests.

#include "link/DataIO.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/SimHarness.h"
#include "support/SimLink.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace optabtest {

enum class Path { Pty, Tcp };

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        platform::DoEvents(5);
    }
    return true;
}

inline QByteArray Batch(int number)
{
    return QByteArray(Operate::kPollBatches[std::size_t(number - 1)]);
}

class OperateRig {
public:
    explicit OperateRig(const ampsim::Options& options = {}) : sim(options)
    {
        Globals::Reset();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_AdvancedMode = true;
        w.show();
    }
    ~OperateRig()
    {
        w.Poll().Stop();
        if (DataIO* io = w.DataIO1())
            testsupport::CloseBothPaths(*io);
        Globals::Reset();
    }

    bool Open(Path path)
    {
        DataIO* io = w.DataIO1();
        return io && testsupport::AttachTransport(*io, sim, path == Path::Tcp, 12); // 38400 bit/s
    }

    // Enters the Operate tab and waits for a full sweep and the repaint
    // that follows it, so the panel shows the simulator's state.
    bool EnterOperateAndSweep()
    {
        w.TabPanel1()->SetValue(2);
        const bool swept = WaitFor([this] { return sim.receivedRecords().size() >= 8; }, 6000);
        platform::DoEvents(120);
        return swept;
    }

    // Stops the poll, lets its last replies in, and empties the log.
    void QuietLink()
    {
        w.Poll().Stop();
        platform::DoEvents(150);
        sim.clearLog();
    }

    testsupport::SimHarness sim;
    Window1 w;
};

} // namespace optabtest
