#pragma once
// The poll against the simulator: a serial port, a socket and the
// transport as the main window owns them, with its receive handlers bound
// the way the main window binds them.

#include "PanelFixture.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "operate/PollCycle.h"
#include "platform/Events.h"
#include "support/SimHarness.h"
#include "support/SimLink.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace optest {

enum class Path { Tcp, Pty };

inline const char* PathName(Path p) { return p == Path::Tcp ? "Tcp" : "Pty"; }

// The path by name in a test's listing (ctest -N), not as bytes.
inline void PrintTo(Path p, std::ostream* os) { *os << PathName(p); }

class PollRig {
public:
    explicit PollRig(const ampsim::Options& options = {})
        : sim(options), io(&serial, &socket), poll(&io)
    {
        Globals::Reset();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_TabPanel = Operate::PollCycle::kOperateTab;
        Globals::m_AdvancedMode = true;
        QObject::connect(&serial, &QSerialPort::readyRead, [this] { poll.DataAvailable(serial); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { poll.DataAvailable(socket); });
        poll.SetPanel(panel.panel);
    }
    ~PollRig()
    {
        poll.Stop();
        testsupport::CloseBothPaths(io);
        Globals::Reset();
    }

    bool Open(Path path)
    {
        return testsupport::AttachTransport(io, sim, path == Path::Tcp, 12); // 38400 bit/s
    }

    // The simulator's reads, one per write the poll made.
    QList<QByteArray> Reads() const
    {
        QList<QByteArray> reads;
        for (const auto& r : sim.receivedRecords())
            reads << r.bytes;
        return reads;
    }

    // Runs the event loop until the simulator has read `count` writes.
    bool WaitForReads(int count, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (sim.receivedRecords().size() < count) {
            if (t.elapsed() > timeoutMs)
                return false;
            platform::DoEvents(5);
        }
        return true;
    }

    // Everything written so far, as the simulator read it: a marker goes
    // out after it on the same connection, and once the simulator has read
    // the marker it has read all that came before, on any machine however
    // busy. The markers are left out.
    QByteArray SettledLog()
    {
        static const QByteArray kMarker = "^zz;";
        const qsizetype markers = sim.received().count(kMarker);
        io.Write(QString::fromLatin1(kMarker));
        for (int pass = 0; pass < 6000 && sim.received().count(kMarker) == markers; ++pass)
            platform::DoEvents(5);
        return sim.received().replace(kMarker, QByteArray());
    }

    testsupport::SimHarness sim;
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io;
    Operate::PollCycle poll;
    PanelFixture panel;
};

} // namespace optest
