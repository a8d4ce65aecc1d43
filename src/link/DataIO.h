#pragma once
// The one transport to the amplifier. Every operation looks at
// Globals::m_Networked when it is called and goes to the serial port or to
// the TCP socket; nothing about the path is cached, so flipping the flag
// sends the next call down the other path. No framing, queue or retry: the
// callers build the commands and run their own request/reply loops. The one
// thing it does by itself: a serial port whose device failed (an adapter
// pulled out) is opened again once the device is back, whatever window is
// open; asking the amplifier anything on it is left to whoever holds the
// link.
//
// The serial port and the socket belong to the main window; DataIO only
// drives them.

#include "link/PortFault.h"
#include "link/Protocol.h"
#include "link/Telling.h"
#include "platform/PortList.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

class DataIO : public QObject {
    Q_OBJECT
public:
    DataIO(QSerialPort* serial, QTcpSocket* socket, QObject* parent = nullptr);
    ~DataIO() override;

    // Properties given to the serial port by Open and Reset.
    platform::PortDescriptor SerialPort;
    bool RequestToSend = false;
    int Baud = 0; // speed code; 0 runs the port at 38400 bit/s

    // Writes `data` as the amplifier's bytes (devlink::AmpBytes); a text
    // holding a sign with no byte there is written not at all: false.
    bool Write(const QString& data);
    void WriteBytes(const QByteArray& data);
    // Opens the serial port, or connects to the network server; a server
    // not found is told at once, or, given `told`, kept there for its
    // owner to tell.
    bool Open();
    bool Open(devlink::Telling& told);
    void Close();
    // Drops every byte received so far and empties the poll reply buffer,
    // so no earlier reply can be taken for the answer to the next command.
    void Flush();
    QString ReadAll();
    QString LookAhead();
    void XmitWait();
    void Reset();
    QString Read(int count);
    int BytesAvailable();
    // Whether the path in use still leads anywhere: the serial port open
    // (it is closed when its device fails) or the socket connected. Looks
    // at the device first, so a failure shows without the event loop.
    bool LinkOpen();

    // What became of the last exchange on the link: asked, answered, or
    // the link closed, and by whom. One fact, recorded here as the link
    // moves and read by the tools' frame, the look-out and the reason
    // lines, so that they never disagree.
    enum class Outcome {
        NotOpen,      // never opened, or closed by the program
        Open,         // opened; nothing asked since
        Asked,        // a request went out; nothing has come back since
        Answered,     // something came back after the last request
        ClosedByPeer, // the amplifier's server closed the connection
        Failed,       // the serial device failed or could not be opened,
                      // or the network broke the connection
    };
    struct LastExchange {
        Outcome outcome = Outcome::NotOpen;
        bool networked = false; // the path it happened on
        quint64 requests = 0;   // requests asked so far, on either path
    };
    // The fact for the path in use now; on the other path's fact, whether
    // the path in use is open.
    LastExchange Last() const;
    // Nothing at all has come back since the last request: it went out
    // unheard, or the link it went to is closed.
    bool LastRequestUnanswered() const;
    // The link was closed by the other end or by a failure, not by the
    // program: it is closed until it is opened again.
    bool ClosedByPeer() const { return Last().outcome == Outcome::ClosedByPeer; }
    bool ClosedByFailure() const { return Last().outcome == Outcome::Failed; }
    bool ClosedNotByUs() const { return ClosedByPeer() || ClosedByFailure(); }
    // The name of the serial port in use, for the user.
    QString SerialPortName() const;
    // Why the serial port could not be opened the last time it was tried,
    // or why it failed under use (its device gone); none once it opens.
    const devlink::PortFault& OpenFault() const { return m_openFault; }
    // How long the last serial request that was answered waited for its
    // first bytes, in ms, and the speed in bit/s it went at; -1 and 0 until
    // one has been answered. What the amplifier takes to answer, measured
    // on the link in use, for the look-out's listening times.
    struct AnswerDelay {
        int ms = -1;
        int rate = 0;
    };
    AnswerDelay LastAnswerDelay() const { return m_answerDelay; }

    // The answer to `question` in input collected since it was asked
    // (devlink::AnswerTo), late replies to the questions asked on this
    // link set aside.
    devlink::Answer AnswerIn(QByteArrayView question, QByteArrayView collected) const
    {
        return devlink::AnswerTo(question, collected, m_asked);
    }

    // How a wait for an answer ended (devlink::Ask): the answer came,
    // readable or not; its bound passed; the link closed under it; or its
    // caller gave it up (a cooperative thread killed).
    enum class WaitEnd { Answered, Bound, Closed, Abandoned };
    // The program's own record of one wait, emitted as it ends.
    struct WaitRecord {
        QByteArray question;
        WaitEnd end = WaitEnd::Bound;
        int pauses = 0;           // pauses taken between looks at the input
        int pausesAfterClose = 0; // of them, begun with the link closed
    };
    void NoteWaitEnded(const WaitRecord& record) { emit AnswerWaitEnded(record); }

    // The raw bytes, for the callers that compare bytes exactly.
    QByteArray ReadAllBytes();
    QByteArray LookAheadBytes();

    QSerialPort* serialPort() const { return m_serial; }
    QTcpSocket* socket() const { return m_socket; }

    // How often a serial port whose device failed is tried again.
    static constexpr int kReopenIntervalMs = 250;

signals:
    // A request went out on the link in use, emitted as it is written: a
    // serial port's speed now is the one it went at (a speed changed a
    // moment later changes nothing of it).
    void RequestWritten(const QByteArray& request);
    // A wait for an answer ended, and how.
    void AnswerWaitEnded(const DataIO::WaitRecord& record);
    // The link was closed by the other end or by a failure.
    void ClosedNotByProgram();
    // A serial port closed by a failure was opened again by the transport
    // (its device is back). Nothing has been asked on it.
    void PortReopened();
    // Why the serial port cannot be opened changed (another holder, the
    // holder gone, a lock file left), or it opened.
    void OpenFaultChanged();

private:
    bool networked() const;
    bool serialOpen() const;
    bool socketConnected() const;
    bool socketReadable() const;
    // Take whatever the device has delivered into the port's buffer, so
    // that loops that sleep without the event loop still see input.
    void pull();
    // The serial port's part of it, on either path: false when the port
    // is not open, or was lost in the look (its device hung up).
    bool pullSerial();
    void applySerialSettings();
    // The one place the last exchange's outcome changes.
    void record(Outcome outcome);
    // A request was asked on the path in use, open or not.
    void noteRequest(bool sent);
    QString portLocation() const;
    bool openNetwork(devlink::Telling& told);
    void onSocketError(QAbstractSocket::SocketError error);
    void onSerialError(QSerialPort::SerialPortError error);
    // The serial port failed: it is tried again on a timer, whoever holds
    // the link, until it opens or the program closes it or leaves the path.
    void reopenLater();
    void tryReopen();
    void setOpenFault(const devlink::PortFault& fault);
    // The serial port is lost for `fault` (its device failed): closed,
    // tried again as a port that failed, and `text` written to the status
    // log.
    void loseSerial(const devlink::PortFault& fault, const QString& text);
    // The serial device hung up (an adapter pulled out): lost as a device
    // that failed.
    void loseHungUp(const QString& words);
    // One status line, written once the event loop is back.
    void reportLater(const QString& text);

    QPointer<QSerialPort> m_serial;
    QPointer<QTcpSocket> m_socket;
    // Qt numbers "connection refused" 0, so whether the socket has failed
    // is tracked here, from errorOccurred, and the code shown comes from
    // the program's own table (SocketErrors.h).
    bool m_socketFailed = false;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    bool m_opening = false;
    QString m_openedLocation;
    devlink::PortFault m_openFault;
    LastExchange m_last;
    QElapsedTimer m_askedAt;
    AnswerDelay m_answerDelay;
    QTimer m_reopen;
    // While the serial port is open: its device hung up, heard without a
    // read of the program's (see pull()).
    QSocketNotifier m_hangUp{QSocketNotifier::Exception};
    // Every question written, on either path: the forms of late replies.
    devlink::AskedWords m_asked;
};
