/*
 * Runs the amplifier simulator for tests, either on a thread of this process or as a child
 * program. In-process, start and stop are run on the simulator's own thread while the caller
 * blocks, so its endpoints are settled when the constructor returns. The child's endpoints are
 * read from its standard output instead.
 */
#include "support/SimHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace testsupport {

SimHarness::SimHarness(const ampsim::Options& options)
    : m_sim(std::make_unique<ampsim::Simulator>(options))
{
    m_thread.setObjectName(QStringLiteral("ampsim"));
    m_sim->moveToThread(&m_thread);
    m_thread.start();
    ampsim::Simulator* sim = m_sim.get();
    // Queued to the simulator's thread, so what start() creates belongs there; blocking, so
    // m_running holds its result before the constructor ends.
    QMetaObject::invokeMethod(sim, [sim] { return sim->start(); }, Qt::BlockingQueuedConnection,
                              &m_running);
}

SimHarness::~SimHarness()
{
    ampsim::Simulator* sim = m_sim.get();
    // Must come before quit(): the blocking call needs that thread's event loop still running, or
    // it would never return.
    QMetaObject::invokeMethod(sim, [sim] { sim->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Its transports are closed: nothing thread-bound is left to destroy.
    m_sim.reset();
}

QString SimHarness::error() const
{
    return m_sim->error();
}

QString SimHarness::ptyPath() const
{
    return m_sim->ptyPath();
}

quint16 SimHarness::tcpPort() const
{
    return m_sim->tcpPort();
}

bool SimHarness::waitForReceived(const QByteArray& bytes, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // The whole log is searched, so bytes received before this call count too; clearLog() first to
    // wait for new ones.
    while (!m_sim->received().contains(bytes)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

SimProcess::SimProcess(const QStringList& arguments, const QString& program)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000))
        return;
    const bool wantPty = !arguments.contains(QStringLiteral("--no-pty"));
    const bool wantTcp = !arguments.contains(QStringLiteral("--no-tcp"));
    const QDeadlineTimer deadline(10000);
    while ((wantPty && m_ptyPath.isEmpty()) || (wantTcp && m_tcpPort == 0)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return;
        // Lines already buffered are taken without waiting, since both endpoints may arrive in one
        // read. A failed wait goes back to the deadline and state checks.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            continue;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("pty: "))
                m_ptyPath = QString::fromLocal8Bit(line.mid(5));
            else if (line.startsWith("tcp: "))
                m_tcpPort = quint16(line.mid(5).toUInt());
        }
    }
}

SimProcess::~SimProcess()
{
    // terminate() is also false after an exit with a nonzero code; kill() then finds no process to
    // end.
    if (m_process.state() != QProcess::NotRunning && !terminate()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SimProcess::terminate(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString SimProcess::DefaultProgram()
{
    const QString fromEnv = qEnvironmentVariable("VLA2200_SIM");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../../tools/ampsim/vla2200-sim"));
}

} // namespace testsupport
