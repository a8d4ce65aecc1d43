#pragma once
// The control connection and the inactivity timer of an FTP session. Both
// are children of the session and call it back; the session drops a socket
// with deleteLater, so a socket never dies inside its own event.

#include <QObject>
#include <QSslSocket>
#include <QTimer>

class FTPSessionClass;

// The error code the client shows for a socket error: the transport's
// table, never 0 (Qt's number for a refused connection). The peer's close
// is 102, the code every step machine treats as the normal end of a data
// connection.
int SocketErrorCode(QAbstractSocket::SocketError error);

// A code as messages show it: the number and what it means in words,
// "107 (network error)"; `words` in place of the table's when given.
QString CodeInWords(int code, const QString& words = QString());
QString CodeInWords(QAbstractSocket::SocketError error, const QString& words = QString());
// A connection the server reset, in the one wording every message uses:
// "107 (the server reset the connection)".
QString ResetInWords();

// "TLS 1.2", "TLS 1.3": the negotiated version as the status log shows it.
QString TlsVersionName(QSsl::SslProtocol protocol);

// Reads at most `max` bytes of `socket` (the second form: all it has). An
// unencrypted QSslSocket reads through an inner socket that a reset may
// have closed while the outer one is still open, and a read there warns on
// standard error: a connection that has ended is read only for what it
// still holds. Returns the count read (0 for none).
qint64 ReadAvailable(QSslSocket* socket, char* into, qint64 max);
QByteArray ReadAvailable(QSslSocket* socket);

class FTPCommandSocket : public QObject {
    Q_OBJECT
public:
    explicit FTPCommandSocket(FTPSessionClass* session);

    // Connects in plain text; with tls the connection can later be switched
    // with StartTls ("AUTH TLS").
    void Connect(const QString& host, int port);
    void StartTls();
    bool IsEncrypted() const { return m_socket->isEncrypted(); }
    bool IsConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    void Write(const QByteArray& bytes);
    // Empty once the connection is closed (nothing is left to read then).
    QByteArray ReadAll() { return ReadAvailable(m_socket); }
    // Takes in what the peer has sent so far, without waiting.
    void Poll();
    QHostAddress LocalAddress() const { return m_socket->localAddress(); }
    QHostAddress PeerAddress() const { return m_socket->peerAddress(); }
    // Stops every event and closes; the object itself is deleted later.
    void Drop();
    // Stops every event and closes, keeping the object.
    void Close();

private:
    FTPSessionClass* m_session;
    QSslSocket* m_socket;
    bool m_dropped = false;
    bool m_polling = false; // inside Poll: its time-out is no error
};

class FTPConnectionTimer : public QTimer {
    Q_OBJECT
public:
    explicit FTPConnectionTimer(FTPSessionClass* session);
};
