// The file operations: single-file download, upload and deletion on the
// logged-on connection (and their restarts), and the full-session
// operations that log on, handle every queued name and quit.

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFileInfo>

using Step = FTPSessionClass::Step;
using Type = FTPSessionClass::SessionType;

namespace {
const QString kNoop = QStringLiteral("NOOP");
const QString kGetFile = QStringLiteral("Get file ");
} // namespace

// --- Starters -------------------------------------------------------------

void FTPSessionClass::GetSingleFile()
{
    if (PrepareImmediate(Type::GetSingleFile) && QueuedNamesSafe(1, false))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Get Single File Command"));
}

void FTPSessionClass::RestartGetSingleFile()
{
    if (PrepareImmediate(Type::RestartGetSingleFile) && QueuedNamesSafe(1, false))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Restart Get Single File Command"));
}

void FTPSessionClass::PutSingleFile()
{
    if (PrepareImmediate(Type::PutSingleFile) && QueuedNamesSafe(1, false))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Put Single File Command"));
}

void FTPSessionClass::RestartPutSingleFile()
{
    if (PrepareImmediate(Type::RestartPutSingleFile) && QueuedNamesSafe(1, false))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Restart Put Single File Command"));
}

void FTPSessionClass::DeleteSingleFile()
{
    if (PrepareImmediate(Type::DeleteSingleFile) && QueuedNamesSafe(1, true))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Delete Single File Command"));
}

void FTPSessionClass::StartGetFile()
{
    if (FullSessionNamesSafe(false))
        BeginFullSession(Type::GetFile, QStringLiteral("Start Get File Sequence"), false);
}

void FTPSessionClass::StartPutFile()
{
    if (RefuseWhileRunning())
        return;
    Paths.clear();
    if (FullSessionNamesSafe(false))
        BeginFullSession(Type::PutFile, QStringLiteral("Start Put File Sequence"), false);
}

void FTPSessionClass::StartDeleteFile()
{
    if (FullSessionNamesSafe(true))
        BeginFullSession(Type::DeleteFile, QStringLiteral("Start Delete File Sequence"), false);
}

void FTPSessionClass::StartRenameFile()
{
    if (RefuseWhileRunning())
        return;
    Paths.clear();
    if (FullSessionNamesSafe(true))
        BeginFullSession(Type::RenameFile, QStringLiteral("Start Rename File Sequence"), false);
}

// --- Shared steps -----------------------------------------------------------

// After the logon of a full session: into the server folder, then the
// first file.
void FTPSessionClass::FileSessionLoggedOn()
{
    const QString folder = GetServerDirectoryPathName();
    if (folder.isEmpty())
        NextFileOfSession();
    else
        NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + folder, QStringLiteral("Change directory to: ") + folder);
}

// The start of one cycle of a full session. Uploads send TYPE once, before
// the first cycle; the others send it after each set-up.
void FTPSessionClass::NextFileOfSession()
{
    if (GetFileCount() < 0) {
        EndFTPSession(QStringLiteral("Error: no file name is queued."));
        return;
    }
    if (FTPSessionType == Type::PutFile && CurrentFTPStep != Step::Stor)
        SendTransferType();
    else
        EnterDataSetup();
}

// A cycle of a full session is over: the next name, or QUIT. In active
// mode each further transfer listens on the next port.
void FTPSessionClass::FileDone(const QString& success)
{
    const bool fullSession = FTPSessionType == Type::GetFile || FTPSessionType == Type::PutFile ||
                             FTPSessionType == Type::DeleteFile || FTPSessionType == Type::RenameFile;
    if (!fullSession) {
        Succeed(success);
        return;
    }
    if (GetFileCount() < 0) {
        NextFTPStep(Step::Quit, QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
        return;
    }
    if (!PassiveMode)
        NextDataPort();
    EnterDataSetup();
}

// What every file machine shares around its own work: a full session's
// logon, CWD and QUIT, and the data-connection set-up. Returns true when it
// handled the line.
bool FTPSessionClass::FileSessionStep(const QString& line, int code, bool fullSession, const QString& success,
                                      void (FTPSessionClass::*afterSetup)())
{
    if (fullSession && LogonSequenceStep(line, code, &FTPSessionClass::FileSessionLoggedOn))
        return true;
    if (DataSetupStep(line, code, afterSetup))
        return true;
    switch (CurrentFTPStep) {
    case Step::Cwd:
        if (!fullSession)
            UnknownStep();
        else if (code == 250)
            NextFileOfSession();
        else
            ReplyError(line);
        return true;
    case Step::Quit:
        if (fullSession)
            QuitStep(success);
        else
            UnknownStep();
        return true;
    default:
        return false;
    }
}

// --- Downloads ----------------------------------------------------------------

void FTPSessionClass::SendTransferType()
{
    NextFTPStep(Step::Type, QStringLiteral("TYPE ") + FTPTransferType, QStringLiteral("Change transfer type."));
}

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& line, int code) { GetFileSteps(line, code, false, false); }
void FTPSessionClass::ExecuteRestartGetSingleFileSteps(const QString& line, int code) { GetFileSteps(line, code, true, false); }
void FTPSessionClass::ExecuteGetFileSteps(const QString& line, int code) { GetFileSteps(line, code, false, true); }

void FTPSessionClass::GetFileSteps(const QString& line, int code, bool restart, bool fullSession)
{
    if (FileSessionStep(line, code, fullSession, QStringLiteral("File Transfer Complete."), &FTPSessionClass::SendTransferType))
        return;
    // The file is complete once the server has confirmed it and the data
    // connection has ended with every byte written, in either order; only
    // then is it moved over the target name.
    if (AwaitTransferEnd(line, code, Step::Retr, Step::FileEnd, &FTPSessionClass::SingleFileComplete))
        return;
    switch (CurrentFTPStep) {
    case Step::Start:
        if (fullSession)
            UnknownStep();
        else
            EnterDataSetup();
        return;
    case Step::Type:
        if (code == 200)
            NextFTPStep(Step::GetFile, kNoop, kGetFile);
        else
            ReplyError(line);
        return;
    case Step::GetFile: {
        const QString name = GetNextFileName();
        if (!SafeName(name) || !DataSocket || !DataSocket->PutFileName(name))
            return;
        // A restart's RETR follows its REST at once: a command between
        // them may clear the restart point. A binary download is held to
        // the file's size: the 150's count when it gives one, else SIZE's.
        if (restart)
            NextFTPStep(Step::Rest, QStringLiteral("REST ") + QString::number(RestartByteCount), kGetFile);
        else if (BinaryTransfer())
            NextFTPStep(Step::Size, QStringLiteral("SIZE ") + name, kGetFile);
        else
            SendTransferCommand(Step::Retr, QStringLiteral("RETR"), name, kGetFile);
        return;
    }
    case Step::Size:
        // Any answer but "213 <size>" (a server without SIZE) leaves the
        // count to the 150.
        if (restart)
            UnknownStep();
        else
            SendTransferCommand(Step::Retr, QStringLiteral("RETR"), DataSocket->GetFileName(), kGetFile,
                                SizeFromReply(line, code));
        return;
    case Step::Rest:
        if (!restart)
            UnknownStep();
        else if (code == 350)
            SendTransferCommand(Step::Retr, QStringLiteral("RETR"), DataSocket->GetFileName(), kGetFile);
        else
            ReplyError(line);
        return;
    default:
        UnknownStep();
    }
}

void FTPSessionClass::UploadComplete() { FileDone(QStringLiteral("File Transfer Complete.")); }

void FTPSessionClass::SingleFileComplete()
{
    if (DataSocket && DataSocket->CommitDownload())
        FileDone(QStringLiteral("File Transfer Complete."));
    else
        EndFTPSession(QStringLiteral("Error writing local file: ") + (DataSocket ? DataSocket->GetFileName() : QString()));
}

// A 226 is the transfer command's final reply whether a 150/125 came
// before it or not; the transfer counts once the data connection has ended
// as well and brought the whole of it.
bool FTPSessionClass::AwaitTransferEnd(const QString& line, int code, Step replyStep, Step endStep,
                                       void (FTPSessionClass::*done)())
{
    if (CurrentFTPStep == replyStep) {
        if (code == 150 || code == 125)
            return true;
        if (code != 226)
            ReplyError(line);
        else if (DataSocket && DataSocket->IsFinished()) {
            if (TransferWhole())
                (this->*done)();
        } else {
            SetStep(endStep);
            if (DataSocket)
                DataSocket->ServerConfirmed();
        }
        return true;
    }
    if (CurrentFTPStep != endStep)
        return false;
    if (!IsDataDone(code))
        ReplyError(line);
    else if (TransferWhole())
        (this->*done)();
    return true;
}

bool FTPSessionClass::TransferWhole()
{
    const qint64 expected = m_op && m_op->transfer ? m_op->transfer->expected : -1;
    if (expected < 0 || !DataSocket || !DataSocket->ReceivedFile() || !BinaryTransfer())
        return true;
    // After REST a server may announce the whole file or what is left of it.
    const qint64 got = DataSocket->Received();
    const qint64 restart = FTPSessionType == Type::RestartGetSingleFile ? RestartByteCount : 0;
    if (got == expected || (restart > 0 && got + restart == expected))
        return true;
    EndFTPSession(QStringLiteral("Error: the server sent ") + QString::number(got) + QStringLiteral(" of ") +
                  QString::number(expected) + QStringLiteral(" bytes."));
    return false;
}

// --- Uploads ----------------------------------------------------------------

void FTPSessionClass::PutAfterSetup()
{
    const QString name = GetNextFileName();
    if (!SafeName(name) || !DataSocket || !DataSocket->PutFileName(name))
        return;
    // A file that is not there or cannot be read is refused before STOR:
    // once the server has it, it makes an empty file of that name.
    const QString path = QDir(GetLocalDirectoryPathName()).filePath(name);
    if (!QFileInfo(path).isFile()) {
        EndFTPSession(QStringLiteral("Cannot Find File: ") + name);
        return;
    }
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly)) {
        EndFTPSession(QStringLiteral("Cannot open file: ") + name);
        return;
    }
    if (FTPSessionType == Type::RestartPutSingleFile)
        NextFTPStep(Step::Size, QStringLiteral("SIZE ") + name, QStringLiteral("Send file "));
    else
        SendTransferCommand(Step::Stor, QStringLiteral("STOR"), name, QStringLiteral("Send file ") + name);
}

void FTPSessionClass::ExecutePutSingleFileSteps(const QString& line, int code) { PutFileSteps(line, code, false, false); }
void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString& line, int code) { PutFileSteps(line, code, true, false); }
void FTPSessionClass::ExecutePutFileSteps(const QString& line, int code) { PutFileSteps(line, code, false, true); }

void FTPSessionClass::PutFileSteps(const QString& line, int code, bool restart, bool fullSession)
{
    if (FileSessionStep(line, code, fullSession, QStringLiteral("File Transfer Complete."), &FTPSessionClass::PutAfterSetup))
        return;
    switch (CurrentFTPStep) {
    case Step::Start:
        if (fullSession)
            UnknownStep();
        else
            SendTransferType();
        return;
    case Step::Type:
        if (code == 200)
            EnterDataSetup();
        else
            ReplyError(line);
        return;
    case Step::Size: {
        if (!restart) {
            UnknownStep();
            return;
        }
        // "213 <size>": anything else is no size to restart from.
        const qint64 size = SizeFromReply(line, code);
        if (size < 0) {
            ReplyError(line);
            return;
        }
        RestartByteCount = size;
        NextFTPStep(Step::Rest, QStringLiteral("REST ") + QString::number(RestartByteCount), QStringLiteral("Send file "));
        return;
    }
    case Step::Rest:
        if (!restart)
            UnknownStep();
        else if (code == 350)
            SendTransferCommand(Step::Stor, QStringLiteral("STOR"), DataSocket->GetFileName(),
                                QStringLiteral("Send file ") + DataSocket->GetFileName());
        else
            ReplyError(line);
        return;
    case Step::Stor:
    case Step::FileEnd:
        // Only after 150/125 may the data go: the server has accepted STOR.
        // The upload is done once the server has confirmed it and our data
        // connection has closed with every byte out.
        if ((code == 150 || code == 125) && DataSocket)
            DataSocket->AllowSending();
        AwaitTransferEnd(line, code == 250 ? 226 : code, Step::Stor, Step::FileEnd, &FTPSessionClass::UploadComplete);
        return;
    default:
        UnknownStep();
    }
}

// --- Deletion -----------------------------------------------------------------

void FTPSessionClass::ExecuteDeleteSingleFileSteps(const QString& line, int code) { DeleteFileSteps(line, code, false); }
void FTPSessionClass::ExecuteDeleteFileSteps(const QString& line, int code) { DeleteFileSteps(line, code, true); }

void FTPSessionClass::DeleteFileSteps(const QString& line, int code, bool fullSession)
{
    if (FileSessionStep(line, code, fullSession, QStringLiteral("File has been deleted."), &FTPSessionClass::SendTransferType))
        return;
    switch (CurrentFTPStep) {
    case Step::Start:
        if (fullSession)
            UnknownStep();
        else
            EnterDataSetup();
        return;
    case Step::Type:
        if (code == 200)
            NextFTPStep(Step::DeleteFile, kNoop, QStringLiteral("Deleting file..."));
        else
            ReplyError(line);
        return;
    case Step::DeleteFile: {
        const QString name = GetNextFileName();
        if (SafeServerPath(name))
            NextFTPStep(Step::Dele, QStringLiteral("DELE ") + name, QStringLiteral("Deleting ") + name);
        return;
    }
    case Step::Dele:
        if (code == 250)
            FileDone(QStringLiteral("File has been deleted."));
        else
            ReplyError(line);
        return;
    default:
        UnknownStep();
    }
}

// --- Rename -------------------------------------------------------------------

// Each rename takes two names: the one added last is renamed to the one
// added before it.
void FTPSessionClass::ExecuteRenameFileSteps(const QString& line, int code)
{
    if (FileSessionStep(line, code, true, QStringLiteral("File Rename Complete."), &FTPSessionClass::SendTransferType))
        return;
    switch (CurrentFTPStep) {
    case Step::Type: {
        if (code != 200) {
            ReplyError(line);
            return;
        }
        if (GetFileCount() < 1) {
            EndFTPSession(QStringLiteral("Error: a rename needs a new name as well as the old one."));
            return;
        }
        NextFTPStep(Step::From, kNoop, QStringLiteral("Renaming file."));
        return;
    }
    case Step::Start:
        UnknownStep(); // a full session never starts there
        return;
    default:
        RenamePairStep(line, code);
    }
}
