// Logon, logoff and the logon sequence that every full-session machine
// runs before its own work.

#include "ftp/FTPServer.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"

using Step = FTPSessionClass::Step;
using Type = FTPSessionClass::SessionType;

void FTPSessionClass::Logon()
{
    BeginFullSession(Type::Logon, ftp::ConnectingText(), true);
}

void FTPSessionClass::LogonLoggedOn()
{
    Succeed(QStringLiteral("Connected to Vantorel server."));
}

void FTPSessionClass::ExecuteLogonSteps(const QString& line, int code)
{
    LogonSequenceStep(line, code, &FTPSessionClass::LogonLoggedOn);
}

// Greeting, optional explicit TLS, USER and PASS. A 230 to USER logs on
// without PASS (servers that need no password answer so).
bool FTPSessionClass::LogonSequenceStep(const QString& line, int code, void (FTPSessionClass::*loggedOn)())
{
    const auto sendUser = [this] {
        NextFTPStep(Step::User, QStringLiteral("USER ") + ServerUserID, QStringLiteral("Send UserID"));
    };
    switch (CurrentFTPStep) {
    case Step::Connect:
        if (code == 220 || code == 530) {
            if (line.contains(QLatin1String("Microsoft"), Qt::CaseInsensitive))
                NT = true;
            if (FTPS)
                NextFTPStep(Step::Auth, QStringLiteral("AUTH TLS"), QStringLiteral("\"Sending AUTH\""));
            else
                sendUser();
        } else {
            ReplyError(line);
        }
        return true;
    case Step::Auth:
        if (code == 234) {
            // The handshake runs on the socket's events; its end (or the
            // inactivity timer, or a socket error) moves the logon on.
            m_tlsPending = true;
            if (CommandSocket)
                CommandSocket->StartTls();
        } else {
            ReplyError(line, true);
        }
        return true;
    case Step::Pbsz:
        if (code == 200)
            NextFTPStep(Step::Prot, QStringLiteral("PROT P"), QStringLiteral("Sending PROT"));
        else
            ReplyError(line, true);
        return true;
    case Step::Prot:
        if (code == 200 || code == 534) {
            // 534: the server keeps data connections plain.
            ProtectedData = code == 200;
            sendUser();
        } else {
            ReplyError(line, true);
        }
        return true;
    case Step::User:
        if (code == 331)
            NextFTPStep(Step::Pass, QStringLiteral("PASS ") + ServerPassword, QStringLiteral("Send Password"));
        else if (code == 230)
            (this->*loggedOn)();
        else
            ReplyError(line);
        return true;
    case Step::Pass:
        if (code == 230)
            (this->*loggedOn)();
        else
            ReplyError(line);
        return true;
    default:
        return false;
    }
}

void FTPSessionClass::Logoff()
{
    if (!PrepareImmediate(Type::Logoff))
        return;
    NextFTPStep(Step::Quit, QStringLiteral("QUIT"), QStringLiteral("Send Logoff Command"));
}

void FTPSessionClass::ExecuteLogoffSteps(const QString& line, int code)
{
    (void)line;
    (void)code;
    if (CurrentFTPStep != Step::Quit) {
        UnknownStep();
        return;
    }
    if (CommandSocket)
        Buffer += CommandSocket->ReadAll();
    EndFTPSession(QStringLiteral("Logoff Complete."));
}

// The end of every full-session machine: QUIT's reply (whatever it is)
// ends the session with its success text and closes both connections.
void FTPSessionClass::QuitStep(const QString& successMessage)
{
    if (CommandSocket)
        Buffer += CommandSocket->ReadAll();
    EndFTPSession(successMessage);
}
