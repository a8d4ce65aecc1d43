/*
 * Forwards the control connection's events to the session: received bytes, errors and the finished
 * TLS handshake each lead to a session call, and the TLS ticket and protocol are stored there.
 * Connect comes first, StartTls later on the same socket. Once dropped, the object ignores events,
 * writes and polls until its deferred deletion. The free functions word error codes and TLS
 * versions and read sockets that may already have ended.
 */
#include "ftp/FTPSockets.h"

#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "link/SocketErrors.h"

#include <QScopedValueRollback>
#include <poll.h>

int SocketErrorCode(QAbstractSocket::SocketError error)
{
    return devlink::SocketErrorCode(error);
}

QString CodeInWords(int code, const QString& words)
{
    return QString::number(code) + QStringLiteral(" (") +
           (words.isEmpty() ? devlink::SocketErrorCodeText(code) : words) + QLatin1Char(')');
}

QString CodeInWords(QAbstractSocket::SocketError error, const QString& words)
{
    return CodeInWords(SocketErrorCode(error), words);
}

namespace {
bool Readable(const QSslSocket* socket)
{
    // An ended connection still counts as readable while its buffer holds bytes, so the last data
    // is not lost.
    return socket && socket->isOpen() &&
           (socket->bytesAvailable() > 0 || socket->state() != QAbstractSocket::UnconnectedState);
}
} // namespace

qint64 ReadAvailable(QSslSocket* socket, char* into, qint64 max)
{
    if (!Readable(socket))
        return 0;
    // With 10 bytes left after the end and a max of 4096, only 10 are asked for.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        max = std::min(max, socket->bytesAvailable());
    // A failed read returns -1, which callers see as 0, the same as no data yet.
    return std::max<qint64>(0, socket->read(into, max));
}

QByteArray ReadAvailable(QSslSocket* socket)
{
    if (!Readable(socket))
        return QByteArray();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return socket->read(socket->bytesAvailable());
    return socket->readAll();
}

QString ResetInWords()
{
    return CodeInWords(QAbstractSocket::NetworkError, QStringLiteral("the server reset the connection"));
}

QString TlsVersionName(QSsl::SslProtocol protocol)
{
    switch (protocol) {
    case QSsl::TlsV1_2:
        return QStringLiteral("TLS 1.2");
    case QSsl::TlsV1_3:
        return QStringLiteral("TLS 1.3");
    default:
        return QStringLiteral("TLS (version unknown)");
    }
}

FTPCommandSocket::FTPCommandSocket(FTPSessionClass* session)
    : QObject(session), m_session(session), m_socket(new QSslSocket(this))
{
    // The TLS session is kept so that data connections can resume it; the
    // version is whatever both ends offer, TLS 1.2 or 1.3.
    QSslConfiguration config = session->SslConfiguration;
    // Qt leaves session persistence off by default, and sessionTicket() would then stay empty.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    m_socket->setSslConfiguration(config);
    // Runs after the handshake and again for each later ticket; an empty ticket never overwrites
    // one already kept.
    const auto keepSession = [this] {
        if (m_dropped)
            return;
        const QSslConfiguration now = m_socket->sslConfiguration();
        if (!now.sessionTicket().isEmpty())
            m_session->m_tlsSession = now.sessionTicket();
        m_session->m_tlsProtocol = m_socket->sessionProtocol();
    };
    // TLS 1.3 hands out its tickets after the handshake.
    connect(m_socket, &QSslSocket::newSessionTicketReceived, this, keepSession);
    connect(m_socket, &QSslSocket::readyRead, this, [this] {
        if (!m_dropped)
            m_session->OnControlData(ReadAvailable(m_socket));
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Only the time-out is swallowed during Poll; a reset found there still reaches the
        // session.
        if (!m_dropped && !(m_polling && error == QAbstractSocket::SocketTimeoutError))
            m_session->OnControlError(SocketErrorCode(error), m_socket->errorString());
    });
    connect(m_socket, &QSslSocket::encrypted, this, [this, keepSession] {
        keepSession();
        if (m_dropped)
            return;
        if (FTPStatusClass* sink = m_session->StatusSink())
            sink->Status_FTP(QStringLiteral("Encrypted with ") + TlsVersionName(m_socket->sessionProtocol()));
        m_session->OnControlEncrypted();
    });
}

void FTPCommandSocket::Connect(const QString& host, int port)
{
    m_socket->connectToHost(host, static_cast<quint16>(port));
}

void FTPCommandSocket::StartTls()
{
    // Must precede the handshake: the certificate is matched against ServerAddress, not the host
    // given to Connect.
    m_socket->setPeerVerifyName(m_session->ServerAddress);
    m_socket->startClientEncryption();
}

void FTPCommandSocket::Write(const QByteArray& bytes)
{
    if (!m_dropped)
        m_socket->write(bytes);
}

// Only a socket with bytes waiting in the kernel is read. On a TLS socket
// those may be half a record or a session ticket: the wait then ends in a
// time-out, which here only means no whole line is there yet.
void FTPCommandSocket::Poll()
{
    const qintptr fd = m_socket->socketDescriptor();
    if (m_dropped || fd < 0)
        return;
    pollfd waiting{static_cast<int>(fd), POLLIN, 0};
    // A hang-up or error alone also makes poll return 1, hence the separate POLLIN test.
    if (::poll(&waiting, 1, 0) != 1 || !(waiting.revents & POLLIN))
        return;
    // The wait can emit readyRead, so OnControlData may run before Poll returns.
    const QScopedValueRollback<bool> polling(m_polling, true);
    m_socket->waitForReadyRead(0);
}

void FTPCommandSocket::Close()
{
    // Disconnecting first keeps the signals abort emits from reaching the session.
    m_socket->disconnect(this);
    m_socket->abort();
}

void FTPCommandSocket::Drop()
{
    if (m_dropped)
        return;
    // Write and Poll test this flag, as the object outlives this call.
    m_dropped = true;
    m_socket->disconnect(this);
    m_socket->abort();
    deleteLater();
}

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : QTimer(session)
{
    // Each start gives at most one time-out, so the timer must be started again for the next wait.
    setSingleShot(true);
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, session, [session] { session->OnTimeout(); });
}
