#pragma once
// A protected data connection given up before its TLS handshake was done.
// Some servers (vsftpd, pure-ftpd) end the whole session when a data
// connection's handshake fails, and a connection dropped half set up is
// exactly that to them: an abort or an error would cost the logon. Such a
// connection is handed here: its handshake is finished (or started, once
// the TCP connection is up), then it is closed with the TLS closing alert,
// all in the background and within a bounded time; the session goes on at
// once with its own end.

#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

class FTPDataClosing : public QObject {
public:
    // Takes `socket` over (it becomes a child of this object, its other
    // connections cut) and deletes itself when the connection has ended.
    FTPDataClosing(QObject* parent, QSslSocket* socket, const QSslConfiguration& config, const QString& peerName);
    FTPDataClosing(const FTPDataClosing&) = delete;
    FTPDataClosing& operator=(const FTPDataClosing&) = delete;

    // How long a connection may take to end this way; then it is cut.
    static constexpr int kBoundMs = 10000;

private:
    void StartHandshake();
    void Done();

    QSslSocket* m_socket;
    QSslConfiguration m_config;
    QString m_peerName;
    QTimer m_bound;
    bool m_done = false;
};
