#pragma once
// The FTP client's session: its settings, the control and data connections,
// the inactivity timer, the step driver and every operation the client
// offers. Each operation is a step machine: its starter records the session
// type and runs the first step; every final reply line of the server then
// calls the machine of that type, which sends the next command through
// NextFTPStep or ends the operation. The outcome reaches the program only
// through the status sink (FTPStatusInstance). Nothing here blocks: the
// client runs on the UI thread, driven by socket and timer events.

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QStringConverter>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <functional>

#include "ftp/FTPDirList.h"
#include <memory>
#include <optional>
#include <vector>

class FTPCommandSocket;
class FTPConnectionTimer;
class FTPDataSocket;
class FTPStatusClass;
class QTimer;

class FTPSessionClass : public QObject {
    Q_OBJECT
    friend class FTPCommandSocket;
    friend class FTPConnectionTimer;
    friend class FTPDataSocket;

public:
    // Every step of every machine. A machine switches on the few it uses;
    // CurrentFTPStep shows the step's name (StepName) in the log's words.
    enum class Step {
        None, Start, Connect, Auth, Pbsz, Prot, User, Pass, Cwd, Type,
        Pasv, NotPasv, Port, Next, Pwd, List, ListEnd, Quit,
        Status, System, Cdup, Mkd, Rmd, Abort, From, To, Done,
        GetFile, Rest, Retr, FileEnd, Size, Stor, DeleteFile, Dele, GetFiles,
        // The tree download's first step, which the log shows as "Start".
        StartTree,
        // The directory-tree walks.
        GetFileLoop, Parent, ParentPwd, DeleteFileLoop, RemoveSubDir, RemoveTopDir,
        SendFile, UpDir, UserDir, MakeDir, ServerDir, MakeTopDir,
        // A walk on the logon asks where it begins, to return there when
        // it is aborted.
        TopPwd,
    };
    static QString StepName(Step step);

    // Which machine the reply lines go to.
    enum class SessionType {
        None, AbortTransfer, ChangeDir, ParentDir, PutDir, PutDirImmediate, PutFile,
        PutSingleFile, RestartPutSingleFile, GetDirList, GetDirListImmediate, GetFile,
        GetSingleFile, RestartGetSingleFile, GetDir, GetDirImmediate, DeleteFile,
        DeleteSingleFile, DeleteDir, DeleteDirImmediate, RemoveDir, MakeDir, RenameFile,
        RenameSingleFile, ChmodSingleFile, GetWorkingDir, Logon, Logoff, GetSystemInfo,
        GetStatus, SITECommand, DirectCommand,
    };
    static QString SessionTypeName(SessionType type);

    FTPSessionClass();
    ~FTPSessionClass() override;

    // Settings.
    void SetLoginInfo(const QString& server, const QString& userID, const QString& password);
    void SetLocalDirectoryPathName(const QString& path);
    void SetServerDirectoryPathName(const QString& path);
    QString GetLocalDirectoryPathName() const { return LocalDirectory; }
    QString GetServerDirectoryPathName() const { return ServerDirectory; }
    QString GetCurrentFTPStep() const { return StepName(CurrentFTPStep); }
    QString GetFTPSessionType() const { return SessionTypeName(FTPSessionType); }
    SessionType Type() const { return FTPSessionType; }
    Step CurrentStep() const { return CurrentFTPStep; }
    void SetTimeoutSeconds(int seconds);
    // How long an abort, or the wind-up behind an error or a time-out
    // (ABOR, the NOOP that settles it, the way back to the walk's first
    // folder), may take in all; the time-out when that is shorter. A server
    // that has not answered by then loses the logon.
    static constexpr int kWindUpBoundMs = 5000;
    int WindUpBoundMs() const { return std::min(Timeout, kWindUpBoundMs); }
    void SetStatusReporting(bool on);
    // Replaces the status sink (tests record the calls with their own).
    void SetStatusSink(std::unique_ptr<FTPStatusClass> sink);
    FTPStatusClass* StatusSink() const { return FTPStatusInstance.get(); }
    void SetServerEncoding(QStringConverter::Encoding encoding);
    void SetLocalFolderItem(const QFileInfo& item);
    void SetDataPortRange(int lowest, int highest);
    void NextDataPort();

    // File queue and paths (last in, first out).
    void AddFileName(const QString& name);
    QString GetNextFileName();
    int GetFileCount() const;
    void DeleteFileName(const QString& name);
    QString GetDirFromPath(const QString& path) const;
    QString GetFileFromPath(const QString& path) const;
    QString UpOneLocalDirectory(const QString& path) const;
    int GetCurrentDirectoryIndex(const QString& path) const;
    bool GetFiles(const QString& prefix, const QString& path);
    // A second queue, of local items (last in, first out); an empty
    // QFileInfo when it is empty.
    void AddFile(const QFileInfo& item);
    QFileInfo GetNextFolderItem();
    // Deletes the given item (a file, a link, or a folder only when it is
    // empty). Nothing is reported.
    void DeleteLocalFile(const QFileInfo& item);
    const QStringList& FileQueue() const { return Files; }
    // What each entry of a GetFiles list asks for.
    enum class EntryKind { File, Enter, Leave };
    const QVector<EntryKind>& FileKinds() const { return FileEntryKinds; }

    // Operations. Each returns at once; the end arrives through the sink.
    void Logon();
    void Logoff();
    void GetDirList();
    void StartGetDirList();
    void GetStatus();
    void GetSystemInfo();
    void ChangeDir();
    void ParentDir();
    void MakeDir();
    void RemoveDir();
    void ChmodSingleFile();
    void RenameSingleFile();
    void GetWorkingDir();
    void AbortTransfer();
    void SITECommand(const QString& command);
    void DirectCommand(const QString& command);
    void GetSingleFile();
    void RestartGetSingleFile();
    void PutSingleFile();
    void RestartPutSingleFile();
    void DeleteSingleFile();
    void StartGetFile();
    void StartPutFile();
    void StartDeleteFile();
    void StartRenameFile();
    // Directory trees: on the logged-on connection, or in a session of
    // their own.
    void GetDir();
    void PutDir();
    void DeleteDir();
    void StartGetDir();
    void StartPutDir();
    void StartDeleteDir();

    // The step driver.
    void NextFTPStep(Step step, const QString& command, const QString& statusText);
    void ParseCommandBuffer();
    void ParseCommandBuffer(int code);
    void EndFTPSession(const QString& message);
    // Ends whatever runs and closes both connections, logged on or not;
    // the message is the end report of a running operation, even empty.
    void CancelFTPSession(const QString& message);
    void ResetConnectionTimer();
    // True when no server, user or password is set.
    bool VerifyNoLogin() const;
    // Seconds since the session was made.
    double CalcSessionTime() const;
    // Connects the data socket to `port` at the control connection's peer;
    // false (nothing done) for no port or no connections.
    bool SetPassivePort(int port);

    // Port arithmetic of the data-connection set-up (pure text in, value out).
    static int CalculatePassivePort(const QString& reply);
    static QString CalculatePassiveAddress(const QString& reply);
    // "a,b,c,d,hi,lo" for an IPv4 address (IPv4-mapped ones converted);
    // empty when the address has no IPv4 form.
    static QString BuildPortString(const QHostAddress& local, int port);
    static bool SuccessfulMessage(const QString& text);
    // The reply code at the start of a line's first field; 0 without one.
    static int ReplyCode(const QString& line);
    // A server path with runs of "/" collapsed and a trailing "/" dropped
    // (except for the root itself).
    static QString NormalisedPath(const QString& path);

    // State an observer may read.
    // No operation runs: none has started, or the last one has ended.
    bool IsEnded() const { return !m_op; }
    bool HasSockets() const { return CommandSocket != nullptr && DataSocket != nullptr; }
    FTPDataSocket* Data() const { return DataSocket; }
    FTPConnectionTimer* Timer() const { return ConnectionTimer; }
    int TimeoutMs() const { return Timeout; }
    int DataPortLow() const { return DataPortStart; }
    int DataPortHigh() const { return DataPortEnd; }

    // Public settings and results.
    QString ServerAddress;
    QString ServerUserID;
    QString ServerPassword;
    QByteArray Buffer;
    qint64 SendBufferSize = 2048;
    qint64 BytesReceived = 0;
    int CurrentDirectoryIndex = 0;
    int CurrentFileIndex = 0;
    QString DirectoryFileList;
    // The server tree a directory-tree walk has met and not yet left.
    std::vector<ftp::FTPDirectoryClass> DirList;
    bool NT = false;
    QStringList Paths;
    int DataPort = 30003;
    bool UseNameList = false;
    QString ChmodMask;
    QStringConverter::Encoding ServerTextEncoding = QStringConverter::Latin1;
    bool ShowInvisible = false;
    int CommandPort = 21;
    QString TessferCRLF = QStringLiteral("\r\n");
    QString CurrentWorkingDirectory;
    QString ID;
    bool PassiveMode = true;
    QString FTPTransferType = QStringLiteral("I");
    qint64 RestartByteCount = 0;
    bool FTPS = false;
    // TLS settings of both connections: TLS 1.2 or later, peers verified
    // against these CA certificates (the system's unless a caller sets them).
    QSslConfiguration SslConfiguration;
    // "PROT P" was accepted: every data connection is TLS as well.
    bool ProtectedData = false;

private:
    friend struct FTPSessionTestAccess;
    using Machine = void (FTPSessionClass::*)(const QString& line, int code);

    // Deletes the file of that name in the local folder; a name that is no
    // plain name (a path, "..") is refused, so nothing outside the folder
    // goes. Nothing is reported.
    void DeleteLocalFile(const QString& name);
    struct MachineRow {
        SessionType type;
        const char* name;
        Machine machine;
    };
    static const MachineRow kMachines[];
    static const MachineRow* RowOf(SessionType type);

    // What one operation has asked of the server and learnt from it: made
    // when the operation starts and dropped when it ends, so nothing of it
    // reaches the next one.
    // What one transfer (RETR, LIST, NLST, STOR) is held to: made by the
    // step that sends its command, so nothing of the one before reaches it.
    struct Transfer {
        // The byte count of a binary download: its 150/125's, else the one
        // the machine knew before (SIZE's answer, the listed size); -1 for
        // none.
        qint64 expected = -1;
        // What the command asked for, which the server may echo in its
        // replies: no count is read from inside it.
        QString name;
    };
    // A directory-tree walk's own state.
    struct Walk {
        // What follows the data-connection set-up, how many set-ups the
        // walk has made, and the directory a CDUP should have left.
        void (FTPSessionClass::*afterSetup)() = nullptr;
        int setups = 0;
        QString leftDirectory;
        // The folders the walk has listed, and the depth of its first.
        QSet<QString> walked;
        qsizetype topDepth = 0;
        // The local folder a download walk started in (LeaveWalkLocalFolder).
        QString localTop;
        // The server folder a walk on the logon started in; empty until
        // its PWD is answered (nothing has moved the logon before that).
        QString serverTop;
    };
    struct Operation {
        bool started = false; // its first step has run
        // Final replies the server owes: one per command sent (the greeting
        // counts as one). An abort counts none: until the NOOP behind its
        // ABOR is answered, at least one is owed (AbortUnsettled).
        int owed = 0;
        QString setupStatusPrefix;
        std::unique_ptr<Transfer> transfer;
        // The server folder an aborted walk began in: the abort goes back
        // there once ABOR is answered.
        QString returnTo;
        // The aborted walk had asked the server to remove returnTo itself:
        // the way back may find it gone.
        bool returnMayBeGone = false;
        // An abort that winds up an operation ended by an error (WindUp):
        // the error it reports at its end, in place of "Transfer Aborted".
        std::optional<QString> failure;
        // The end drops the logon rather than winding up on it (a stray
        // reply, a failed control connection).
        bool noReturn = false;
        // The inactivity timer ended it.
        bool timedOut = false;
        // The server has said something since the last command went out: a
        // time-out then is a transfer that stalls, not a server gone quiet.
        bool heard = true;
        // A failure keeps the logged-on connections (operations on them) or
        // closes them (operations in a session of their own).
        bool keepConnections = false;
        QString directCommand; // SITE and direct commands
        int passivePort = 0;   // the last PASV reply's port
        Walk walk;
        // The data connection's failure while a reply was owed: the
        // operation's end once that reply has come (or not).
        QString dataFailure;
    };

    // Shared steps of every starter.
    class DispatchGuard;
    // Opens the operation a starter begins; false (and the starter's own
    // error report) while another one runs.
    bool OpenOperation();
    bool RefuseWhileRunning();
    bool PrepareImmediate(SessionType type);
    void BeginFullSession(SessionType type, const QString& statusText, bool keepConnections,
                          Step first = Step::Connect);
    bool SocketsActive();
    void DropSockets();
    // Ends the logged-on connection but keeps its objects, so that the next
    // operation on it says "Connection Lost.".
    void DropLogon();
    // The end of an operation: its one report (an empty message only when
    // `reportEmpty`), the timer off, and both connections closed on `close`.
    void EndOperation(const QString& message, bool close, bool reportEmpty);
    void Dispatch(const QString& line, int code);
    bool IsFinalLine(const QString& line);
    // Bytes of the control connection, marked stray when nothing is owed.
    void Receive(const QByteArray& bytes);
    // A reply no command asked for: logged, never dispatched, and the logon
    // goes with it.
    void StrayReply(const QString& line, int code);
    // The byte count "(N bytes)" of a 150/125 reply, read outside every
    // echo of the requested name (and of its last path element), the last
    // such one winning; -1 without one.
    static qint64 AnnouncedBytes(const QString& line, const QString& name);
    // The size a "213 <size>" reply gives; -1 for any other reply.
    static qint64 SizeFromReply(const QString& line, int code);
    // Sends a transfer command for `name` (RETR, STOR; a listing names
    // none) and makes the record of that transfer.
    void SendTransferCommand(Step step, const QString& command, const QString& name, const QString& statusText,
                             qint64 expected = -1);
    // Files go as they are (TYPE I): only then is a download held to a
    // byte count.
    bool BinaryTransfer() const;
    // A download is whole when it brought the count it is held to;
    // otherwise the operation ends naming both.
    bool TransferWhole();
    void Succeed(const QString& message);
    void ReplyError(const QString& line, bool crForm = false);
    void UnknownStep();
    QString BufferText() const;
    // Runs a machine entry that an event (TLS, data end) brings, never
    // inside another line's handling.
    void RunWhenIdle(const std::function<void()>& action);
    static bool IsDataDone(int code);
    void PumpLines();
    void SchedulePump();
    void SetStep(Step step);

    // Events of the owned objects.
    void OnControlData(const QByteArray& bytes);
    void OnControlError(int code, const QString& text);
    void OnControlEncrypted();
    void OnTimeout();
    void OnDataFinished();
    // The data connection failed on the server's side. While the server
    // owes a reply, the operation waits a bounded time for it: a refusal
    // there (a server that refuses STOR may close the data connection
    // before its 550 arrives) is the end the user sees, and the logon
    // stays; a confirmation or no reply ends with `message`.
    void DataConnectionFailed(const QString& message);
    void OnReplyWaitOver();

    // The logon sequence, shared by Logon and every full-session machine.
    // Returns true when it handled the line; `loggedOn` runs after PASS 230.
    bool LogonSequenceStep(const QString& line, int code, void (FTPSessionClass::*loggedOn)());
    void LogonLoggedOn();
    // The data-connection set-up; `next` runs once the connection is ready.
    // `statusPrefix` goes before the set-up's status texts.
    void EnterDataSetup(const QString& statusPrefix = QString());
    bool DataSetupStep(const QString& line, int code, void (FTPSessionClass::*next)());
    bool CalcSetPassivePort(const QString& line);
    static bool IsDataPort(int port);
    bool StartListening();
    void NextAfterSetup();
    void ListCommandStep();
    void ListingLoggedOn();
    void FileSessionLoggedOn();
    void NextFileOfSession();
    void SendTransferType();
    bool FileSessionStep(const QString& line, int code, bool fullSession, const QString& success,
                         void (FTPSessionClass::*afterSetup)());
    void PutAfterSetup();
    void FileDone(const QString& success);
    // The QUIT ending of every full-session machine.
    void QuitStep(const QString& successMessage);
    // Check a name before anything naming it is sent or created: a plain
    // name that is a local file too, or a path used on the server only.
    bool SafeName(const QString& name);
    bool SafeServerPath(const QString& name);
    bool Encodable(const QString& text) const;
    bool RefuseUnencodable(const QString& name);
    bool QueuedNamesSafe(qsizetype count, bool serverPaths);
    bool FullSessionNamesSafe(bool serverPaths);

    // Step machines.
    void ExecuteLogonSteps(const QString& line, int code);
    void ExecuteLogoffSteps(const QString& line, int code);
    void ExecuteGetDirListImmediateSteps(const QString& line, int code);
    void ExecuteGetDirListSteps(const QString& line, int code);
    bool ListingSteps(const QString& line, int code);
    void ListingComplete();
    void ExecuteStatusSteps(const QString& line, int code);
    void ExecuteSystemInfoSteps(const QString& line, int code);
    void QuerySteps(const QString& line, int code, bool status);
    void ExecuteChangeDirSteps(const QString& line, int code);
    void ExecuteParentDirSteps(const QString& line, int code);
    void ExecuteMakeDirSteps(const QString& line, int code);
    void ExecuteRemoveDirSteps(const QString& line, int code);
    void ExecuteChmodSingleFileSteps(const QString& line, int code);
    void ExecuteRenameSingleFileSteps(const QString& line, int code);
    void ExecuteGetWorkingDirSteps(const QString& line, int code);
    void ExecuteAbortTransferSteps(const QString& line, int code);
    void ExecuteSITESteps(const QString& line, int code);
    void RenamePairStep(const QString& line, int code);
    void SingleCommandStep(const QString& line, int code, Step commandStep, const QString& command,
                           const QString& statusText, int successCode, const QString& success);

public:
    // Overridable: a caller may handle its own command's replies.
    virtual void ExecuteDirectCommandSteps(const QString& line, int code);

private:
    void ExecuteGetSingleFileSteps(const QString& line, int code);
    void ExecuteRestartGetSingleFileSteps(const QString& line, int code);
    void GetFileSteps(const QString& line, int code, bool restart, bool fullSession);
    void ExecuteGetFileSteps(const QString& line, int code);
    void ExecutePutSingleFileSteps(const QString& line, int code);
    void ExecuteRestartPutSingleFileSteps(const QString& line, int code);
    void ExecutePutFileSteps(const QString& line, int code);
    void PutFileSteps(const QString& line, int code, bool restart, bool fullSession);
    void ExecuteDeleteSingleFileSteps(const QString& line, int code);
    void ExecuteDeleteFileSteps(const QString& line, int code);
    void DeleteFileSteps(const QString& line, int code, bool fullSession);
    void ExecuteRenameFileSteps(const QString& line, int code);
    void SingleFileComplete();
    void UploadComplete();
    // The final reply of a transfer (`replyStep`) and the end of its data
    // connection (`endStep` waits for it), in either order, then `done`.
    bool AwaitTransferEnd(const QString& line, int code, Step replyStep, Step endStep,
                          void (FTPSessionClass::*done)());

    // The directory-tree walks.
    void ExecuteGetDirImmediateSteps(const QString& line, int code);
    void ExecuteGetDirSteps(const QString& line, int code);
    void ExecuteDeleteDirImmediateSteps(const QString& line, int code);
    void ExecuteDeleteDirSteps(const QString& line, int code);
    void ExecutePutDirImmediateSteps(const QString& line, int code);
    void ExecutePutDirSteps(const QString& line, int code);
    void GetTreeSteps(const QString& line, int code, bool fullSession);
    void DeleteTreeSteps(const QString& line, int code, bool fullSession);
    void PutTreeSteps(const QString& line, int code, bool fullSession);
    bool TreeCommonStep(const QString& line, int code);
    void ResetTree(const QString& rootName);
    // A download walk that ends early, or is aborted, gives the session
    // back the local folder it started in, not the one it had reached.
    void LeaveWalkLocalFolder();
    // The server folder an abort now should return to: where the running
    // walk began (or where a running abort returns to); empty for none.
    QString WalkServerTop() const;
    // The PWD a walk on the logon starts with, and its answer: recorded,
    // then `next` runs. True when the line was the answer.
    void AskWalkTop();
    bool WalkTopStep(const QString& line, int code, void (FTPSessionClass::*next)());
    // An abort or a wind-up runs against its own bound (kWindUpBoundMs),
    // started when it takes over and extended by nothing.
    void StartWindUpBound();
    void SendAbort();
    // True while an abort waits for the NOOP's reply that settles it:
    // every reply before that one is the abort's, none is stray.
    bool AbortUnsettled() const;
    // No reply is owed any more: whatever is already here answers nothing.
    void NothingOwed();
    // ABOR is answered: back to the walk's first folder, if any, then done.
    void AbortDone();
    // The end of an abort or of a wind-up: "Transfer Aborted", or the
    // error that began the wind-up; `note` is added to either.
    void AbortFinished(const QString& note = QString());
    // A reply an abort did not expect: the error that began a wind-up
    // stands (with `addition` appended); an abort of its own names the line.
    void AbortRefused(const QString& line, const QString& addition = QString());
    // What a walk that ends leaves behind: its local folder is put back at
    // once; the server folder it began in (empty for none, or for no walk)
    // and the error of a wind-up under way are returned, for the abort or
    // the wind-up that takes the operation over to put back and report.
    struct WalkEnd {
        QString returnTo;
        std::optional<QString> failure;
        bool returnMayBeGone = false;
    };
    WalkEnd LeaveWalk();
    // The one road out of an operation on the logon that an error ends
    // while the server is still owed replies or a walk has moved the
    // server's current folder: the owed replies are absorbed behind an
    // ABOR, the folder is put back with a CWD (LeaveWalk, AbortDone), and
    // `failure` is reported only then, the logon kept. False (nothing done)
    // when there is nothing to wind up or no connection to do it on.
    bool WindUp(const QString& failure);
    // A server folder as a walk on the logon reads it: a relative name is
    // taken from the folder the walk began in.
    QString WalkFolder(const QString& folder) const;
    void TreeSetup(void (FTPSessionClass::*next)(), const QString& statusPrefix = QString());
    void TreeTypeA();
    void TreeListed();
    bool WalkMayEnter(const QString& path);
    bool WalkTopListed();
    void TreeDone(const QString& success);
    int TreeIndex();
    bool MakeLocalFolder(const QString& serverPath);
    void GetTreeSetUpTop();
    void GetTreeTop();
    void GetTreeNextFile();
    void GetTreeFileDone();
    void GetTreeFiles();
    void GetTreeFileType();
    void TreeNextSubDir();
    void GetTreeEnterSubDir();
    void DeleteTreeTopCwd();
    void DeleteTreeTopPwd();
    void DeleteTreeFileLoop();
    void DeleteTreeEnterSubDir();
    void PutTreeList();
    void PutTreeLoggedOn();
    void PutTreeType();
    void PutTreeIteration();
    void PutTreeSendEntry();
    void PutTreeFileDone();
    void PutTreeNext();

    QString ServerDirectory;
    QString LocalDirectory;
    QStringList Files;
    QVector<EntryKind> FileEntryKinds;
    QList<QFileInfo> FileFolderItems;
    int DataPortStart = 30003;
    int DataPortEnd = 30100;
    int Timeout = 20000;
    std::unique_ptr<FTPStatusClass> FTPStatusInstance;
    SessionType FTPSessionType = SessionType::None;
    QString FileDelimiter = QStringLiteral("/");
    int FileCount = 0;
    QString DeleteDirectory;
    FTPDataSocket* DataSocket = nullptr;       // child of the session
    Step CurrentFTPStep = Step::None;
    FTPConnectionTimer* ConnectionTimer = nullptr; // child of the session
    QTimer* m_replyWait = nullptr; // child: the wait for a reply after a data failure
    FTPCommandSocket* CommandSocket = nullptr; // child of the session
    double SessionStartTime = 0;

    // The running operation; null between operations.
    std::unique_ptr<Operation> m_op;
    int m_dispatchDepth = 0;
    bool m_pumpScheduled = false;
    QString m_multiLineCode;    // code of the multi-line reply being received
    QString m_replyText;        // the lines of the reply being received
    QString m_lastReply;        // the whole of the last final reply
    // Bytes at the front of Buffer that came while no reply was owed.
    qsizetype m_strayBytes = 0;
    // The end report of the next operation when a stray "421" ended the
    // logon between operations.
    QString m_dropText;
    bool m_tlsPending = false;  // AUTH TLS accepted, handshake running
    // The control connection's TLS session and protocol, which protected
    // data connections resume.
    QByteArray m_tlsSession;
    QSsl::SslProtocol m_tlsProtocol = QSsl::UnknownProtocol;
    // DirList's nodes by normalised path, the first node of a path winning:
    // appended nodes are indexed at the next look-up, a removed last node
    // leaves the map through EraseTreeNode, and any other change to DirList
    // (found by checking the node a look-up returns) rebuilds the map.
    void EraseTreeNode(int index);
    void IndexTreeNodes() const;
    mutable QHash<QString, int> m_dirIndex;
    mutable size_t m_dirIndexed = 0;
};
