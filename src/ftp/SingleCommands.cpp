// The single-command operations on the logged-on connection: one command
// (a rename: two) and its reply.

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"

#include <algorithm>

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
    m_op->failure = end.failure;
    if (DataSocket)
        DataSocket->Abandon(replyPending);
    NextFTPStep(Step::Start, kNoop, QStringLiteral("Aborting File Transfer"));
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
    m_op->takenOver = owed;
    m_op->keepConnections = true;
    m_op->returnTo = end.returnTo;
    m_op->failure = failure;
    FTPSessionType = Type::AbortTransfer;
    if (DataSocket)
        DataSocket->Abandon(owed > 0);
    if (owed > 0)
        NextFTPStep(Step::Abort, QStringLiteral("ABOR"), QStringLiteral("Aborting File Transfer"));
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

void FTPSessionClass::AbortFinished()
{
    if (!m_op || !m_op->failure) {
        Succeed(QStringLiteral("Transfer Aborted"));
        return;
    }
    const QString failure = *m_op->failure; // the operation goes with the report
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

// ABOR's documented pair: the interrupted transfer's own reply (426, or
// 226 when it had just ended) and then ABOR's (225 or 226); only ABOR's
// when nothing was running. The abort is done when both have come.
void FTPSessionClass::ExecuteAbortTransferSteps(const QString& line, int code)
{
    switch (CurrentFTPStep) {
    case Step::Start:
        NextFTPStep(Step::Abort, QStringLiteral("ABOR"), QStringLiteral("Aborting File Transfer"));
        return;
    case Step::Abort:
        // The interrupted transfer's 150 or 125 may still be on its way
        // when ABOR goes out: a preliminary reply settles nothing.
        if (code >= 100 && code < 200)
            return;
        // Replies come in order: those of the commands the abort took over
        // (a transfer's 426 or 226, a CWD's 250, a PASV's 227 ...) before
        // ABOR's own. Only ABOR answers 225, and with none taken over a 226
        // is ABOR's too: either settles the abort, and a reply of those
        // before it that has not come never will (a server that had not
        // begun the transfer answers ABOR alone).
        if (code == 225 || (code == 226 && m_op && m_op->takenOver == 0)) {
            if (m_op) {
                m_op->owed = std::max(0, m_op->owed - m_op->takenOver);
                m_op->takenOver = 0;
            }
            AbortDone();
            return;
        }
        // A failure reply (a transfer's 426) is one of those taken over.
        if (m_op && m_op->takenOver > 0 && code >= 400) {
            --m_op->takenOver;
            return;
        }
        // Any other may be ABOR's or one it took over (226 ends a transfer
        // as well; proftpd answers ABOR before the transfer it cut; pure-
        // ftpd answers a cut upload twice, 426 and 451): a NOOP's reply
        // comes after all of them and settles it.
        if (m_op && m_op->takenOver > 0)
            --m_op->takenOver;
        NextFTPStep(Step::Done, QStringLiteral("FORCENOOP"), QStringLiteral("Aborting File Transfer"));
        return;
    case Step::Done:
        // Whatever came before the NOOP's reply belonged to the abort (a
        // server may answer ABOR before the transfer it cut: proftpd's 226,
        // then the transfer's 426), and nothing before it is owed any more.
        if (code == 200) {
            if (m_op)
                m_op->owed = 0;
            AbortDone();
        } else if (m_op && m_op->owed == 0) {
            AbortRefused(line); // the NOOP's own reply
        }
        return;
    case Step::Cwd:
        // Any positive completion puts the folder back (servers answer CWD
        // with 250, some with 200).
        if (code >= 200 && code < 300)
            AbortFinished();
        else
            AbortRefused(line, QStringLiteral("\nThe server's current folder could not be put back to ") +
                                   (m_op ? m_op->returnTo : QString()) + QStringLiteral(": ") + line);
        return;
    default:
        UnknownStep();
    }
}
