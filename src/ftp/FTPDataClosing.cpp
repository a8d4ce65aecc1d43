#include "ftp/FTPDataClosing.h"

FTPDataClosing::FTPDataClosing(QObject* parent, QSslSocket* socket, const QSslConfiguration& config,
                               const QString& peerName)
    : QObject(parent), m_socket(socket), m_config(config), m_peerName(peerName)
{
    socket->setParent(this);
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &FTPDataClosing::Done);
    m_bound.start(kBoundMs);
    // The handshake done, the closing alert goes with our close.
    connect(socket, &QSslSocket::encrypted, this, [this] { m_socket->disconnectFromHost(); });
    connect(socket, &QSslSocket::connected, this, &FTPDataClosing::StartHandshake);
    connect(socket, &QSslSocket::disconnected, this, &FTPDataClosing::Done);
    // The server's refusal of the handshake, or its close: nothing is left
    // to end politely.
    connect(socket, &QSslSocket::errorOccurred, this, &FTPDataClosing::Done);
    // What the server sends meanwhile (a file's first bytes) is dropped.
    connect(socket, &QSslSocket::readyRead, this, [this] { m_socket->skip(m_socket->bytesAvailable()); });
    if (socket->isEncrypted())
        socket->disconnectFromHost();
    else if (socket->state() == QAbstractSocket::ConnectedState)
        StartHandshake();
}

void FTPDataClosing::StartHandshake()
{
    if (m_done || m_socket->mode() != QSslSocket::UnencryptedMode)
        return; // started already: its end comes as encrypted or as an error
    m_socket->setSslConfiguration(m_config);
    m_socket->setPeerVerifyName(m_peerName);
    m_socket->startClientEncryption();
}

void FTPDataClosing::Done()
{
    if (m_done)
        return;
    m_done = true;
    m_bound.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    deleteLater();
}
