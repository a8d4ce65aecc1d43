#include "ftp/FTPSockets.h"

#include "ftp/FTPSessionClass.h"

int SocketErrorCode(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::RemoteHostClosedError ? 102 : static_cast<int>(error);
}

FTPCommandSocket::FTPCommandSocket(FTPSessionClass* session)
    : QObject(session), m_session(session), m_socket(new QSslSocket(this))
{
    m_socket->setSslConfiguration(session->SslConfiguration);
    connect(m_socket, &QSslSocket::readyRead, this, [this] {
        if (!m_dropped)
            m_session->OnControlData(m_socket->readAll());
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (!m_dropped)
            m_session->OnControlError(SocketErrorCode(error), m_socket->errorString());
    });
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        if (!m_dropped)
            m_session->OnControlEncrypted();
    });
}

void FTPCommandSocket::Connect(const QString& host, int port)
{
    m_socket->connectToHost(host, static_cast<quint16>(port));
}

void FTPCommandSocket::StartTls()
{
    m_socket->setPeerVerifyName(m_session->ServerAddress);
    m_socket->startClientEncryption();
}

void FTPCommandSocket::Write(const QByteArray& bytes)
{
    if (!m_dropped)
        m_socket->write(bytes);
}

void FTPCommandSocket::Close()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void FTPCommandSocket::Drop()
{
    if (m_dropped)
        return;
    m_dropped = true;
    m_socket->disconnect(this);
    m_socket->abort();
    deleteLater();
}

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : QTimer(session)
{
    setSingleShot(true);
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, session, [session] { session->OnTimeout(); });
}
