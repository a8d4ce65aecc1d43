// The session object and its step driver: settings, starters' shared
// steps, NextFTPStep, the reply dispatch and the end of an operation.

#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSockets.h"
#include "ftp/FTPStatusClass.h"
#include "platform/Events.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// A reply line is never longer than this; a server that sends more without
// a line end is broken or hostile, and the operation ends.
constexpr qsizetype kMaxReplyLine = 64 * 1024;

const QByteArray kCrLf("\r\n");

// The data connection's end, handed to a machine waiting for it.
constexpr int kDataDone = -1000;

// How long an operation whose data connection failed waits for the reply
// the server still owes.
constexpr int kReplyWaitMs = 5000;

const char* const kStepNames[] = {
    "", "START", "CONNECT", "AUTH", "PBSZ", "PROT", "USER", "PASS", "CWD", "TYPE",
    "PASV", "NOTPASV", "PORT", "NEXT", "PWD", "LIST", "LISTEND", "QUIT",
    "STATUS", "SYSTEM", "CDUP", "MKD", "RMD", "ABORT", "FROM", "TO", "DONE",
    "GETFILE", "REST", "RETR", "FILEEND", "SIZE", "STOR", "DELETEFILE", "DELE", "GETFILES",
    "Start",
    "GETFILELOOP", "PARENT", "PARENTPWD", "DELETEFILELOOP", "REMOVESUBDIR", "REMOVETOPDIR",
    "SENDFILE", "UPDIR", "USERDIR", "MAKEDIR", "SERVERDIR", "MAKETOPDIR",
    "TOPPWD",
};

// The success texts: EndFTPSession reports these through Successful_FTP and
// every other text through Error_FTP.
const char* const kSuccessMessages[] = {
    "File has been deleted.",
    "The file list has been transferred.",
    "File Transfer Complete.",
    "File Rename Complete.",
    "The directory has been deleted.",
    "Directory Transfer Complete.",
    "Directory Change Complete.",
    "Empty Directory Removed.",
    "Directory Created.",
    "The working directory has been transferred.",
    "Connected to Vantorel server.",
    "Logoff Complete.",
    "Chmod Command Complete.",
    "System information received.",
};

} // namespace

using Type = FTPSessionClass::SessionType;
using Step = FTPSessionClass::Step;

// One row per session type, in the order the dispatch compares them.
const FTPSessionClass::MachineRow FTPSessionClass::kMachines[] = {
    {Type::AbortTransfer, "AbortTransfer", &FTPSessionClass::ExecuteAbortTransferSteps},
    {Type::ChangeDir, "ChangeDir", &FTPSessionClass::ExecuteChangeDirSteps},
    {Type::ParentDir, "ParentDir", &FTPSessionClass::ExecuteParentDirSteps},
    {Type::PutDir, "PutDir", &FTPSessionClass::ExecutePutDirSteps},
    {Type::PutDirImmediate, "PutDirImmediate", &FTPSessionClass::ExecutePutDirImmediateSteps},
    {Type::PutFile, "PutFile", &FTPSessionClass::ExecutePutFileSteps},
    {Type::PutSingleFile, "PutSingleFile", &FTPSessionClass::ExecutePutSingleFileSteps},
    {Type::RestartPutSingleFile, "RestartPutSingleFile", &FTPSessionClass::ExecuteRestartPutSingleFileSteps},
    {Type::GetDirList, "GetDirList", &FTPSessionClass::ExecuteGetDirListSteps},
    {Type::GetDirListImmediate, "GetDirListImmediate", &FTPSessionClass::ExecuteGetDirListImmediateSteps},
    {Type::GetFile, "GetFile", &FTPSessionClass::ExecuteGetFileSteps},
    {Type::GetSingleFile, "GetSingleFile", &FTPSessionClass::ExecuteGetSingleFileSteps},
    {Type::RestartGetSingleFile, "RestartGetSingleFile", &FTPSessionClass::ExecuteRestartGetSingleFileSteps},
    {Type::GetDir, "GetDir", &FTPSessionClass::ExecuteGetDirSteps},
    {Type::GetDirImmediate, "GetDirImmediate", &FTPSessionClass::ExecuteGetDirImmediateSteps},
    {Type::DeleteFile, "DeleteFile", &FTPSessionClass::ExecuteDeleteFileSteps},
    {Type::DeleteSingleFile, "DeleteSingleFile", &FTPSessionClass::ExecuteDeleteSingleFileSteps},
    {Type::DeleteDir, "DeleteDir", &FTPSessionClass::ExecuteDeleteDirSteps},
    {Type::DeleteDirImmediate, "DeleteDirImmediate", &FTPSessionClass::ExecuteDeleteDirImmediateSteps},
    {Type::RemoveDir, "RemoveDir", &FTPSessionClass::ExecuteRemoveDirSteps},
    {Type::MakeDir, "MakeDir", &FTPSessionClass::ExecuteMakeDirSteps},
    {Type::RenameFile, "RenameFile", &FTPSessionClass::ExecuteRenameFileSteps},
    {Type::RenameSingleFile, "RenameSingleFile", &FTPSessionClass::ExecuteRenameSingleFileSteps},
    {Type::ChmodSingleFile, "ChmodSingleFile", &FTPSessionClass::ExecuteChmodSingleFileSteps},
    {Type::GetWorkingDir, "GetWorkingDir", &FTPSessionClass::ExecuteGetWorkingDirSteps},
    {Type::Logon, "Logon", &FTPSessionClass::ExecuteLogonSteps},
    {Type::Logoff, "Logoff", &FTPSessionClass::ExecuteLogoffSteps},
    {Type::GetSystemInfo, "GetSystemInfo", &FTPSessionClass::ExecuteSystemInfoSteps},
    {Type::GetStatus, "GetStatus", &FTPSessionClass::ExecuteStatusSteps},
    {Type::SITECommand, "SITECommand", &FTPSessionClass::ExecuteSITESteps},
    {Type::DirectCommand, "DirectCommand", &FTPSessionClass::ExecuteDirectCommandSteps},
};

const FTPSessionClass::MachineRow* FTPSessionClass::RowOf(SessionType type)
{
    for (const MachineRow& row : kMachines)
        if (row.type == type)
            return &row;
    return nullptr;
}

static_assert(std::size(kStepNames) == static_cast<size_t>(Step::TopPwd) + 1, "one name per step");

QString FTPSessionClass::StepName(Step step)
{
    return QString::fromLatin1(kStepNames[static_cast<int>(step)]);
}

QString FTPSessionClass::SessionTypeName(SessionType type)
{
    const MachineRow* row = RowOf(type);
    return row ? QString::fromLatin1(row->name) : QString();
}

FTPSessionClass::FTPSessionClass()
{
    DataPortStart = 30003;
    DataPortEnd = 30100;
    DataPort = DataPortStart + static_cast<int>(QRandomGenerator::global()->generateDouble() * (DataPortEnd - DataPortStart));
    SslConfiguration = QSslConfiguration::defaultConfiguration();
    SslConfiguration.setProtocol(QSsl::TlsV1_2OrLater);
    SslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ConnectionTimer = new FTPConnectionTimer(this);
    FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
    SessionStartTime = static_cast<double>(platform::Microseconds());
}

FTPSessionClass::~FTPSessionClass() = default;

// --- Settings ---------------------------------------------------------

void FTPSessionClass::SetLoginInfo(const QString& server, const QString& userID, const QString& password)
{
    ServerAddress = server;
    ServerUserID = userID;
    ServerPassword = password;
}

void FTPSessionClass::SetLocalDirectoryPathName(const QString& path) { LocalDirectory = path; }
void FTPSessionClass::SetServerDirectoryPathName(const QString& path) { ServerDirectory = path; }
void FTPSessionClass::SetTimeoutSeconds(int seconds) { Timeout = seconds * 1000; }

void FTPSessionClass::SetStatusReporting(bool on)
{
    if (on)
        FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
}

void FTPSessionClass::SetStatusSink(std::unique_ptr<FTPStatusClass> sink)
{
    FTPStatusInstance = std::move(sink);
    if (FTPStatusInstance)
        FTPStatusInstance->Session = this;
}

void FTPSessionClass::SetServerEncoding(QStringConverter::Encoding encoding) { ServerTextEncoding = encoding; }

// A folder is the local folder itself; a file names its folder and is
// queued.
void FTPSessionClass::SetLocalFolderItem(const QFileInfo& item)
{
    if (item.isDir()) {
        LocalDirectory = item.absoluteFilePath() + FileDelimiter;
        return;
    }
    LocalDirectory = GetDirFromPath(item.absoluteFilePath());
    AddFileName(item.fileName());
}

void FTPSessionClass::SetDataPortRange(int lowest, int highest)
{
    DataPortStart = lowest;
    DataPortEnd = highest;
    DataPort = lowest + static_cast<int>(QRandomGenerator::global()->generateDouble() * (highest - lowest));
}

void FTPSessionClass::NextDataPort()
{
    ++DataPort;
    if (DataPort > DataPortEnd)
        DataPort = DataPortStart;
}

// --- Shared steps of the starters ---------------------------------------

bool FTPSessionClass::SocketsActive()
{
    if (!DataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return false;
    }
    if (!CommandSocket) {
        EndFTPSession(QStringLiteral("Command Socket is no longer active."));
        return false;
    }
    if (CommandSocket->IsConnected())
        return true;
    EndFTPSession(m_dropText.isEmpty() ? QStringLiteral("Connection Lost.") : m_dropText);
    return false;
}

bool FTPSessionClass::RefuseWhileRunning()
{
    if (!m_op || !m_op->started)
        return false;
    // The running operation keeps its state and its one end report.
    if (FTPStatusInstance)
        FTPStatusInstance->Error_FTP(QStringLiteral("An FTP operation is already running."));
    return true;
}

// A starter that checks its names before it begins opens the operation
// first; its begin then goes on with the same one.
bool FTPSessionClass::OpenOperation()
{
    if (RefuseWhileRunning())
        return false;
    if (!m_op)
        m_op = std::make_unique<Operation>();
    return true;
}

// An immediate operation runs on the connections Logon left open. State is
// set before the first step runs, so that nothing the first step lets run
// sees the old operation's state.
bool FTPSessionClass::PrepareImmediate(SessionType type)
{
    // An abort takes over the running transfer, and the reply that one is
    // still owed with it.
    const int owedBefore = type == SessionType::AbortTransfer && m_op ? m_op->owed : 0;
    if (type == SessionType::AbortTransfer)
        m_op.reset();
    else if (RefuseWhileRunning())
        return false;
    // Lines the server sent before this operation answer none of its
    // commands: they are read now, as stray.
    if (CommandSocket && owedBefore == 0 && !m_op) {
        CommandSocket->Poll();
        PumpLines();
    }
    if (!OpenOperation())
        return false;
    m_op->owed = owedBefore;
    m_op->keepConnections = true; // a missing connection never drops what is left
    if (!SocketsActive())
        return false;
    FTPSessionType = type;
    NT = false;
    // A multi-line reply left unfinished before this operation would hold
    // every reply of it.
    if (owedBefore == 0)
        m_multiLineCode.clear();
    ResetConnectionTimer();
    return true;
}

// A full-session operation (and Logon) opens new connections in place of
// the old ones and starts at the server's greeting.
void FTPSessionClass::BeginFullSession(SessionType type, const QString& statusText, bool keepConnections, Step first)
{
    if (!OpenOperation())
        return;
    DropSockets();
    FTPSessionType = type;
    NT = false;
    m_op->keepConnections = keepConnections;
    Buffer.clear();
    m_strayBytes = 0;
    m_multiLineCode.clear();
    m_dropText.clear();
    ProtectedData = false;
    m_tlsSession.clear();
    m_tlsProtocol = QSsl::UnknownProtocol;
    ResetConnectionTimer();
    NextFTPStep(first, QString(), statusText);
    if (!m_op)
        return;
    m_op->owed = 1; // the greeting
    DataSocket = new FTPDataSocket(this);
    CommandSocket = new FTPCommandSocket(this);
    CommandSocket->Connect(ServerAddress, CommandPort);
}

void FTPSessionClass::DropLogon()
{
    m_tlsPending = false;
    Buffer.clear();
    m_strayBytes = 0;
    m_multiLineCode.clear();
    if (CommandSocket)
        CommandSocket->Close();
    if (DataSocket)
        DataSocket->Reset();
}

void FTPSessionClass::DropSockets()
{
    m_tlsPending = false;
    if (CommandSocket) {
        CommandSocket->Drop();
        CommandSocket = nullptr;
    }
    if (DataSocket) {
        DataSocket->Drop();
        DataSocket = nullptr;
    }
}

// --- The step driver ----------------------------------------------------

class FTPSessionClass::DispatchGuard {
public:
    explicit DispatchGuard(FTPSessionClass* s) : m_s(s) { ++m_s->m_dispatchDepth; }
    ~DispatchGuard()
    {
        if (--m_s->m_dispatchDepth == 0)
            m_s->SchedulePump();
    }
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

private:
    FTPSessionClass* m_s;
};

void FTPSessionClass::SchedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_pumpScheduled = false;
        PumpLines();
    });
}

void FTPSessionClass::NextFTPStep(Step step, const QString& command, const QString& statusText)
{
    if (!m_op)
        return; // after an operation's end nothing more is sent
    m_op->started = true;
    // A command is one line: a name or path holding a line break would
    // smuggle a second command to the server.
    if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n')) ||
        command.contains(QChar(0))) {
        EndFTPSession(QStringLiteral("Error: a command holding a line break or NUL was not sent."));
        return;
    }
    ResetConnectionTimer();
    CurrentFTPStep = step;
    if (command.compare(QLatin1String("NOOP"), Qt::CaseInsensitive) == 0) {
        // The local NOOP: the machine handles a 200 at once, reported like
        // a server's line; nothing is sent, and lines already received stay
        // in Buffer. Should anything under the report let the event loop
        // run, a server line that comes meanwhile waits until this one has
        // been handled.
        DispatchGuard guard(this);
        const QString line = QStringLiteral("200 NOOP command successful.");
        if (FTPStatusInstance)
            FTPStatusInstance->Response_FTP(line);
        if (m_op)
            Dispatch(line, 200);
        return;
    }
    if (CommandSocket) {
        const QString wire = command.compare(QLatin1String("FORCENOOP"), Qt::CaseInsensitive) == 0
                                 ? QStringLiteral("NOOP")
                                 : command;
        if (!wire.isEmpty()) {
            QStringEncoder encoder(ServerTextEncoding);
            const QByteArray bytes = encoder.encode(wire + TessferCRLF);
            if (encoder.hasError()) {
                // Sent, it would name something else on the server.
                const bool password = wire.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive);
                EndFTPSession(QStringLiteral("Error: \"") + (password ? QStringLiteral("PASS") : wire) +
                              QStringLiteral("\" cannot be written in the server's text encoding."));
                return;
            }
            CommandSocket->Write(bytes);
            ++m_op->owed;
            m_op->heard = false;
        }
    }
    if (FTPStatusInstance) {
        FTPStatusInstance->Session = this;
        FTPStatusInstance->Response_FTP(command.contains(QLatin1String("PASS"), Qt::CaseInsensitive)
                                            ? QStringLiteral("PASS")
                                            : command);
        if (FTPStatusInstance)
            FTPStatusInstance->Status_FTP(statusText);
    }
}

int FTPSessionClass::ReplyCode(const QString& line)
{
    const QString field = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    qsizetype digits = 0;
    while (digits < field.size() && digits < 9 && field.at(digits).isDigit())
        ++digits;
    return digits == 0 ? 0 : field.left(digits).toInt();
}

// A multi-line reply ("ddd-" ... "ddd ") drives the machine once, on its
// last line; the lines before it are only reported. A bare "ddd" is final.
bool FTPSessionClass::IsFinalLine(const QString& line)
{
    if (!m_multiLineCode.isEmpty()) {
        m_replyText += QLatin1Char('\n') + line;
        if (line == m_multiLineCode || line.startsWith(m_multiLineCode + QLatin1Char(' '))) {
            m_multiLineCode.clear();
            m_lastReply = m_replyText;
            return true;
        }
        return false;
    }
    if (line.size() >= 4 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit() &&
        line.at(3) == QLatin1Char('-')) {
        m_multiLineCode = line.left(3);
        m_replyText = line;
        return false;
    }
    m_lastReply = line;
    return !line.startsWith(QLatin1Char(' '));
}

void FTPSessionClass::Receive(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (!m_op || m_op->owed == 0)
        m_strayBytes = Buffer.size() + bytes.size();
    Buffer += bytes;
}

// A server may echo the requested name, and a name may hold the very
// form of the count ("z (5 bytes).bin"): a count inside an echo of the
// name, or of its last path element, is part of the name.
qint64 FTPSessionClass::AnnouncedBytes(const QString& line, const QString& name)
{
    static const QRegularExpression count(QStringLiteral("\\((\\d{1,18}) bytes\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // reach[i]: the furthest end of an echo that starts at or before i.
    QList<qsizetype> reach(line.size() + 1, -1);
    const QString base = name.section(QLatin1Char('/'), -1);
    for (const QString& echoed : {name, base}) {
        if (echoed.isEmpty())
            continue;
        for (qsizetype at = line.indexOf(echoed); at >= 0; at = line.indexOf(echoed, at + 1))
            reach[at] = std::max(reach[at], at + echoed.size());
    }
    for (qsizetype i = 1; i < reach.size(); ++i)
        reach[i] = std::max(reach[i], reach[i - 1]);
    qint64 last = -1;
    for (QRegularExpressionMatchIterator it = count.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (reach[match.capturedStart()] < match.capturedEnd())
            last = match.captured(1).toLongLong();
    }
    return last;
}

qint64 FTPSessionClass::SizeFromReply(const QString& line, int code)
{
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const qint64 size = code == 213 && fields.size() == 2 ? fields.at(1).toLongLong(&ok) : -1;
    return ok && size >= 0 ? size : -1;
}

void FTPSessionClass::SendTransferCommand(Step step, const QString& command, const QString& name,
                                          const QString& statusText, qint64 expected)
{
    if (!m_op)
        return;
    m_op->transfer = std::make_unique<Transfer>(Transfer{expected, name});
    if (DataSocket)
        DataSocket->CommandSent();
    NextFTPStep(step, name.isEmpty() ? command : command + QLatin1Char(' ') + name, statusText);
}

bool FTPSessionClass::BinaryTransfer() const
{
    return FTPTransferType.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0;
}

void FTPSessionClass::StrayReply(const QString& line, int code)
{
    if (FTPStatusInstance)
        FTPStatusInstance->Status_FTP(QStringLiteral("Stray reply ignored: ") + line);
    // Whatever the server answers next may belong to something else: the
    // logon goes, and the operation (or the next one) names the reply.
    const QString end = code == 421 ? QStringLiteral("Error: ") + line
                                    : QStringLiteral("Error: the server sent a reply no command asked for: ") + line;
    if (m_op) {
        // Still owing a reply, the operation's end drops the logon before
        // its report runs.
        m_op->owed = 1;
        m_op->noReturn = true;
        EndFTPSession(end);
        return;
    }
    DropLogon();
    m_dropText = end;
}

void FTPSessionClass::ParseCommandBuffer()
{
    const qsizetype end = Buffer.indexOf(kCrLf);
    if (end < 0)
        return;
    DispatchGuard guard(this);
    const bool stray = m_strayBytes > 0;
    const QString line = QStringDecoder(ServerTextEncoding).decode(Buffer.left(end));
    Buffer.remove(0, end + kCrLf.size());
    m_strayBytes = std::max<qsizetype>(0, m_strayBytes - (end + kCrLf.size()));
    if (m_op)
        ResetConnectionTimer();
    const bool final = IsFinalLine(line);
    if (FTPStatusInstance)
        FTPStatusInstance->Response_FTP(line);
    if (!final)
        return;
    const int code = ReplyCode(line);
    // Every command owes one final reply; a reply that comes while none is
    // owed (after a success, between operations, while a local step runs,
    // or before the operation began) answers nothing.
    if (stray || !m_op || m_op->owed == 0) {
        StrayReply(line, code);
        return;
    }
    m_op->heard = true;
    if (code >= 200 && m_op->owed > 0)
        --m_op->owed;
    // An abort is answered in any order and number of replies: only the
    // NOOP's reply tells it is over, and until then nothing is stray.
    if (AbortUnsettled())
        m_op->owed = std::max(m_op->owed, 1);
    else if (code >= 200 && m_op->owed == 0)
        NothingOwed();
    if (code >= 200 && !m_op->dataFailure.isEmpty()) {
        // The reply a failed data connection waited for: a refusal goes to
        // the machine as if the connection had not failed first; anything
        // else cannot make the failed transfer whole.
        const QString failure = std::exchange(m_op->dataFailure, QString());
        if (code < 400) {
            EndFTPSession(failure);
            return;
        }
    }
    if (code == 150 || code == 125) {
        if (m_op->transfer)
            if (const qint64 announced = AnnouncedBytes(line, m_op->transfer->name); announced >= 0)
                m_op->transfer->expected = announced;
        if (DataSocket)
            DataSocket->BeginTransfer();
    } else if (code == 226 && DataSocket) {
        // Data and 226 with no 150 before them: a protected connection
        // still needs its handshake.
        DataSocket->BeginTransfer();
    }
    Dispatch(line, code);
}

void FTPSessionClass::NothingOwed()
{
    if (!m_op)
        return;
    m_op->owed = 0;
    // Whatever came with the last reply, or is in the socket before the
    // next command goes out, answers none of ours.
    if (CommandSocket)
        Receive(CommandSocket->ReadAll());
    m_strayBytes = Buffer.size();
}

void FTPSessionClass::ParseCommandBuffer(int code)
{
    if (!m_op)
        return;
    ResetConnectionTimer();
    Dispatch(QStringLiteral("x     "), code);
}

void FTPSessionClass::Dispatch(const QString& line, int code)
{
    const MachineRow* row = RowOf(FTPSessionType);
    if (!row || !row->machine)
        return;
    DispatchGuard guard(this);
    (this->*row->machine)(line, code);
}

// Hands every complete line to the driver, one at a time and never while
// another line is being handled: a line that arrives then (should a
// caller's handler let the event loop run) waits its turn in Buffer.
void FTPSessionClass::PumpLines()
{
    if (m_dispatchDepth > 0)
        return;
    // A socket does not signal again while its own signal is being handled:
    // bytes that came in while a line was handled are fetched here.
    const auto pull = [this] {
        if (CommandSocket)
            Receive(CommandSocket->ReadAll());
        return Buffer.contains(kCrLf);
    };
    while (pull())
        ParseCommandBuffer();
    if (Buffer.size() > kMaxReplyLine) {
        Buffer.clear();
        m_strayBytes = 0;
        if (m_op)
            EndFTPSession(QStringLiteral("Error: the server sent more than 64 KiB without a line end."));
    }
}

void FTPSessionClass::EndFTPSession(const QString& message)
{
    EndOperation(message, m_op && !m_op->keepConnections, !message.isEmpty());
}

void FTPSessionClass::CancelFTPSession(const QString& message)
{
    EndOperation(message, true, true);
}

void FTPSessionClass::EndOperation(const QString& message, bool close, bool reportEmpty)
{
    // An error on the logon that leaves replies owed or the server in
    // another folder is reported once both are settled.
    if (!close && !message.isEmpty() && !SuccessfulMessage(message) && WindUp(message))
        return;
    // A time-out that could not be wound up: whatever was asked may still
    // be answered, so the logon goes and the next operation on it says
    // "Connection Lost.".
    if (m_op && m_op->timedOut)
        m_op->owed = std::max(m_op->owed, 1);
    const bool report = m_op != nullptr; // one end report per operation
    const bool owed = m_op && m_op->owed > 0;
    LeaveWalkLocalFolder();
    m_op.reset();
    m_tlsPending = false;
    if (ConnectionTimer)
        ConnectionTimer->stop();
    if (DataSocket)
        DataSocket->SettleBatch(); // the unfinished file goes, whole ones stay
    if (close)
        DropSockets();
    else if (report && !SuccessfulMessage(message) && owed)
        // The server still owes a reply (the end of a transfer, say) that
        // the next operation would take for its own.
        DropLogon();
    if (!report || !reportEmpty || !FTPStatusInstance)
        return;
    if (SuccessfulMessage(message))
        FTPStatusInstance->Successful_FTP(message);
    else
        FTPStatusInstance->Error_FTP(message);
}

bool FTPSessionClass::VerifyNoLogin() const
{
    return ServerUserID.isEmpty() && ServerPassword.isEmpty() && ServerAddress.isEmpty();
}

double FTPSessionClass::CalcSessionTime() const
{
    return (static_cast<double>(platform::Microseconds()) - SessionStartTime) / 1000000.0;
}

// Every success turns the inactivity timer off: an idle logged-on session
// must not report a time-out for an operation that went well.
void FTPSessionClass::Succeed(const QString& message)
{
    if (!m_op)
        return;
    m_op.reset();
    if (ConnectionTimer)
        ConnectionTimer->stop();
    if (FTPStatusInstance)
        FTPStatusInstance->Successful_FTP(message);
}

QString FTPSessionClass::BufferText() const
{
    return QStringDecoder(ServerTextEncoding).decode(Buffer);
}

// A multi-line reply is named whole: its reason is in the lines before
// the last.
void FTPSessionClass::ReplyError(const QString& line, bool crForm)
{
    const QString reply = m_lastReply.endsWith(QLatin1Char('\n') + line) ? m_lastReply : line;
    EndFTPSession(QStringLiteral("Error: ") + reply + (crForm ? QStringLiteral("\r") : QStringLiteral("\n")) +
                  BufferText());
}

void FTPSessionClass::UnknownStep()
{
    EndFTPSession(QStringLiteral("Unknown error during (") + StepName(CurrentFTPStep) + QStringLiteral(")."));
}

void FTPSessionClass::SetStep(Step step)
{
    ResetConnectionTimer();
    CurrentFTPStep = step;
}

// An abort runs against its own bound (SendAbort), which no reply or
// data extends.
void FTPSessionClass::ResetConnectionTimer()
{
    if (m_op && FTPSessionType == Type::AbortTransfer)
        return;
    if (!ConnectionTimer)
        ConnectionTimer = new FTPConnectionTimer(this);
    ConnectionTimer->start(Timeout);
}

bool FTPSessionClass::SuccessfulMessage(const QString& text)
{
    for (const char* success : kSuccessMessages)
        if (text.compare(QLatin1String(success), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// --- Events of the owned objects ----------------------------------------

void FTPSessionClass::OnControlData(const QByteArray& bytes)
{
    Receive(bytes);
    PumpLines();
}

void FTPSessionClass::OnControlError(int code, const QString& text)
{
    if (!m_op || CurrentFTPStep == Step::Quit)
        return; // the server's close after QUIT is the normal end
    m_op->noReturn = true; // nothing more can be asked on it
    if (m_tlsPending)
        EndFTPSession(QStringLiteral("Error: TLS negotiation failed: ") + text);
    else
        EndFTPSession(QStringLiteral("Error: ") + CodeInWords(code) + QStringLiteral(" on the control connection."));
}

void FTPSessionClass::OnControlEncrypted()
{
    QTimer::singleShot(0, this, [this] { RunWhenIdle([this] {
        if (!m_op || !m_tlsPending || CurrentFTPStep != Step::Auth)
            return;
        m_tlsPending = false;
        NextFTPStep(Step::Pbsz, QStringLiteral("PBSZ 0"), QStringLiteral("Sending PBSZ"));
    }); });
}

void FTPSessionClass::OnTimeout()
{
    if (ConnectionTimer)
        ConnectionTimer->stop();
    if (!m_op)
        return;
    const QString timedOut = QStringLiteral("Error: The connection timed out. Ending session.");
    if (FTPSessionType == Type::AbortTransfer) {
        // The server left an abort (or a wind-up) unanswered: the logon
        // goes, and the error that began a wind-up is the one reported.
        m_op->owed = std::max(m_op->owed, 1);
        const QString message = m_op->failure.value_or(timedOut);
        EndFTPSession(message);
        return;
    }
    // A server that still answers on the control connection keeps the
    // logon: the end winds up behind an ABOR (EndOperation). One that did
    // not answer the last command at all is not asked anything more.
    m_op->timedOut = true;
    m_op->noReturn = !m_op->heard;
    EndFTPSession(timedOut);
}

// The data connection has ended and its result is stored. A machine that
// already has the server's final reply goes on now; otherwise the reply
// finds the mark set when it comes.
void FTPSessionClass::OnDataFinished()
{
    QTimer::singleShot(0, this, [this] { RunWhenIdle([this] {
        if (!m_op || !DataSocket || !DataSocket->IsFinished())
            return;
        if (CurrentFTPStep == Step::ListEnd || CurrentFTPStep == Step::FileEnd)
            Dispatch(QString(), kDataDone);
    }); });
}

void FTPSessionClass::DataConnectionFailed(const QString& message)
{
    if (!m_op)
        return;
    if (m_op->owed == 0) {
        EndFTPSession(message);
        return;
    }
    m_op->dataFailure = message;
    if (!m_replyWait) {
        m_replyWait = new QTimer(this);
        m_replyWait->setSingleShot(true);
        connect(m_replyWait, &QTimer::timeout, this, &FTPSessionClass::OnReplyWaitOver);
    }
    m_replyWait->start(kReplyWaitMs);
}

// No reply came: the data connection's failure is the end, and the logon,
// still owing that reply, goes with it.
void FTPSessionClass::OnReplyWaitOver()
{
    if (!m_op || m_op->dataFailure.isEmpty())
        return;
    // As with a time-out: a server that has not said a word since the
    // command is not asked anything more.
    m_op->noReturn = !m_op->heard;
    EndFTPSession(std::exchange(m_op->dataFailure, QString()));
}

void FTPSessionClass::RunWhenIdle(const std::function<void()>& action)
{
    if (m_dispatchDepth > 0) {
        QTimer::singleShot(0, this, [this, action] { RunWhenIdle(action); });
        return;
    }
    {
        DispatchGuard guard(this);
        action();
    }
}

bool FTPSessionClass::IsDataDone(int code) { return code == kDataDone; }
