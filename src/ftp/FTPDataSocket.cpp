#include "ftp/FTPDataSocket.h"

#include "ftp/FTPDataClosing.h"
#include "ftp/FTPDataEnd.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"
#include "ftp/FTPStatusClass.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

using Type = FTPSessionClass::SessionType;

namespace {

// An address as the log shows it: an IPv4 address written the IPv4 way.
QString Shown(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 number = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(number).toString() : address.toString();
}

// Bytes moved per read or write on the data connection. The socket keeps at
// most this much unread, so a busy event loop never piles up the file in
// memory, and each event moves a block large enough that a fast link costs
// few events.
constexpr qint64 kIoChunk = 256 * 1024;
// The socket gets an upload's bytes in pieces this large: its queue (and a
// protected socket's encryption) then works in small blocks it allocates
// from the heap's reused memory, where one block of kIoChunk would be a
// fresh mapping of untouched pages for every write, costly on the first
// transfer of a process. A TLS record holds at most 16 KiB.
constexpr qint64 kSocketPiece = 16 * 1024;
// A plain upload reads the file in blocks this large: each is still in the
// processor's cache when the kernel copies it out.
constexpr qint64 kDirectBlock = 64 * 1024;
// A plain upload hands the kernel at most this much per turn of the event
// loop.
constexpr qint64 kDirectTurn = 8 * kIoChunk;
// A protected connection holds at most this much undecrypted and decrypted
// each, for the same reason: below the size the heap maps afresh.
constexpr qint64 kTlsReadBuffer = 64 * 1024;
// An upload keeps up to this much queued in the socket, so the kernel never
// waits for the next event to get more.
constexpr qint64 kWriteAhead = 4 * kIoChunk;
// A protected socket encrypts all it holds in one go and hands the result
// on as one block: it gets little at a time, so that block stays small.
constexpr qint64 kTlsWriteAhead = kTlsReadBuffer;
// Progress reports and the inactivity timer's restart, at most this often
// while bytes flow; the last count of a transfer is always reported.
constexpr qint64 kRefreshMs = 100;
// A download's bytes are handed to the disk every so often while they
// arrive, so that the sync before the file replaces the old one waits for
// the last stretch only, not the whole file.
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
// How long an upload confirmed by the server, with every byte of it
// acknowledged, waits for the server to end the data connection.
constexpr int kServerEndWaitMs = 5000;

// A tree download's files are put in place in batches of at most this many
// files or bytes, and at the tree's end.
constexpr int kBatchFiles = 1000;
constexpr qint64 kBatchBytes = 256LL * 1024 * 1024;
} // namespace

void FTPDataListener::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor))
        addPendingConnection(socket);
    else
        socket->deleteLater();
}

FTPDataSocket::FTPDataSocket(FTPSessionClass* session) : QObject(session), m_session(session) {}

FTPDataSocket::~FTPDataSocket() = default;

void FTPDataSocket::Reset()
{
    DropEnd();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    DiscardDownload();
    DataStream.reset();
    FileData.clear();
    Listing.clear();
    FileList = false;
    m_finished = false;
    m_connected = false;
    m_sendAllowed = false;
    m_uploadStarted = false;
    m_selfClosed = false;
    m_transferBegun = false;
    m_tlsStarted = false;
    m_closeNotify = false;
    m_confirmed = false;
    m_commandSent = false;
    if (m_endWait)
        m_endWait->stop();
    BytesSent = 0;
    ByteCount = 0;
    m_received = 0;
    m_unsentFrom = m_unsentTo = 0;
}

void FTPDataSocket::Abandon(bool replyPending)
{
    const bool serverMayHandshake = m_session->ProtectedData && m_commandSent && (replyPending || m_transferBegun);
    // Active mode: a server that has just connected waits in the
    // listener's queue for its handshake; closing the listener would reset
    // it.
    if (serverMayHandshake && m_server && !m_socket) {
        m_server->waitForNewConnection(0);
        while (m_server->hasPendingConnections())
            if (auto* waiting = qobject_cast<QSslSocket*>(m_server->nextPendingConnection()))
                new FTPDataClosing(this, waiting, DataSslConfiguration(), m_session->ServerAddress);
    }
    CloseProtected(serverMayHandshake);
    Reset();
    // A walk's whole files stay, as at any other end.
    SettleBatch();
}

bool FTPDataSocket::CloseProtected(bool handshakeDue)
{
    if (!m_socket || !m_session->ProtectedData ||
        (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->state() != QAbstractSocket::ConnectingState) ||
        (!m_socket->isEncrypted() && !handshakeDue))
        return false;
    QSslSocket* socket = m_socket;
    DropEnd();
    socket->disconnect(this);
    m_socket = nullptr;
    new FTPDataClosing(this, socket, DataSslConfiguration(), m_session->ServerAddress);
    return true;
}

void FTPDataSocket::Drop()
{
    Reset();
    SettleBatch();
    m_finished = true;
    deleteLater();
}

void FTPDataSocket::ConnectTo(const QHostAddress& address, int port)
{
    auto* socket = new QSslSocket(this);
    Attach(socket);
    socket->connectToHost(address, static_cast<quint16>(port));
}

// Anyone who can reach the port could otherwise hand us a file or take an
// upload: only the server's address is let in, and the listener is open on
// the one address the server knows us by.
bool FTPDataSocket::Listen(const QHostAddress& local, const QHostAddress& peer, int port)
{
    auto* server = new FTPDataListener(this);
    if (port < 1 || port > 65535 || !server->listen(local, static_cast<quint16>(port))) {
        server->deleteLater();
        return false;
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, [this, server, peer] {
        if (server != m_server || m_socket)
            return;
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket)
            return;
        if (!socket->peerAddress().isEqual(peer, QHostAddress::ConvertV4MappedToIPv4)) {
            if (FTPStatusClass* sink = m_session->StatusSink())
                sink->Status_FTP(QLatin1String(kRefusedDataConnection) + Shown(socket->peerAddress()) +
                                 QStringLiteral(": only the server (") + Shown(peer) + QStringLiteral(") may connect."));
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setParent(this);
        // One connection per transfer: stop listening once the server is in.
        server->close();
        Attach(socket);
        OnTcpConnected();
    });
    return true;
}

// A protected data connection resumes the control connection's TLS
// session: servers check that both ends of a transfer are the same client
// (vsftpd refuses others with "522 ... session reuse required"). A resumed
// session keeps its protocol version, so the data connection is held to
// the one the control connection negotiated.
QSslConfiguration FTPDataSocket::DataSslConfiguration() const
{
    QSslConfiguration config = m_session->SslConfiguration;
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    config.setSessionTicket(m_session->m_tlsSession);
    if (m_session->m_tlsProtocol != QSsl::UnknownProtocol)
        config.setProtocol(m_session->m_tlsProtocol);
    return config;
}

void FTPDataSocket::Attach(QSslSocket* socket)
{
    m_socket = socket;
    connect(socket, &QSslSocket::connected, this, &FTPDataSocket::OnTcpConnected);
    connect(socket, &QSslSocket::encrypted, this, &FTPDataSocket::OnConnected);
    socket->setReadBufferSize(m_session->ProtectedData ? kTlsReadBuffer : kIoChunk);
    m_refreshClock.invalidate();
    m_writebackFrom = 0;
    connect(socket, &QSslSocket::readyRead, this, &FTPDataSocket::OnReadyRead);
    connect(socket, &QSslSocket::bytesWritten, this, &FTPDataSocket::OnBytesWritten);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &FTPDataSocket::OnBytesWritten);
    connect(socket, &QSslSocket::errorOccurred, this, &FTPDataSocket::OnSocketError);
    connect(socket, &QSslSocket::disconnected, this, &FTPDataSocket::OnClosed);
    connect(socket, &QSslSocket::alertReceived, this, [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
        if (type == QSsl::AlertType::CloseNotify)
            m_closeNotify = true;
    });
}

void FTPDataSocket::OnTcpConnected()
{
    if (!m_end && m_socket)
        m_end = new FTPDataEnd(this, m_socket->socketDescriptor());
    if (!m_session->ProtectedData)
        OnConnected();
    else
        StartTlsWhenDue();
}

void FTPDataSocket::BeginTransfer()
{
    m_transferBegun = true;
    StartTlsWhenDue();
}

// The TLS handshake of a data connection starts only once the server has
// answered the transfer command with 150 or 125: a server may take a
// handshake that comes before that for data on a channel with no transfer
// and close it (pyftpdlib does). Whichever comes last, the connection or
// the reply, starts it.
void FTPDataSocket::StartTlsWhenDue()
{
    if (!m_session->ProtectedData || !m_transferBegun || m_tlsStarted || !m_socket ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_tlsStarted = true;
    m_socket->setSslConfiguration(DataSslConfiguration());
    m_socket->setPeerVerifyName(m_session->ServerAddress);
    m_socket->startClientEncryption();
}

bool FTPDataSocket::UploadType() const
{
    switch (m_session->Type()) {
    case Type::PutFile: case Type::PutSingleFile: case Type::PutDir: case Type::PutDirImmediate:
    case Type::RestartPutSingleFile:
        return true;
    default:
        return false;
    }
}

bool FTPDataSocket::DownloadType() const
{
    switch (m_session->Type()) {
    case Type::GetFile: case Type::GetSingleFile: case Type::RestartGetSingleFile:
        return true;
    case Type::GetDir: case Type::GetDirImmediate:
        return !FileList;
    default:
        return false;
    }
}

bool FTPDataSocket::ListingType() const
{
    switch (m_session->Type()) {
    case Type::GetDirList: case Type::GetDirListImmediate: case Type::DeleteDir: case Type::DeleteDirImmediate:
        return true;
    case Type::GetDir: case Type::GetDirImmediate:
        return FileList;
    default:
        return false;
    }
}

void FTPDataSocket::OnConnected()
{
    m_connected = true;
    if (UploadType())
        TryStartUpload();
    m_session->ResetConnectionTimer();
}

void FTPDataSocket::AllowSending()
{
    m_sendAllowed = true;
    TryStartUpload();
}

// The first chunk goes out only when the connection is up and the server
// has answered STOR: a server that gets data before it has accepted STOR
// may reset the connection and never complete the command. The file is
// opened only then, too: a server may connect in active mode as soon as it
// accepts PORT, before the name of this transfer is known.
void FTPDataSocket::TryStartUpload()
{
    if (!m_connected || !m_sendAllowed || m_uploadStarted || m_finished)
        return;
    const QString path = UploadPath();
    if (!QFileInfo(path).isFile()) {
        Fail(QStringLiteral("Cannot Find File: ") + FileName);
        return;
    }
    auto stream = std::make_unique<QFile>(path);
    if (!stream->open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("Cannot open file: ") + FileName);
        return;
    }
    DataStream = std::move(stream);
    m_uploadStarted = true;
    if (m_session->Type() == Type::RestartPutSingleFile)
        SetRestartPosition();
    else
        SendNextChunk();
}

void FTPDataSocket::SetRestartPosition()
{
    if (!DataStream || !m_socket)
        return;
    DataStream->seek(m_session->RestartByteCount);
    BytesSent = 0;
    if (SendsDirect()) {
        SendNextChunk();
        return;
    }
    const QByteArray chunk = DataStream->read(m_session->SendBufferSize);
    BytesSent = chunk.size();
    Refresh(BytesSent, true);
    if (chunk.isEmpty() && DataStream->atEnd()) {
        SendNextChunk();
        return;
    }
    m_socket->write(chunk);
}

// The local file of the upload: a tree upload's current file, else the
// named file in the local folder.
QString FTPDataSocket::UploadPath() const
{
    if (m_session->Type() == Type::PutDir || m_session->Type() == Type::PutDirImmediate)
        return m_session->Paths.value(m_session->CurrentFileIndex);
    return QDir(m_session->GetLocalDirectoryPathName()).filePath(FileName);
}

// A plain connection's upload goes straight to the kernel (see
// FTPDataEnd); a protected one through Qt, which encrypts it.
bool FTPDataSocket::SendsDirect() const
{
    return !m_tlsStarted && !m_session->ProtectedData && m_end && m_end->CanSend() && m_socket &&
           m_socket->bytesToWrite() == 0;
}

// Writes through: the file is read block by block into one buffer and the
// socket's queue is kept topped up, so that the kernel always has the next
// bytes at hand.
void FTPDataSocket::SendNextChunk()
{
    if (!DataStream || !m_socket)
        return;
    if (SendsDirect()) {
        SendDirect();
        return;
    }
    while (!DataStream->atEnd() && Queued() < WriteAhead()) {
        const qint64 n = DataStream->read(IoBuffer(), std::min(kIoChunk, WriteAhead()));
        if (n <= 0) {
            LocalReadFailed();
            return;
        }
        BytesSent += n;
        for (qint64 at = 0; at < n; at += kSocketPiece)
            m_socket->write(IoBuffer() + at, std::min(kSocketPiece, n - at));
    }
    if (!DataStream->atEnd()) {
        Refresh(BytesSent, false);
        return;
    }
    FileSent();
}

// Hands the kernel all it takes, block after block, and comes back when it
// takes more: one turn of the event loop fills the connection's buffer,
// where Qt's queue hands it one 16 KiB piece per turn. A turn moves at most
// kDirectTurn, so that a fast reader does not hold the event loop.
void FTPDataSocket::SendDirect()
{
    for (qint64 moved = 0; moved < kDirectTurn;) {
        if (m_unsentFrom == m_unsentTo) {
            if (DataStream->atEnd()) {
                FileSent();
                return;
            }
            const qint64 n = DataStream->read(IoBuffer(), kDirectBlock);
            if (n <= 0) {
                LocalReadFailed();
                return;
            }
            m_unsentFrom = 0;
            m_unsentTo = n;
        }
        QString failure;
        const qint64 n = m_end->Send(IoBuffer() + m_unsentFrom, m_unsentTo - m_unsentFrom, &failure);
        if (n < 0) {
            DataFailed(QStringLiteral("Error while sending the file: ") + failure);
            return;
        }
        if (n == 0)
            break;
        m_unsentFrom += n;
        BytesSent += n;
        moved += n;
    }
    Refresh(BytesSent, false);
    m_end->WhenWritable([this] {
        if (!m_finished && !m_selfClosed && m_uploadStarted && UploadType())
            SendNextChunk();
    });
}

void FTPDataSocket::LocalReadFailed()
{
    Fail(QStringLiteral("Error: the local file ") + FileName + QStringLiteral(" could not be read while it was being sent."));
}

// Every byte of the file is with the socket.
void FTPDataSocket::FileSent()
{
    Refresh(BytesSent, true);
    DataStream.reset();
    // Our own close tells the server the file is complete; it is no
    // error. It goes only once every byte is out, the encrypted ones
    // of a protected connection included.
    m_selfClosed = true;
    CloseWhenSent();
}

// What the socket holds of an upload, the bytes already encrypted for a
// protected connection included: encryption is faster than a slow link, and
// without them the queue would grow to the whole file.
qint64 FTPDataSocket::Queued() const
{
    return m_socket ? m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() : 0;
}

qint64 FTPDataSocket::WriteAhead() const
{
    return m_session->ProtectedData ? kTlsWriteAhead : kWriteAhead;
}

char* FTPDataSocket::IoBuffer()
{
    if (m_ioBuffer.size() != kIoChunk)
        m_ioBuffer.resize(kIoChunk);
    return m_ioBuffer.data();
}

void FTPDataSocket::OnBytesWritten()
{
    if (!m_socket || m_finished)
        return;
    if (m_session->Type() == Type::AbortTransfer) {
        DataStream.reset();
        m_selfClosed = true;
        m_socket->disconnectFromHost();
        return;
    }
    if (!UploadType() || !m_uploadStarted)
        return;
    if (m_selfClosed)
        CloseWhenSent();
    else if (Queued() < WriteAhead() / 2)
        SendNextChunk();
}

void FTPDataSocket::CloseWhenSent()
{
    if (!m_socket || m_socket->bytesToWrite() != 0 || m_socket->encryptedBytesToWrite() != 0 ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->disconnectFromHost();
}

// Our close of an upload is out (a protected one's close_notify too): the
// file counts once the server has closed its side in order. A server that
// resets instead may have thrown away what it had not read yet.
void FTPDataSocket::EndUpload()
{
    if (!m_end) {
        Finish();
        return;
    }
    m_end->Drain([this](bool orderly) {
        if (m_finished)
            return;
        if (orderly)
            Finish();
        else
            DataFailed(QStringLiteral("Error while sending the file: ") +
                       ResetInWords());
    });
    AwaitServerEnd();
}

// A server confirms an upload once it has read our end of it. A
// confirmation while part of the file is still on our side (not yet taken
// by the kernel, or waiting in the socket's queue) comes from a server that
// stopped reading part way: the copy it keeps is short, and nothing more
// will be read, so the upload ends now rather than at the inactivity
// time-out.
void FTPDataSocket::ServerConfirmed()
{
    m_confirmed = true;
    if (!UploadType() || m_finished)
        return;
    if (!m_selfClosed || Queued() > 0) {
        const qint64 size = QFileInfo(UploadPath()).size();
        const qint64 taken = std::max<qint64>(0, BytesSent - Queued() - (m_end ? m_end->Unacknowledged() : 0));
        Fail(QStringLiteral("Error: the server confirmed the file ") + FileName +
             QStringLiteral(" after receiving only ") + QString::number(taken) + QStringLiteral(" of its ") +
             QString::number(size) + QStringLiteral(" bytes; its copy on the server is incomplete."));
        return;
    }
    AwaitServerEnd();
}

// Runs once the server has confirmed an upload and our end is out. The wait
// starts over while the server is still taking the bytes in flight (fewer
// are unacknowledged than at the last look, the last of them included): a
// slow link may deliver them after the reply. A server that takes none for
// a whole wait has stopped reading, and one that has every byte but holds
// the connection open never ends it: either ends the upload with its own
// message.
void FTPDataSocket::AwaitServerEnd()
{
    if (!m_confirmed || m_finished || !UploadType() || !m_end || !m_end->Draining())
        return;
    if (!m_endWait) {
        m_endWait = new QTimer(this);
        m_endWait->setSingleShot(true);
        connect(m_endWait, &QTimer::timeout, this, [this] {
            if (m_finished || !m_end)
                return;
            const qint64 unacknowledged = m_end->Unacknowledged();
            if (unacknowledged < m_unacknowledged) {
                m_unacknowledged = unacknowledged;
                m_endWait->start(kServerEndWaitMs);
                return;
            }
            if (unacknowledged > 0)
                Fail(QStringLiteral("Error: the server confirmed the file ") + FileName +
                     QStringLiteral(", then stopped reading it with ") + QString::number(unacknowledged) +
                     QStringLiteral(" bytes not yet received; its copy on the server is incomplete."));
            else
                Fail(QStringLiteral("Error: the server confirmed the file, but the end of its data connection "
                                    "did not come within ") +
                     QString::number(kServerEndWaitMs / 1000) + QStringLiteral(" s."));
        });
    }
    if (!m_endWait->isActive()) {
        m_unacknowledged = m_end->Unacknowledged();
        m_endWait->start(kServerEndWaitMs);
    }
}

void FTPDataSocket::DropEnd()
{
    if (m_endWait)
        m_endWait->stop();
    if (m_end)
        m_end->Drop();
    m_end = nullptr;
}

void FTPDataSocket::OnReadyRead()
{
    // A closed socket has nothing left to read (Qt keeps it open while
    // bytes wait).
    if (!m_socket || m_finished || !m_socket->isOpen())
        return;
    if (DownloadType()) {
        // Into one reusable buffer and straight on to the file.
        QFileDevice* out = DownloadFile();
        bool got = false;
        for (qint64 n; (n = ReadAvailable(m_socket, IoBuffer(), kIoChunk)) > 0;) {
            got = true;
            m_received += n;
            if (out && out->write(IoBuffer(), n) != n) {
                Fail(QStringLiteral("Error writing local file: ") + FileName);
                return;
            }
        }
        if (got && out) {
            StartWriteback(*out);
            Refresh(out->pos(), false);
        } else if (got) {
            m_session->ResetConnectionTimer();
        }
        return;
    }
    if (ListingType()) {
        FileData += ReadAvailable(m_socket);
        if (FileData.size() > ListingLimit) {
            Fail(QStringLiteral("Error while receiving the directory list: ") +
                 CodeInWords(QAbstractSocket::SocketResourceError, QStringLiteral("the listing is larger than ") +
                                                                    QString::number(ListingLimit) + QStringLiteral(" bytes")));
            return;
        }
        Refresh(FileData.size(), false);
        return;
    }
    if (UploadType()) {
        // A server has nothing to send on an upload; whatever comes is
        // read and dropped, since a socket closed with unread bytes resets
        // the connection and the server loses the file's last bytes.
        ReadAvailable(m_socket);
    }
    // Status queries leave the bytes unread.
    m_session->ResetConnectionTimer();
}

void FTPDataSocket::OnSocketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError) {
        OnClosed();
        return;
    }
    if (m_finished)
        return;
    if (m_selfClosed) {
        // An error while our own close goes out: the connection itself
        // tells whether the server took the file.
        if (UploadType() && !(m_end && m_end->Draining()))
            EndUpload();
        return;
    }
    const QString code = CodeInWords(error);
    if (DownloadType())
        DataFailed(QStringLiteral("Error while receiving the file: ") + code);
    else if (ListingType())
        DataFailed(QStringLiteral("Error while receiving the directory list: ") + code);
    else if (UploadType())
        DataFailed(QStringLiteral("Error while sending the file: ") + code);
    else
        m_finished = true; // status queries and aborts do not report their data side
}

// Why the data connection's end is no sound end of the transfer, empty when
// it is one: Qt calls a reset an ordinary close, so the connection is asked.
QString FTPDataSocket::EndError() const
{
    if (m_end && m_end->Broken())
        return ResetInWords();
    // Over TLS only the server's closing alert marks the end of what it
    // sent: a bare TCP end may be a cut made by anyone on the path. Qt's
    // TLS layer never sees the TCP end itself and reports it as an ordinary
    // close, so the alert is looked for here.
    if (m_tlsStarted && !m_closeNotify && (DownloadType() || ListingType()))
        return CodeInWords(QAbstractSocket::SslInternalError,
                           QStringLiteral("the connection ended without the server's TLS closing alert, close_notify"));
    return QString();
}

void FTPDataSocket::OnClosed()
{
    if (m_finished || !m_socket)
        return;
    // The last bytes may come with the close: read them out first.
    OnReadyRead();
    if (m_finished)
        return;
    if (UploadType() && m_selfClosed) {
        if (!(m_end && m_end->Draining()))
            EndUpload();
        return;
    }
    const QString error = EndError();
    if (DownloadType() || ListingType()) {
        if (!error.isEmpty()) {
            DataFailed((DownloadType() ? QStringLiteral("Error while receiving the file: ")
                                       : QStringLiteral("Error while receiving the directory list: ")) +
                       error);
            return;
        }
    }
    if (DownloadType()) {
        QFileDevice* out = DownloadFile();
        if (out && !out->flush()) {
            Fail(QStringLiteral("Error writing local file: ") + FileName);
            return;
        }
        if (out)
            Refresh(out->pos(), true);
        FileData.clear();
        ByteCount = 0;
    } else if (ListingType()) {
        const Type type = m_session->Type();
        if (type == Type::GetDirList || type == Type::GetDirListImmediate) {
            m_session->DirectoryFileList = QStringDecoder(m_session->ServerTextEncoding).decode(FileData);
        } else {
            FileList = false;
            Listing = FileData;
        }
        FileData.clear();
    } else if (UploadType()) {
        // The server ended the connection before the file was out.
        DataFailed(QStringLiteral("Error while sending the file: ") +
                   (error.isEmpty() ? CodeInWords(QAbstractSocket::RemoteHostClosedError) : error));
        return;
    } else if (m_session->Type() == Type::AbortTransfer) {
        // The close is what an abort expects; the partial file goes.
        DiscardDownload();
    }
    // Our side closes too, now that the end has been read.
    DropEnd();
    // The server's end of a TLS stream leaves the connection open: a
    // server (vsftpd) waits for our close before it sends its 226.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(0, m_socket, [socket = m_socket] { socket->disconnectFromHost(); });
    Finish();
}

void FTPDataSocket::Finish()
{
    m_finished = true;
    m_session->OnDataFinished();
}

void FTPDataSocket::Fail(const QString& message)
{
    Stop();
    m_session->EndFTPSession(message);
}

// The server's side of the connection failed (its reset, its close before
// the end): the server's reply on the control connection may say why.
void FTPDataSocket::DataFailed(const QString& message)
{
    Stop();
    m_session->DataConnectionFailed(message);
}

void FTPDataSocket::Stop()
{
    m_finished = true;
    DropEnd();
    DiscardDownload();
    DataStream.reset();
    FileData.clear();
    // The connection goes too: a server waiting for the rest of an upload
    // learns at once that none comes (a protected one by its closing
    // alert: a reset costs the logon on some servers).
    if (!CloseProtected(false) && m_socket)
        m_socket->abort();
}

void FTPDataSocket::StartWriteback(QFileDevice& out)
{
#ifdef Q_OS_LINUX
    const qint64 end = out.pos();
    if (end - m_writebackFrom < kWritebackStep || out.handle() < 0)
        return;
    // Starts writing the stretch out and returns at once; a failure here
    // only leaves the work to the final sync, which reports it.
    ::sync_file_range(out.handle(), m_writebackFrom, end - m_writebackFrom, SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = end;
#else
    (void)out;
#endif
}

void FTPDataSocket::Refresh(qint64 count, bool force)
{
    if (!force && m_refreshClock.isValid() && m_refreshClock.elapsed() < kRefreshMs)
        return;
    m_refreshClock.start();
    UpdateTransferStatus(count);
    m_session->ResetConnectionTimer();
}

void FTPDataSocket::UpdateTransferStatus(qint64 count)
{
    ByteCount = count;
    if (FTPStatusClass* sink = m_session->StatusSink())
        sink->Progress_FTP(ByteCount);
}

bool FTPDataSocket::NewFileDownloadType() const
{
    const Type type = m_session->Type();
    return type == Type::GetFile || type == Type::GetSingleFile || type == Type::GetDir ||
           type == Type::GetDirImmediate;
}

// Written under a temporary name and moved over the target only at
// success: a failed fetch never costs the file that was there.
bool FTPDataSocket::OpenNewDownload(const QString& path)
{
    DiscardDownload();
    if (TreeDownloadType()) {
        m_batchFile = m_batch.Open(path);
        if (!m_batchFile) {
            m_session->EndFTPSession(QStringLiteral("Error writing local file: ") + FileName);
            return false;
        }
        return true;
    }
    auto file = std::make_unique<QSaveFile>(path);
    file->setDirectWriteFallback(false);
    if (path.isEmpty() || !file->open(QIODevice::WriteOnly)) {
        m_session->EndFTPSession(QStringLiteral("Error writing local file: ") + FileName);
        return false;
    }
    bs = std::move(file);
    return true;
}

bool FTPDataSocket::SetFileFolderItem(const QFileInfo& item)
{
    FileName = item.fileName();
    if (!NewFileDownloadType())
        return true;
    return OpenNewDownload(item.filePath().isEmpty() ? QString() : item.absoluteFilePath());
}

bool FTPDataSocket::PutFileName(const QString& name)
{
    FileName = name;
    const bool fresh = NewFileDownloadType();
    if (!fresh && m_session->Type() != Type::RestartGetSingleFile)
        return true;
    const QString folder = m_session->GetLocalDirectoryPathName();
    const QString error = QStringLiteral("Error writing local file: ") + FileName;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        m_session->EndFTPSession(error);
        return false;
    }
    const QString path = QDir(folder).filePath(name);
    if (fresh)
        return OpenNewDownload(path);
    DiscardDownload();
    auto file = std::make_unique<QFile>(path);
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadWrite)) {
        m_session->EndFTPSession(error);
        return false;
    }
    m_session->RestartByteCount = file->size();
    file->seek(file->size());
    restartFile = std::move(file);
    return true;
}

bool FTPDataSocket::TreeDownloadType() const
{
    return m_session->Type() == Type::GetDir || m_session->Type() == Type::GetDirImmediate;
}

QFileDevice* FTPDataSocket::DownloadFile() const
{
    if (bs)
        return bs.get();
    if (restartFile)
        return restartFile.get();
    return m_batchFile;
}

void FTPDataSocket::SettleBatch()
{
    DiscardDownload();
    QString unplaced;
    m_batch.Commit(&unplaced); // a failure here has nobody left to tell
}

bool FTPDataSocket::RefuseTreeTarget(const QString& name)
{
    const QString folder = m_session->GetLocalDirectoryPathName();
    if (folder.isEmpty() || ftp::DownloadBatch::CanReplace(QDir(folder).filePath(name)))
        return false;
    m_batch.Refuse(name);
    if (FTPStatusClass* sink = m_session->StatusSink())
        sink->Status_FTP(QStringLiteral("Cannot replace the local file ") + name + QStringLiteral(": skipped."));
    return true;
}

bool FTPDataSocket::CommitDownload()
{
    if (m_batchFile) {
        m_batchFile = nullptr;
        if (!m_batch.Finish())
            return false;
        if (m_batch.Pending() < kBatchFiles && m_batch.PendingBytes() < kBatchBytes)
            return true;
        m_batch.Commit(); // a file that cannot go is named at the walk's end
        return true;
    }
    bool ok = true;
    if (bs) {
        ok = bs->commit();
        bs.reset();
    }
    if (restartFile) {
        ok = restartFile->flush() && ok;
        restartFile->close();
        restartFile.reset();
    }
    return ok;
}

void FTPDataSocket::DiscardDownload()
{
    m_batch.Abandon();
    m_batchFile = nullptr;
    if (bs) {
        bs->cancelWriting();
        bs.reset(); // QSaveFile removes its temporary file
    }
    if (restartFile) {
        restartFile->close();
        restartFile.reset();
    }
}
