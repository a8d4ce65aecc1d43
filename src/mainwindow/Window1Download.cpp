// The Firmware tab's download of newer firmware and its release notes from
// the maker's server: over the program's FTP client (the copy button) and
// through curl. Files are fetched into a staging folder inside the firmware
// folder and reach their final names only whole and, for firmware, checked.

#include "mainwindow/Window1.h"

#include "firmware/FirmwareDownload.h"
#include "firmware/MCULoader.h"
#include "ftp/FTPServer.h"
#include "ftp/FTPSessionClass.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "platform/Events.h"
#include "platform/Prompts.h"
#include "platform/TabPanel.h"
#include "platform/Controls.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <memory>
#include <optional>

namespace {

constexpr int kAttempts = 3;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The FTP download's session: one per logon, so that nothing a previous
// session still reports can end a wait of the next.
std::unique_ptr<FTPSessionClass> g_session;

// Runs events until the session reports the end of the operation it was
// given. The session's own inactivity time-out ends a silent server.
bool WaitForFTP()
{
    while (!Globals::FTPDone && !Globals::FTPError)
        platform::DoEvents(5);
    return !Globals::FTPError;
}

void StartOperation()
{
    Globals::FTPDone = false;
    Globals::FTPError = false;
}

bool FTPLogon()
{
    g_session.reset();
    g_session = std::make_unique<FTPSessionClass>();
    g_session->SetLoginInfo(ftp::FirmwareServerHost(), QStringLiteral("anonymous"),
                            QStringLiteral("vla2200utility@vantorel.com"));
    g_session->CommandPort = ftp::FirmwareServerPort();
    g_session->SetStatusReporting(true);
    g_session->SetTimeoutSeconds(60);
    StartOperation();
    g_session->Logon();
    return WaitForFTP();
}

bool FTPChangeDir(const QString& directory)
{
    g_session->SetServerDirectoryPathName(directory);
    StartOperation();
    g_session->ChangeDir();
    return WaitForFTP();
}

// The names of the server directory, or nothing when the listing failed.
std::optional<QStringList> FTPGetDirectory()
{
    StartOperation();
    g_session->UseNameList = true;
    g_session->GetDirList();
    if (!WaitForFTP())
        return std::nullopt;
    const QString text = g_session->DirectoryFileList;
    if (text.trimmed().compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return unified.split(QRegularExpression(QStringLiteral("[\r\n]")));
}

bool FTPGetFile(const QString& name)
{
    StartOperation();
    Globals::FTPFile = name;
    g_session->AddFileName(name);
    g_session->GetSingleFile();
    return WaitForFTP();
}

void FTPLogoff()
{
    StartOperation();
    g_session->Logoff();
}

// Checks a fetched firmware file; a bad one is deleted.
bool VerifyStaged(firmware::Staging& staging, const QString& name)
{
    if (MCULoader::Verify(staging.StagedFile(name))) {
        Globals::SetStatusText(Quoted(name) + QStringLiteral(" verification succeeded"), true);
        return true;
    }
    Globals::SetStatusText(Quoted(name) + QStringLiteral(" verification failed"), false);
    staging.Discard(name);
    Globals::SetStatusText(QStringLiteral("Deleted file ") + Quoted(name), false);
    return false;
}

} // namespace

Window1::DownloadFrame::DownloadFrame(Window1& window) : m_window(window)
{
    m_window.m_downloading = true;
    if (QPushButton* copy = m_window.CopyNewFilesButton())
        copy->setEnabled(false);
    // The groups, not their controls: each control keeps its own state,
    // which the download itself may change (the send button).
    for (QGroupBox* group : {m_window.GroupBox2(), m_window.CheckNewFilesGroup(), m_window.DownloadGroup()}) {
        if (group)
            group->setEnabled(false);
    }
    if (platform::TabPanel* tabs = m_window.TabPanel1()) {
        for (int i = 0; i < tabs->TabBar()->count(); ++i) {
            if (i != tabs->Value())
                tabs->TabBar()->setTabEnabled(i, false);
        }
    }
}

Window1::DownloadFrame::~DownloadFrame()
{
    if (platform::TabPanel* tabs = m_window.TabPanel1()) {
        for (int i = 0; i < tabs->TabBar()->count(); ++i)
            tabs->TabBar()->setTabEnabled(i, true);
    }
    for (QGroupBox* group : {m_window.GroupBox2(), m_window.CheckNewFilesGroup(), m_window.DownloadGroup()}) {
        if (group)
            group->setEnabled(true);
    }
    if (QPushButton* copy = m_window.CopyNewFilesButton())
        copy->setEnabled(true);
    m_window.m_downloading = false;
}

void Window1::CopyNewFilesButton_Action(QPushButton* button)
{
    (void)button;
    if (m_downloading)
        return;
    const DownloadFrame frame(*this);
    Checklocalfiles();
    ScrollStatusToEnd();
    Globals::mRETR = false;
    DoMacDownload();
}

void Window1::ScrollStatusToEnd()
{
    if (platform::TextArea* log = StatusField()) {
        if (QScrollBar* bar = log->verticalScrollBar())
            bar->setValue(bar->maximum());
    }
}

bool Window1::RefreshAfterDownload(bool viaCurl)
{
    const bool ok = RadioState::Refresh(2);
    if (Globals::IsMain() && !devlink::isVLA2200()) {
        platform::prompts().Message(QStringLiteral("Connected device does not appear\n to be an Vantorel VLA2200"), {},
                                    this);
        Globals::SetStatusText(QStringLiteral("Connected device does not appear to be an Vantorel VLA2200"), false);
        if (QLabel* label = MCUinstalledText())
            label->setText(QStringLiteral("N/A"));
        setWindowTitle(devlink::RevisionTitle(devlink::host().ShortVersion()));
        UIElementsEnable(false);
        return false;
    }
    if (!(viaCurl && Globals::IsMain()))
        Globals::SetStatusText(devlink::VersionCheckStatusLine(), false);
    const QString version = Globals::m_strMcuVersion;
    const bool noVersion = version == QLatin1String("N/A") || version == QLatin1String("---");
    if (QPushButton* send = SendVLA2200Button())
        send->setEnabled(Globals::IsBootLoader() || !(noVersion || Globals::IsUnknown()));
    if (ok) {
        if (QLabel* label = MCUinstalledText())
            label->setText(version);
        Checklocalfiles();
        CheckNewVersion();
    } else if (viaCurl) {
        if (QLabel* label = MCUinstalledText())
            label->setText(QStringLiteral("---"));
    }
    return true;
}

void Window1::DoMacDownload()
{
    // The folder is read once: a change while the download runs cannot
    // split its files between two folders.
    firmware::Staging staging(Globals::m_FolderPath);

    if (!FTPLogon()) {
        platform::prompts().Message(QStringLiteral("Logon to Vantorel FTP server failed"), {}, this);
        return;
    }
    if (!FTPChangeDir(QString::fromLatin1(firmware::kServerDirectory))) {
        platform::prompts().Message(QStringLiteral("Could not find /VLA2200/firmware directory on Vantorel server"), {},
                                    this);
        return;
    }
    const std::optional<QStringList> listing = FTPGetDirectory();
    if (!listing) {
        platform::prompts().Message(QStringLiteral("Error getting directory listing from ftp server."), {}, this);
        return;
    }
    const QString chosen = firmware::ChooseNewerFile(*listing, hmcuVersion);
    int kept = 0;
    if (!chosen.isEmpty() && !staging.Prepare()) {
        Globals::SetStatusText(QStringLiteral("Unable to copy file ") + Quoted(chosen), false);
    } else if (!chosen.isEmpty()) {
        g_session->SetLocalDirectoryPathName(staging.Path());
        bool verified = false;
        for (int attempt = 1; attempt <= kAttempts && !verified; ++attempt) {
            if (!FTPGetFile(chosen)) {
                staging.Discard(chosen);
                break;
            }
            verified = VerifyStaged(staging, chosen);
        }
        if (verified && staging.Keep(chosen)) {
            ++kept;
            const QString notes = QString::fromLatin1(firmware::kReleaseNotes);
            if (FTPGetFile(notes) && staging.Keep(notes))
                ++kept;
            else
                staging.Discard(notes);
            Globals::SetStatusText(QStringLiteral("Copied ") + QString::number(kept) +
                                       QStringLiteral(" files from Vantorel to ") + Quoted(staging.FolderPath()),
                                   false);
        } else {
            Globals::SetStatusText(QStringLiteral("Unable to copy file ") + Quoted(chosen), false);
        }
        staging.Remove();
    } else {
        Globals::SetStatusText(QStringLiteral("Your folder has the most recent VLA2200 firmware files from Vantorel."),
                               false);
    }
    FTPLogoff();
    RefreshAfterDownload(/*viaCurl=*/false);
}

int Window1::RunCurl(const QStringList& arguments, const QString& workingDirectory, bool listing)
{
    QProcess curl;
    curl.setProgram(QStringLiteral("/usr/bin/curl"));
    curl.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        curl.setWorkingDirectory(workingDirectory);
    firmware::CurlLines lines;
    QByteArray listed;
    // Writing a log line runs events, and with them curl's next output:
    // lines are queued and written by the outermost call only, so they come
    // out once each and in curl's order.
    QStringList queued;
    bool writing = false;
    const auto take = [&](const QByteArray& bytes) {
        queued += lines.Feed(bytes);
        if (writing)
            return;
        writing = true;
        while (!queued.isEmpty())
            CurlOutputLine(queued.takeFirst());
        writing = false;
    };
    QObject::connect(&curl, &QProcess::readyReadStandardOutput, &curl, [&] {
        const QByteArray bytes = curl.readAllStandardOutput();
        if (listing)
            listed += bytes;
        else
            take(bytes);
    });
    QObject::connect(&curl, &QProcess::readyReadStandardError, &curl, [&] { take(curl.readAllStandardError()); });
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&curl, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    curl.start();
    if (curl.state() != QProcess::NotRunning || curl.error() != QProcess::FailedToStart)
        loop.exec();
    if (curl.state() != QProcess::NotRunning)
        curl.waitForFinished(-1);
    take(curl.readAllStandardError() + QByteArrayLiteral("\n"));
    if (listing)
        m_curlListing = QString::fromUtf8(listed + curl.readAllStandardOutput());
    if (curl.exitStatus() != QProcess::NormalExit || curl.error() == QProcess::FailedToStart)
        return -1;
    return curl.exitCode();
}

void Window1::CurlOutputLine(const QString& raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || firmware::IsProgressBar(line))
        return;
    Globals::SetStatusText(line, true);
    if (line.contains(QLatin1String("connected"), Qt::CaseInsensitive) && !bConnected) {
        bConnected = true;
        Globals::SetStatusText(QStringLiteral("Connected to Vantorel server."), false);
        Globals::SetStatusText(QStringLiteral("Copying files to ") + Quoted(m_curlFolder), false);
    }
    if (line.contains(QLatin1String("BINARY mode data"), Qt::CaseInsensitive)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() > 8)
            Globals::SetStatusText(QStringLiteral("Copied ") + Quoted(parts.at(8).trimmed()) +
                                       QStringLiteral(" from Vantorel"),
                                   false);
    }
    ScrollStatusToEnd();
}

void Window1::DoDownLoad()
{
    const DownloadFrame frame(*this);
    Globals::SetStatusText(ftp::ConnectingText(), false);
    firmware::Staging staging(Globals::m_FolderPath);
    m_curlFolder = staging.FolderPath();
    bGettingDIR = true;
    bConnected = false;

    const int listed = RunCurl(firmware::CurlListArguments(), {}, true);
    bGettingDIR = false;
    if (listed != 0) {
        Globals::SetStatusText(QStringLiteral("Unable to connect to Vantorel server. Error: ") + QString::number(listed),
                               false);
        Globals::SetStatusText(QStringLiteral("Ready"), false);
        return;
    }
    const QStringList names = m_curlListing.split(QLatin1Char('\n'));
    m_curlListing.clear();
    strFileName = firmware::ChooseNewerFile(names, hmcuVersion);
    if (strFileName.isEmpty()) {
        Globals::SetStatusText(QStringLiteral("Your folder has the most recent VLA2200 firmware files from Vantorel."),
                               false);
    } else if (!staging.Prepare()) {
        Globals::SetStatusText(QStringLiteral("Unable to copy file ") + Quoted(strFileName), false);
    } else {
        int kept = 0;
        const QString notes = QString::fromLatin1(firmware::kReleaseNotes);
        if (RunCurl(firmware::CurlFetchArguments({strFileName}), staging.Path(), false) == 0 &&
            VerifyStaged(staging, strFileName) && staging.Keep(strFileName)) {
            ++kept;
            if (RunCurl(firmware::CurlFetchArguments({notes}), staging.Path(), false) == 0 && staging.Keep(notes))
                ++kept;
            Globals::SetStatusText(QStringLiteral("Copied ") + QString::number(kept) +
                                       QStringLiteral(" files from Vantorel."),
                                   false);
        } else {
            Globals::SetStatusText(QStringLiteral("Unable to copy file ") + Quoted(strFileName), false);
        }
        staging.Remove();
    }
    if (!RefreshAfterDownload(/*viaCurl=*/true))
        return;
    Globals::SetStatusText(QStringLiteral("Ready"), false);
}
