// The single-command operations on the logged-on connection: one command
// (a rename: two) and its reply.

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"

using Step = FTPSessionClass::Step;
using Type = FTPSessionClass::SessionType;

namespace {
const QString kNoop = QStringLiteral("NOOP");
}

void FTPSessionClass::ChangeDir()
{
    if (PrepareImmediate(Type::ChangeDir))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::ParentDir()
{
    if (PrepareImmediate(Type::ParentDir))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::MakeDir()
{
    if (PrepareImmediate(Type::MakeDir))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Make Directory Command"));
}

void FTPSessionClass::RemoveDir()
{
    if (PrepareImmediate(Type::RemoveDir))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Remove Directory Command"));
}

void FTPSessionClass::ChmodSingleFile()
{
    if (PrepareImmediate(Type::ChmodSingleFile) && QueuedNamesSafe(1, true))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Change Mode Command"));
}

void FTPSessionClass::RenameSingleFile()
{
    if (PrepareImmediate(Type::RenameSingleFile) && QueuedNamesSafe(2, true))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Rename Single File Command"));
}

void FTPSessionClass::GetWorkingDir()
{
    if (PrepareImmediate(Type::GetWorkingDir))
        NextFTPStep(Step::Start, kNoop, QStringLiteral("Send Print Working Directory Command"));
}

// ABOR takes the control connection's replies away from the running
// transfer. The transfer's data connection and unfinished file go at once:
// nothing of an aborted download may stay behind.
void FTPSessionClass::AbortTransfer()
{
    // The abort takes the place of a running walk, which never ends itself:
    // the local folder and the server's current folder go back to where
    // the walk began, so the next operation starts where the user expects.
    const WalkEnd end = LeaveWalk();
    const bool replyPending = m_op && m_op->owed > 0;
    if (!PrepareImmediate(Type::AbortTransfer))
        return;
    m_op->returnTo = end.returnTo;
    m_op->returnMayBeGone = end.returnMayBeGone;
    m_op->failure = end.failure;
    if (DataSocket)
        DataSocket->Abandon(replyPending);
    StartWindUpBound();
    NextFTPStep(Step::Start, kNoop, QStringLiteral("Aborting File Transfer"));
}

void FTPSessionClass::StartWindUpBound()
{
    if (ConnectionTimer)
        ConnectionTimer->start(WindUpBoundMs());
}

void FTPSessionClass::SendAbort()
{
    NextFTPStep(Step::Abort, QStringLiteral("ABOR"), QStringLiteral("Aborting File Transfer"));
}

bool FTPSessionClass::AbortUnsettled() const
{
    return m_op && FTPSessionType == Type::AbortTransfer &&
           (CurrentFTPStep == Step::Abort || CurrentFTPStep == Step::Done);
}

bool FTPSessionClass::WindUp(const QString& failure)
{
    if (!m_op || !m_op->keepConnections || m_op->noReturn || FTPSessionType == Type::AbortTransfer ||
        FTPSessionType == Type::Logon || FTPSessionType == Type::Logoff || !CommandSocket ||
        !CommandSocket->IsConnected())
        return false;
    const WalkEnd end = LeaveWalk();
    const int owed = m_op->owed;
    if (owed == 0 && end.returnTo.isEmpty())
        return false;
    m_op = std::make_unique<Operation>();
    m_op->started = true;
    m_op->owed = owed;
    m_op->keepConnections = true;
    m_op->returnTo = end.returnTo;
    m_op->returnMayBeGone = end.returnMayBeGone;
    m_op->failure = failure;
    FTPSessionType = Type::AbortTransfer;
    if (DataSocket)
        DataSocket->Abandon(owed > 0);
    StartWindUpBound();
    if (owed > 0)
        SendAbort();
    else
        AbortDone();
    return true;
}

void FTPSessionClass::SITECommand(const QString& command)
{
    if (!PrepareImmediate(Type::SITECommand))
        return;
    m_op->directCommand = command;
    NextFTPStep(Step::Start, kNoop, QStringLiteral("Send FTP SITE command ") + m_op->directCommand);
}

void FTPSessionClass::DirectCommand(const QString& command)
{
    if (!PrepareImmediate(Type::DirectCommand))
        return;
    m_op->directCommand = command;
    NextFTPStep(Step::Start, kNoop, QStringLiteral("Send FTP Direct Command ") + m_op->directCommand);
}

// START sends the command; the command's step waits for its one code.
void FTPSessionClass::SingleCommandStep(const QString& line, int code, Step commandStep, const QString& command,
                                        const QString& statusText, int successCode, const QString& success)
{
    if (CurrentFTPStep == Step::Start)
        NextFTPStep(commandStep, command, statusText);
    else if (CurrentFTPStep != commandStep)
        UnknownStep();
    else if (code == successCode)
        Succeed(success);
    else
        ReplyError(line);
}

void FTPSessionClass::ExecuteChangeDirSteps(const QString& line, int code)
{
    const QString folder = GetServerDirectoryPathName();
    SingleCommandStep(line, code, Step::Cwd, QStringLiteral("CWD ") + folder,
                      QStringLiteral("Change directory to: ") + folder, 250, QStringLiteral("Directory Change Complete."));
}

void FTPSessionClass::ExecuteParentDirSteps(const QString& line, int code)
{
    SingleCommandStep(line, code, Step::Cdup, QStringLiteral("CDUP"), QStringLiteral("Changing to parent directory."),
                      250, QStringLiteral("Directory Change Complete."));
}

void FTPSessionClass::ExecuteMakeDirSteps(const QString& line, int code)
{
    const QString folder = GetServerDirectoryPathName();
    SingleCommandStep(line, code, Step::Mkd, QStringLiteral("MKD ") + folder,
                      QStringLiteral("Create directory: ") + folder, 257, QStringLiteral("Directory Created."));
}

void FTPSessionClass::ExecuteRemoveDirSteps(const QString& line, int code)
{
    const QString folder = GetServerDirectoryPathName();
    SingleCommandStep(line, code, Step::Rmd, QStringLiteral("RMD ") + folder, QStringLiteral("Delete: ") + folder,
                      250, QStringLiteral("Empty Directory Removed."));
}

void FTPSessionClass::ExecuteGetWorkingDirSteps(const QString& line, int code)
{
    SingleCommandStep(line, code, Step::Pwd, QStringLiteral("PWD"), QStringLiteral("Get working directory for "),
                      257, QStringLiteral("The working directory has been transferred."));
}

void FTPSessionClass::ExecuteSITESteps(const QString& line, int code)
{
    SingleCommandStep(line, code, Step::Done, QStringLiteral("SITE ") + m_op->directCommand, m_op->directCommand, 200,
                      QStringLiteral("FTP SITE command complete"));
}

void FTPSessionClass::ExecuteDirectCommandSteps(const QString& line, int code)
{
    // Every 2xx reply completes a command sent as the caller wrote it.
    SingleCommandStep(line, code / 100 == 2 ? 200 : code, Step::Done, m_op->directCommand, m_op->directCommand, 200,
                      QStringLiteral("FTP Direct Command complete"));
}

void FTPSessionClass::ExecuteChmodSingleFileSteps(const QString& line, int code)
{
    if (CurrentFTPStep == Step::Start) {
        const QString name = GetNextFileName();
        if (!SafeServerPath(name))
            return;
        NextFTPStep(Step::Done, QStringLiteral("SITE CHMOD ") + ChmodMask + QLatin1Char(' ') + name,
                    QStringLiteral("Change Mode of: ") + name + QStringLiteral(" to: ") + ChmodMask);
        return;
    }
    SingleCommandStep(line, code, Step::Done, QString(), QString(), 200, QStringLiteral("Chmod Command Complete."));
}

void FTPSessionClass::ExecuteRenameSingleFileSteps(const QString& line, int code) { RenamePairStep(line, code); }

// One rename of the single and the full-session machines, from START or
// FROM on. Names are queued new name first: RNFR takes the one added last.
void FTPSessionClass::RenamePairStep(const QString& line, int code)
{
    switch (CurrentFTPStep) {
    case Step::Start:
    case Step::From: {
        const QString from = GetNextFileName();
        if (SafeServerPath(from))
            NextFTPStep(Step::To, QStringLiteral("RNFR ") + from, QStringLiteral("Renaming file.") + from);
        return;
    }
    case Step::To:
        if (code != 350) {
            ReplyError(line);
            return;
        }
        if (GetFileCount() < 0) {
            EndFTPSession(QStringLiteral("Error: no new name is queued for the rename."));
            return;
        }
        {
            const QString to = GetNextFileName();
            if (SafeServerPath(to))
                NextFTPStep(Step::Done, QStringLiteral("RNTO ") + to, QStringLiteral(" to: ") + to);
        }
        return;
    case Step::Done:
        if (code == 250)
            FileDone(QStringLiteral("File Rename Complete."));
        else
            ReplyError(line);
        return;
    default:
        UnknownStep();
    }
}

void FTPSessionClass::AbortDone()
{
    if (m_op && !m_op->returnTo.isEmpty())
        NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + m_op->returnTo,
                    QStringLiteral("Change directory to: ") + m_op->returnTo);
    else
        AbortFinished();
}

void FTPSessionClass::AbortFinished(const QString& note)
{
    if (!m_op || !m_op->failure) {
        Succeed(QStringLiteral("Transfer Aborted") + note);
        return;
    }
    const QString failure = *m_op->failure + note; // the operation goes with the report
    EndFTPSession(failure);
}

void FTPSessionClass::AbortRefused(const QString& line, const QString& addition)
{
    if (!m_op || !m_op->failure) {
        ReplyError(line);
        return;
    }
    const QString failure = *m_op->failure + addition;
    EndFTPSession(failure);
}

// After ABOR, replies come in whatever order and number the server likes:
// the interrupted transfer's (426, 226, pure-ftpd's 426 and 451 for one
// cut upload), ABOR's own (225 or 226, proftpd's before the transfer's),
// a command's the abort took over (a TYPE's 200, a CWD's 250), or none of
// some. None of them is counted: a NOOP goes out once the first has come,
// and its 200 is the last reply the abort owes. Sent only then, the NOOP
// can follow only replies that no 200 answers (the rest of a transfer's,
// and ABOR's): the client has at most one command outstanding besides
// ABOR, and that one has answered first. A server that answers neither in
// the wind-up's bound loses the logon (OnTimeout).
void FTPSessionClass::ExecuteAbortTransferSteps(const QString& line, int code)
{
    switch (CurrentFTPStep) {
    case Step::Start:
        SendAbort();
        return;
    case Step::Abort:
        // A preliminary reply (the interrupted transfer's 150 still on its
        // way) is not the first answer.
        if (code >= 200)
            NextFTPStep(Step::Done, QStringLiteral("FORCENOOP"), QStringLiteral("Aborting File Transfer"));
        return;
    case Step::Done:
        if (code == 200) {
            NothingOwed();
            AbortDone();
        }
        return;
    case Step::Cwd:
    case Step::Parent: {
        // Any positive completion puts the folder back (servers answer CWD
        // with 250, some with 200).
        const QString top = m_op ? m_op->returnTo : QString();
        const QString parent = NormalisedPath(UpOneLocalDirectory(NormalisedPath(top)) + QLatin1Char('/'));
        const bool toParent = CurrentFTPStep == Step::Parent;
        if (code >= 200 && code < 300) {
            AbortFinished(toParent ? QStringLiteral("\nThe folder ") + top +
                                         QStringLiteral(" has been deleted; the logon is in its parent folder, ") +
                                         parent + QLatin1Char('.')
                                   : QString());
        } else if (!toParent && m_op && m_op->returnMayBeGone) {
            // The delete walk's last RMD took the folder it began in: the
            // logon goes to its parent.
            NextFTPStep(Step::Parent, QStringLiteral("CWD ") + parent, QStringLiteral("Change directory to: ") + parent);
        } else {
            AbortRefused(line, QStringLiteral("\nThe server's current folder could not be put back to ") +
                                   (toParent ? parent : top) + QStringLiteral(": ") + line);
        }
        return;
    }
    default:
        UnknownStep();
    }
}
