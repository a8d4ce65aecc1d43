#pragma once
// The data connection of an FTP session. Every set-up starts a new
// transfer: the connection or listener of the one before is dropped with
// its events, so nothing old reaches the new transfer. What the bytes are
// (a listing, a file being fetched or sent) follows from the session type.
// A transfer is finished only when the peer's close has been read out and
// its result stored (listing handed over, file complete), or when it failed;
// the step machines wait for that mark as well as for the server's reply.

#include "ftp/DownloadBatch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class FTPSessionClass;
class FTPDataEnd;

class FTPDataListener : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

protected:
    // Incoming connections come as QSslSocket so that protected data can
    // switch them to TLS.
    void incomingConnection(qintptr descriptor) override;
};

class FTPDataSocket : public QObject {
    Q_OBJECT
public:
    explicit FTPDataSocket(FTPSessionClass* session);
    ~FTPDataSocket() override;

    // Drops the connection or listener of the previous transfer, its
    // download file included, and empties FileData.
    void Reset();
    // Ends the object: no event of it reaches the session any more; it is
    // deleted later, never inside one of its own events.
    void Drop();
    // Passive: connect to the server's data port.
    void ConnectTo(const QHostAddress& address, int port);
    // Active: listen on `port` of the control connection's local address,
    // for the control connection's peer only; false when the port cannot
    // be taken.
    bool Listen(const QHostAddress& local, const QHostAddress& peer, int port);
    bool IsFinished() const { return m_finished; }
    // Bytes of a file download that arrived on this connection, and
    // whether this transfer is one.
    qint64 Received() const { return m_received; }
    bool ReceivedFile() const { return DownloadType(); }
    bool HasConnection() const { return m_socket != nullptr; }
    // What the socket holds of an upload, the bytes already encrypted for
    // a protected connection included.
    qint64 Queued() const;

    // Local files of a transfer. PutFileName returns false after it has
    // ended the operation with the local-file error.
    bool PutFileName(const QString& name);
    // As PutFileName, but a new-file download goes to `item` wherever it
    // lies; a restarted download is not continued here.
    bool SetFileFolderItem(const QFileInfo& item);
    QString GetFileName() const { return FileName; }
    void SetFileList() { FileList = true; }
    void SetRestartPosition();
    // A download's end: the file is moved over its target name.
    bool CommitDownload();
    // Drops a download's unfinished file (abort, failure).
    void DiscardDownload();
    // A tree download's finished files wait in a batch (see DownloadBatch)
    // and go into place with CommitBatch at the tree's end, false when one
    // cannot (its name in `failed`). An operation that ends otherwise still
    // puts the whole files it fetched in place: SettleBatch.
    bool CommitBatch(QString* failed) { return m_batch.Commit(failed); }
    void SettleBatch();
    // A tree download's file whose local target cannot take it (a folder
    // in its place, say): true after saying so; it is not fetched, and the
    // walk's end names it.
    bool RefuseTreeTarget(const QString& name);
    // Uploads wait for the server's 150 or 125 before the first chunk.
    void AllowSending();
    // The server answered the transfer command with 150 or 125.
    void BeginTransfer();
    // The server's final reply confirmed the transfer while its data
    // connection had not ended yet. An upload with bytes still on our side
    // ends at once: the server stopped reading part way. One whose every
    // byte is out waits a bounded time for the server's end (longer while
    // the bytes in flight are still being taken), then fails naming it: a
    // server that holds the connection open, or stops reading, would
    // otherwise keep the operation until the inactivity time-out.
    void ServerConfirmed();

    // The transfer command of this connection has gone to the server.
    void CommandSent() { m_commandSent = true; }
    // The transfer is given up (an abort, or an error that ends an
    // operation on the logon); `replyPending`: the server has not given its
    // final reply to the transfer command. A protected connection the
    // server may yet handshake on is finished and closed with the TLS
    // closing alert in the background (FTPDataClosing); then as Reset,
    // and a walk's whole files go into place (SettleBatch).
    void Abandon(bool replyPending);

    // Bytes received and not handed on: the listing so far (a file's bytes
    // go straight to the file). Empty when no transfer runs or one has
    // ended.
    QByteArray FileData;
    // The last complete listing of a directory-tree walk, for the walk to
    // read into its tree once the server has confirmed it.
    QByteArray Listing;

    // Tests set this lower to see the limit without sending 64 MiB.
    qint64 ListingLimit = 64LL * 1024 * 1024;

private:
    // A protected connection is not reset by us: some servers end the
    // whole session when a TLS data connection breaks (vsftpd on a reset
    // or a failed handshake). One that is encrypted, or whose handshake the
    // server may be about to begin (`handshakeDue`), goes to FTPDataClosing;
    // true when it went.
    bool CloseProtected(bool handshakeDue);
    void Attach(QSslSocket* socket);
    QSslConfiguration DataSslConfiguration() const;
    void OnTcpConnected();
    void StartTlsWhenDue();
    // The connection is ready for the transfer's bytes (TLS done if any).
    void OnConnected();
    void OnReadyRead();
    void OnBytesWritten();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnClosed();
    void Finish();
    void Fail(const QString& message);
    void DataFailed(const QString& message);
    void Stop();
    void LocalReadFailed();
    // Why the connection's end is no sound end of the transfer (the error
    // code shown); empty when it is one.
    QString EndError() const;
    void SendNextChunk();
    QString UploadPath() const;
    bool SendsDirect() const;
    void SendDirect();
    void FileSent();
    void CloseWhenSent();
    void EndUpload();
    void DropEnd();
    void AwaitServerEnd();
    void TryStartUpload();
    void UpdateTransferStatus(qint64 count);
    // The progress report and the inactivity timer while bytes flow: at
    // most every so often, always when `force`.
    void Refresh(qint64 count, bool force);
    char* IoBuffer();
    qint64 WriteAhead() const;
    void StartWriteback(QFileDevice& out);
    bool UploadType() const;
    bool DownloadType() const;
    bool ListingType() const;
    bool NewFileDownloadType() const;
    bool OpenNewDownload(const QString& path);
    bool TreeDownloadType() const;
    QFileDevice* DownloadFile() const;

    FTPSessionClass* m_session;
    QSslSocket* m_socket = nullptr;        // child; dropped with deleteLater
    FTPDataListener* m_server = nullptr;   // child; dropped with deleteLater
    bool m_finished = false;
    bool m_connected = false;
    bool m_sendAllowed = false;
    bool m_uploadStarted = false;
    bool m_selfClosed = false;    // we closed after the last chunk
    bool m_transferBegun = false; // the server's 150/125 came
    bool m_tlsStarted = false;
    bool m_closeNotify = false;   // the server's TLS closing alert came
    bool m_confirmed = false;     // the server's final reply came first
    bool m_commandSent = false;   // the transfer command went out
    QTimer* m_endWait = nullptr;  // child: the bounded wait for an upload's end
    qint64 m_unacknowledged = 0;  // bytes in flight when that wait last started
    QPointer<FTPDataEnd> m_end;   // the connection's own end, child; dropped with Drop
    QByteArray m_ioBuffer;        // every read and write of file data
    QElapsedTimer m_refreshClock;
    qint64 m_writebackFrom = 0;   // a download's bytes not yet handed to the disk
    qint64 m_received = 0;        // a download's bytes on this connection
    qint64 m_unsentFrom = 0;      // a direct upload's block in m_ioBuffer not yet
    qint64 m_unsentTo = 0;        // taken by the kernel

    QString FileName;
    bool FileList = false;
    qint64 BytesSent = 0;
    qint64 ByteCount = 0;
    std::unique_ptr<QFile> DataStream;  // upload source
    std::unique_ptr<QSaveFile> bs;      // new download, renamed at success
    std::unique_ptr<QFile> restartFile; // restarted download, appended to
    ftp::DownloadBatch m_batch;         // a tree download's finished files
    QFile* m_batchFile = nullptr;       // its file being fetched, owned by m_batch
};
