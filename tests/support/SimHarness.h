#pragma once
// The amplifier simulator for tests.
//
// SimHarness runs it in-process on its own thread, so that the program's
// waiting loops on the test thread never starve it:
//
//     testsupport::SimHarness sim;                 // 38400 bit/s, pty and TCP
//     port.setPortName(sim.ptyPath());             // or connect to 127.0.0.1:sim.tcpPort()
//     ...
//     EXPECT_EQ(sim.received(), "^an;^ds;");
//
// Every call is thread-safe; the simulator stops in the destructor.
// SimProcess runs the vla2200-sim program as a child instead.

#include "ampsim/Simulator.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <ostream>

namespace ampsim {

// The simulator's link by name: in a test's name and its listing (ctest -N),
// where GoogleTest would otherwise show the value's bytes.
inline const char* ChannelName(Channel c)
{
    return c == Channel::Pty ? "Serial" : "Tcp";
}

inline void PrintTo(Channel c, std::ostream* os) { *os << ChannelName(c); }

} // namespace ampsim

namespace testsupport {

class SimHarness {
public:
    explicit SimHarness(const ampsim::Options& options = {});
    ~SimHarness();
    SimHarness(const SimHarness&) = delete;
    SimHarness& operator=(const SimHarness&) = delete;

    bool isRunning() const { return m_running; }
    QString error() const;
    QString ptyPath() const;
    quint16 tcpPort() const;

    // The whole control API (thread-safe), for what the shorthands below lack.
    ampsim::Simulator& sim() { return *m_sim; }

    // Received-bytes log: all bytes in order, or the reads with their time
    // stamps, speeds and channels.
    QByteArray received() const { return m_sim->received(); }
    QByteArray received(ampsim::Channel channel) const { return m_sim->received(channel); }
    QList<ampsim::ReceivedRecord> receivedRecords() const { return m_sim->receivedRecords(); }
    void clearLog() { m_sim->clearLog(); }
    // Runs the caller's event loop until the log holds `bytes` or the time is up.
    bool waitForReceived(const QByteArray& bytes, int timeoutMs = 2000) const;

    void inject(const QByteArray& bytes, ampsim::Channel channel = ampsim::Channel::Pty)
    {
        m_sim->inject(bytes, channel);
    }
    void dropConnection() { m_sim->dropConnection(); }

    ampsim::AmpState state() const { return m_sim->state(); }
    void setState(const ampsim::AmpState& state) { m_sim->setState(state); }
    void updateState(const std::function<void(ampsim::AmpState&)>& change) { m_sim->updateState(change); }
    ampsim::Faults faults() const { return m_sim->faults(); }
    void setFaults(const ampsim::Faults& faults) { m_sim->setFaults(faults); }
    void setSpeed(int bitsPerSecond) { m_sim->setSpeed(bitsPerSecond); }
    void setMode(ampsim::FirmwareMode mode) { m_sim->setMode(mode); }
    void setPacing(bool on) { m_sim->setPacing(on); }
    void setLatencyMs(int ms) { m_sim->setLatencyMs(ms); }

    QByteArray memory() const { return m_sim->memory(); }
    void writeMemory(quint32 address, const QByteArray& bytes) { m_sim->writeMemory(address, bytes); }
    void setFaultIndex(int slot) { m_sim->setFaultIndex(slot); }
    void setFaultEntry(int slot, const QByteArray& entry) { m_sim->setFaultEntry(slot, entry); }

private:
    QThread m_thread;
    std::unique_ptr<ampsim::Simulator> m_sim;
    bool m_running = false;
};

// vla2200-sim as a child process. It prints "pty: <path>" and "tcp: <port>"
// on standard output and serves until terminated.
class SimProcess {
public:
    // Starts the program and waits up to 10 s for its endpoints.
    explicit SimProcess(const QStringList& arguments = {}, const QString& program = DefaultProgram());
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString ptyPath() const { return m_ptyPath; }
    quint16 tcpPort() const { return m_tcpPort; }
    // SIGTERM, then waits; true when the program ended by itself with code 0.
    bool terminate(int timeoutMs = 5000);
    QProcess& process() { return m_process; }

    // $VLA2200_SIM, or the build tree's tools/ampsim/vla2200-sim relative to
    // the test program (build/tests/<area>/test_<area>).
    static QString DefaultProgram();

private:
    QProcess m_process;
    QString m_ptyPath;
    quint16 m_tcpPort = 0;
};

} // namespace testsupport
