#include "ftp/FTPStatusClass.h"

#include "ftp/FTPServer.h"
#include "link/Globals.h"

FTPStatusClass::FTPStatusClass(FTPSessionClass* session) : Session(session) {}

// Every report comes from inside the session's handling of a server line
// or event: it is written to the log (which repaints itself) without
// running the event loop, so that no user action and no other event can
// run, or delete the session, beneath the handler.
void FTPStatusClass::Error_FTP(const QString& message)
{
    Globals::UpdateTimeStamp();
    Globals::FTPError = true;
    Globals::FTPDone = true;
    Globals::LogStatusText(message, true);
}

void FTPStatusClass::Progress_FTP(qint64 count)
{
    (void)count; // byte progress is not shown in this program
}

void FTPStatusClass::Successful_FTP(const QString& message)
{
    Globals::UpdateTimeStamp();
    QString line = message;
    bool verbose = true;
    if (message.compare(QLatin1String("File Transfer Complete."), Qt::CaseInsensitive) == 0) {
        line = QStringLiteral("Copied \"") + Globals::FTPFile + QStringLiteral("\" from Vantorel");
        verbose = false;
    } else if (message.compare(QLatin1String("Connected to Vantorel server."), Qt::CaseInsensitive) == 0) {
        verbose = false;
    }
    Globals::FTPDone = true;
    Globals::LogStatusText(line, verbose);
}

void FTPStatusClass::Response_FTP(const QString& line)
{
    Globals::UpdateTimeStamp();
    if (line.isEmpty())
        return;
    // One folder line per download batch, at its first fetch command.
    if (line.left(4).compare(QLatin1String("RETR"), Qt::CaseInsensitive) == 0 && !Globals::mRETR) {
        Globals::mRETR = true;
        Globals::LogStatusText(QStringLiteral("Copying files to \"") + Globals::m_FolderPath + QLatin1Char('"'), false);
        return;
    }
    Globals::LogStatusText(line, true);
}

QString FTPStatusClass::FormatBytes(qint64 count)
{
    if (count > 1048576)
        return QString::number(static_cast<double>(count) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (count > 1024)
        return QString::number(qRound64(static_cast<double>(count) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(count) + QStringLiteral(" bytes");
}

void FTPStatusClass::Status_FTP(const QString& text)
{
    Globals::UpdateTimeStamp();
    const bool verbose = text.compare(ftp::ConnectingText(), Qt::CaseInsensitive) != 0 &&
                         !text.startsWith(QLatin1String(kRefusedDataConnection));
    Globals::LogStatusText(text, verbose);
}
