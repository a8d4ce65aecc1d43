#pragma once
// The one transport to the amplifier. Every operation looks at
// Globals::m_Networked when it is called and goes to the serial port or to
// the TCP socket; nothing about the path is cached, so flipping the flag
// sends the next call down the other path. No framing, queue or retry: the
// callers build the commands and run their own request/reply loops.
//
// The serial port and the socket belong to the main window; DataIO only
// drives them.

#include "platform/PortList.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

class DataIO : public QObject {
    Q_OBJECT
public:
    enum class Encoding { None, Utf8 };

    DataIO(QSerialPort* serial, QTcpSocket* socket, QObject* parent = nullptr);
    ~DataIO() override;

    // Properties given to the serial port by Open and Reset.
    platform::PortDescriptor SerialPort;
    bool RequestToSend = false;
    int Baud = 0; // speed code; 0 runs the port at 38400 bit/s

    void Write(const QString& data);
    void WriteBytes(const QByteArray& data);
    bool Open();
    void Close();
    // Drops every byte received so far and empties the poll reply buffer,
    // so no earlier reply can be taken for the answer to the next command.
    void Flush();
    QString ReadAll(Encoding encoding = Encoding::None);
    QString LookAhead(Encoding encoding = Encoding::None);
    void XmitWait();
    void Reset();
    QString Read(int count, Encoding encoding = Encoding::None);
    int BytesAvailable();
    // Whether the path in use still leads anywhere: the serial port open
    // (it is closed when its device fails) or the socket connected. Looks
    // at the device first, so a failure shows without the event loop.
    bool LinkOpen();

    // True when nothing at all has come back since the last write: the
    // tools' frame asks this to tell a silent amplifier from a refusal.
    bool LastWriteUnanswered() const { return m_writeUnanswered; }
    // The TCP connection was closed by the other end, not by the program.
    // It stays closed until it is opened again.
    bool ClosedByPeer() const { return networked() && m_closedByPeer && !socketConnected(); }
    // How many writes have gone out on an open link: whether an exchange
    // asked the amplifier anything at all.
    quint64 WriteCount() const { return m_writes; }

    // The raw bytes, for the callers that compare bytes exactly.
    QByteArray ReadAllBytes();
    QByteArray LookAheadBytes();

    QSerialPort* serialPort() const { return m_serial; }
    QTcpSocket* socket() const { return m_socket; }

signals:
    // The TCP connection was closed by the other end.
    void ClosedFromTheOtherEnd();

private:
    bool networked() const;
    bool serialOpen() const;
    bool socketConnected() const;
    bool socketReadable() const;
    // Take whatever the device has delivered into the port's buffer, so
    // that loops that sleep without the event loop still see input.
    void pull();
    void applySerialSettings();
    // A request went out: nothing has answered it yet.
    void noteWrite(const QByteArray& data);
    QString portLocation() const;
    bool openNetwork();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSerialError(QSerialPort::SerialPortError error);
    // One status line, written once the event loop is back.
    void reportLater(const QString& text);
    static QString decode(const QByteArray& bytes, Encoding encoding);

    QPointer<QSerialPort> m_serial;
    QPointer<QTcpSocket> m_socket;
    // Qt numbers "connection refused" 0, so whether the socket has failed
    // is tracked here, from errorOccurred, and the code shown comes from
    // the program's own table (SocketErrors.h).
    bool m_socketFailed = false;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    bool m_opening = false;
    QString m_openedLocation;
    bool m_dropReported = false;
    bool m_closedByPeer = false;
    bool m_writeUnanswered = false;
    quint64 m_writes = 0;
};
