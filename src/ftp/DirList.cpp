// Directory listings: on the logged-on connection (GetDirList) or in a
// session of their own (StartGetDirList).

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"

using Step = FTPSessionClass::Step;
using Type = FTPSessionClass::SessionType;

// Lists over the connection already logged on. The NOOP sent under Step::Start draws a reply that
// sets ExecuteGetDirListImmediateSteps going.
void FTPSessionClass::GetDirList()
{
    if (!PrepareImmediate(Type::GetDirListImmediate))
        return;
    // Cleared only once the request is accepted, so a refused call leaves the previous listing in
    // place.
    DirectoryFileList.clear();
    NextFTPStep(Step::Start, QStringLiteral("NOOP"), QStringLiteral("Send Get Directory List Command"));
}

void FTPSessionClass::StartGetDirList()
{
    if (RefuseWhileRunning())
        return;
    DirectoryFileList.clear();
    CurrentDirectoryIndex = 0;
    BeginFullSession(Type::GetDirList, QStringLiteral("Start Get Directory List Sequence"), false);
}

// Handed to DataSetupStep as its continuation: it runs after a usable 227 reply in passive mode,
// or after the 200 to PORT in active mode.
void FTPSessionClass::NextAfterSetup()
{
    NextFTPStep(Step::Next, QStringLiteral("NOOP"), QStringLiteral("NOOP"));
}

void FTPSessionClass::ListCommandStep()
{
    // With both UseNameList and ShowInvisible set, the command becomes "NLST -a".
    QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
    if (ShowInvisible)
        command += QStringLiteral(" -a");
    SendTransferCommand(Step::List, command, QString(), QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
}

// The steps both listing machines share, from the data-connection set-up
// to the end of the listing. Returns false for a step it does not know.
bool FTPSessionClass::ListingSteps(const QString& line, int code)
{
    // True means the step was handled, not that it succeeded: a refused PASV or PORT also returns
    // true, after ReplyError. The callers treat only false as an unknown step.
    if (DataSetupStep(line, code, &FTPSessionClass::NextAfterSetup))
        return true;
    // The listing is complete when the server has said so and the data
    // connection has ended with the text stored, in either order.
    if (AwaitTransferEnd(line, code, Step::List, Step::ListEnd, &FTPSessionClass::ListingComplete))
        return true;
    switch (CurrentFTPStep) {
    case Step::Next:
        if (code == 200)
            NextFTPStep(Step::Pwd, QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            ReplyError(line);
        return true;
    case Step::Pwd:
        if (code == 257) {
            // Takes the text between the first pair of quotes: 257 "/pub" is current gives /pub.
            // It must be set before ListCommandStep, which puts it in the status text.
            CurrentWorkingDirectory = line.section(QLatin1Char('"'), 1, 1);
            ListCommandStep();
        } else {
            ReplyError(line);
        }
        return true;
    default:
        return false;
    }
}

void FTPSessionClass::ListingComplete()
{
    // A session of its own still has to log off, and reports success from its Quit step; a listing
    // on the logged-on connection succeeds here, with no QUIT.
    if (FTPSessionType == Type::GetDirList)
        NextFTPStep(Step::Quit, QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
    else
        Succeed(QStringLiteral("The file list has been transferred."));
}

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& line, int code)
{
    if (CurrentFTPStep == Step::Start) {
        EnterDataSetup();
        return;
    }
    if (!ListingSteps(line, code))
        UnknownStep();
}

// Runs once the logon sequence is through. With no folder set, CWD is skipped and the server's
// current directory is listed; both branches lead to TYPE A.
void FTPSessionClass::ListingLoggedOn()
{
    const QString folder = GetServerDirectoryPathName();
    if (folder.isEmpty())
        NextFTPStep(Step::Type, QStringLiteral("TYPE A"), QStringLiteral("Change transfer type to ASCII."));
    else
        NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + folder, QStringLiteral("Change directory to: ") + folder);
}

void FTPSessionClass::ExecuteGetDirListSteps(const QString& line, int code)
{
    if (LogonSequenceStep(line, code, &FTPSessionClass::ListingLoggedOn))
        return;
    switch (CurrentFTPStep) {
    case Step::Cwd:
        if (code == 250)
            NextFTPStep(Step::Type, QStringLiteral("TYPE A"), QStringLiteral("Change transfer type to ASCII."));
        else
            ReplyError(line);
        return;
    case Step::Type:
        if (code == 200)
            EnterDataSetup();
        else
            ReplyError(line);
        return;
    case Step::Quit:
        QuitStep(QStringLiteral("The file list has been transferred."));
        return;
    default:
        // The data set-up, Next, Pwd and List steps come here, shared with the immediate listing.
        if (!ListingSteps(line, code))
            UnknownStep();
    }
}
