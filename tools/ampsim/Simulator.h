#pragma once
// The amplifier simulator: one ProtocolEngine behind a pseudo-terminal and a
// loopback TCP server.
//
// The object lives on one thread (its own QThread in tests, the main thread
// in vla2200-sim): start(), stop() and all transport work run there. Every
// other public member is the control channel and may be called from any
// thread.
//
// Serial speed: on the pseudo-terminal the simulator reads the speed the
// program set on the slave side (the master shares the slave's settings) at
// every read. Bytes that arrive at any speed but its own (38400 bit/s in the
// boot loader, whatever the firmware mode) are logged and otherwise ignored,
// or answered with noise when garbageAtWrongSpeed is set. TCP has no speed.

#include "ampsim/AmpState.h"
#include "ampsim/ProtocolEngine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace ampsim {

// One read from a transport.
struct ReceivedRecord {
    qint64 atUs = 0;          // microseconds since the simulator was created
    int speed = 0;            // bit/s the pseudo-terminal was set to; 0 on TCP
    Channel channel = Channel::Pty;
    QByteArray bytes;
};

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const Options& options = {}, QObject* parent = nullptr);
    ~Simulator() override;

    // Opens the transports of the options. False, with error(), when one
    // cannot be opened. Call on the simulator's thread.
    bool start();
    // Closes both transports. Call on the simulator's thread.
    void stop();

    QString ptyPath() const;
    quint16 tcpPort() const;
    QString error() const;
    bool tcpConnected() const;

    // Received-bytes log.
    QList<ReceivedRecord> receivedRecords() const;
    QByteArray received() const;                       // all channels, in order
    QByteArray received(Channel channel) const;
    void clearLog();

    // Raw bytes to the program, now, ahead of nothing else in the queue.
    void inject(const QByteArray& bytes, Channel channel = Channel::Pty);
    // Closes the TCP connection (the server keeps listening).
    void dropConnection();
    // Closes the pseudo-terminal, as a serial adapter pulled out: the
    // program's port fails, and its device is gone (Options::ptyLink,
    // when set, is removed).
    void unplugSerial();
    // A new pseudo-terminal, as the adapter plugged in again: a new path,
    // and Options::ptyLink, when set, names it as it named the old one.
    bool plugSerial();
    // A serial device's exclusive mode (TIOCEXCL) ends at its last close.
    // The simulator holds the pseudo-terminal's slave side open itself, so
    // the mode a program set would outlive that program, and keep every
    // later program but root's out. Once the program has gone without
    // clearing it (killed), this ends the mode as the device would.
    void endExclusiveMode();

    AmpState state() const;
    void setState(const AmpState& state);
    void updateState(const std::function<void(AmpState&)>& change);

    Faults faults() const;
    void setFaults(const Faults& faults);

    int speed() const;
    void setSpeed(int bitsPerSecond);
    void setGarbageAtWrongSpeed(bool on);
    void setPacing(bool on);
    void setLatencyMs(int ms);

    FirmwareMode mode() const;
    void setMode(FirmwareMode mode);

    // The boot loader: its 512 KiB flash, every frame it judged (address
    // and answer), its faults and timing, and the power switch.
    QByteArray flash() const;
    void setFlash(const QByteArray& image);
    QList<FrameRecord> frames() const;
    void clearFrames();
    BootLoaderFaults bootFaults() const;
    void setBootFaults(const BootLoaderFaults& faults);
    BootLoaderTiming bootTiming() const;
    void setBootTiming(const BootLoaderTiming& timing);
    void powerCycle();

    QByteArray memory() const;                         // all 256 KiB
    void writeMemory(quint32 address, const QByteArray& bytes);
    // The fault-log ring: the newest slot's number and one 32-byte entry.
    void setFaultIndex(int slot);
    void setFaultEntry(int slot, const QByteArray& entry);

private:
    struct Outgoing {
        QByteArray bytes;
        qint64 dueUs = 0;     // not before this time
        qint64 byteUs = 0;    // pacing: time per byte, 0 = all at once
    };

    qint64 nowUs() const;
    void onPtyReadable();
    void onNewConnection();
    void onTcpReadable();
    void handleInput(Channel channel, const QByteArray& bytes, int speed);
    void enqueue(Channel channel, const QByteArray& bytes, qint64 dueUs, qint64 byteUs);
    void pump();
    bool writeOut(Channel channel, QByteArray& bytes);
    void dropNow();
    void closePty();
    bool openPty();
    bool pointLink(const QString& link, const QString& target);

    mutable QMutex m_mutex;   // guards everything below up to the transports
    Options m_options;
    ProtocolEngine m_engine;
    QList<ReceivedRecord> m_log;
    qsizetype m_logBytes = 0;
    QString m_ptyPath;
    quint16 m_tcpPort = 0;
    QString m_error;
    bool m_tcpConnected = false;
    quint32 m_noise = 0x9E3779B9u;

    // Transports: touched only on the simulator's thread.
    QElapsedTimer m_clock;
    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<QSocketNotifier> m_ptyNotifier;
    std::unique_ptr<QTcpServer> m_server;
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<QTimer> m_pumpTimer;
    std::array<std::deque<Outgoing>, 2> m_out;
    std::array<qint64, 2> m_lineFreeUs{};
    std::array<qsizetype, 2> m_queuedBytes{};
    qint64 m_lineInFreeUs = 0;   // pacing: when the last byte received has fully arrived
};

} // namespace ampsim
