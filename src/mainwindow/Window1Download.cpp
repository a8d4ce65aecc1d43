// The Firmware tab's download of newer firmware and its release notes from
// the maker's server: over the program's FTP client (the copy button) and
// through curl. Files are fetched into a staging folder inside the firmware
// folder and reach their final names only whole and, for firmware, checked.

#include "mainwindow/Window1.h"

#include "firmware/FirmwareDownload.h"
#include "firmware/MCULoader.h"
#include "ftp/FTPServer.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "link/SocketErrors.h"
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
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kAttempts = 3;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The session's reports, keeping the last failure for the activity log.
// A retired session's reports (the answer to its QUIT, say) reach nobody.
class DownloadStatus : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Error_FTP(const QString& message) override
    {
        if (retired)
            return;
        lastError = message;
        FTPStatusClass::Error_FTP(message);
    }
    void Successful_FTP(const QString& message) override
    {
        if (!retired)
            FTPStatusClass::Successful_FTP(message);
    }
    void Response_FTP(const QString& line) override
    {
        if (!retired)
            FTPStatusClass::Response_FTP(line);
    }
    void Status_FTP(const QString& text) override
    {
        if (!retired)
            FTPStatusClass::Status_FTP(text);
    }
    QString lastError;
    bool retired = false;
};

// The FTP download's session: one per logon, so that nothing a previous
// session still reports can end a wait of the next.
std::unique_ptr<FTPSessionClass> g_session;
DownloadStatus* g_status = nullptr; // owned by g_session

// The previous download's session goes when the event loop next runs, not
// here: the answer to its QUIT may still be on its way, and a handler of
// it may be what led here.
void RetireSession()
{
    if (g_status)
        g_status->retired = true;
    g_status = nullptr;
    if (g_session)
        g_session.release()->deleteLater();
}

// Why the last FTP operation failed, in words. A failure of the control
// connection comes as "Error: " and the transport's code with its words
// (a refused connection is 101): the words alone say it.
QString FtpFailure()
{
    QString text = g_status ? g_status->lastError.trimmed() : QString();
    static const QRegularExpression socketCode(QStringLiteral("^Error: (\\d+)(?: \\(.*\\))?(?: on the control connection\\.)?$"));
    const QRegularExpressionMatch code = socketCode.match(text);
    if (code.hasMatch())
        return devlink::SocketErrorCodeText(code.captured(1).toInt());
    if (text.startsWith(QLatin1String("Error: ")))
        text = text.mid(7).trimmed();
    return text.isEmpty() ? QStringLiteral("no reason was given") : text;
}

// A failure shown in a box is also kept in the activity log, with its reason.
void ReportFailure(QWidget* parent, const QString& box, const QString& reason)
{
    Globals::SetStatusText(box + QStringLiteral(": ") + reason, false);
    platform::prompts().Message(box, {}, parent);
}

void ReportCopyFailure(const QString& name, const QString& reason)
{
    Globals::SetStatusText(QStringLiteral("Unable to copy file ") + Quoted(name) + QStringLiteral(": ") + reason, false);
}

// A listed name as the log shows it: control characters as "?".
QString Printable(QString name)
{
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return name;
}

// The listing's choice. Only a name the download can fetch may be the
// newest: the others are named in the log and passed by, and those newer
// than the local file are kept in `refusedNewer` for the last line.
QString ChooseFromListing(const QStringList& listing, const QString& localVersion, QStringList& refusedNewer)
{
    QStringList refused;
    const QString chosen = firmware::ChooseNewerFile(listing, localVersion, &refused, &refusedNewer);
    for (const QString& name : refused)
        Globals::SetStatusText(QStringLiteral("Skipped ") + Quoted(Printable(name)) +
                                   QStringLiteral(" on the server: not a firmware file name that can be copied"),
                               false);
    return chosen;
}

// Whether there is a file to fetch and a staging folder to fetch it into;
// the log says why not. The folder is "most recent" only when the server
// has nothing newer, fetchable or not.
bool ReadyToFetch(const QString& chosen, const QStringList& refusedNewer, firmware::Staging& staging)
{
    if (chosen.isEmpty() && !refusedNewer.isEmpty()) {
        QStringList names;
        for (const QString& name : refusedNewer)
            names << Quoted(Printable(name));
        Globals::SetStatusText(QStringLiteral("Newer VLA2200 firmware is on the Vantorel server, but none of it can be "
                                              "copied: ") +
                                   names.join(QStringLiteral(", ")),
                               false);
        return false;
    }
    if (chosen.isEmpty()) {
        Globals::SetStatusText(QStringLiteral("Your folder has the most recent VLA2200 firmware files from Vantorel."),
                               false);
        return false;
    }
    if (!staging.Prepare()) {
        ReportCopyFailure(chosen, staging.Error());
        return false;
    }
    return true;
}

// What curl's common exit codes mean; "" for the others.
QString CurlWords(int code)
{
    static const std::map<int, const char*> kWords = {
        {6, "the server's name could not be resolved"},
        {7, "the server could not be reached"},
        {9, "the server refused access to the folder"},
        {18, "the file arrived incomplete"},
        {23, "the file could not be written"},
        {28, "the server stopped answering"},
        {56, "the connection failed while receiving"},
        {67, "the server refused the logon"},
        {78, "the file is not on the server"},
    };
    const auto found = kWords.find(code);
    return found == kWords.end() ? QString() : QString::fromLatin1(found->second);
}

// Why a curl run failed.
QString CurlFailure(int code)
{
    if (code < 0)
        return QStringLiteral("curl could not be run");
    const QString error = QStringLiteral("curl error ") + QString::number(code);
    const QString words = CurlWords(code);
    return words.isEmpty() ? error : words + QStringLiteral(" (") + error + u')';
}

constexpr auto kVerifyFailed = "the copied file failed its check";
constexpr auto kNotMoved = "it could not be moved into the firmware folder";

// "Copied 2 files", "Copied 1 file".
QString CopiedText(int files)
{
    return QStringLiteral("Copied ") + QString::number(files) +
           (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// The release notes come with every download that found newer firmware,
// also when the firmware file itself could not be copied: they tell what
// the release is. `fetch` fetches them into the staging folder and gives
// the reason it failed, or "" on success. Returns the number of files kept.
int KeepReleaseNotes(firmware::Staging& staging, const std::function<QString()>& fetch)
{
    const QString notes = QString::fromLatin1(firmware::kReleaseNotes);
    if (const QString why = fetch(); !why.isEmpty()) {
        staging.Discard(notes);
        ReportCopyFailure(notes, why);
        return 0;
    }
    if (!staging.Keep(notes)) {
        ReportCopyFailure(notes, QString::fromLatin1(kNotMoved));
        return 0;
    }
    return 1;
}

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
    RetireSession();
    g_session = std::make_unique<FTPSessionClass>();
    g_session->SetLoginInfo(ftp::FirmwareServerHost(), QStringLiteral("anonymous"),
                            QStringLiteral("vla2200utility@vantorel.com"));
    g_session->CommandPort = ftp::FirmwareServerPort();
    auto status = std::make_unique<DownloadStatus>(g_session.get());
    g_status = status.get();
    g_session->SetStatusSink(std::move(status));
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
    const bool verified = MCULoader::Verify(staging.StagedFile(name));
    devlink::Telling told;
    told.Tell(MCULoader::ReadProblem());
    told.TellNow();
    if (verified) {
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
    const bool ok = devlink::Reidentify(2);
    if (!ConfirmVLA2200())
        return false;
    if (!(viaCurl && Globals::IsMain()))
        Globals::SetStatusText(devlink::VersionCheckStatusLine(), false);
    const QString version = Globals::m_strMcuVersion;
    // The local-file check below sets the send button by the one rule.
    if (ok) {
        if (QLabel* label = MCUinstalledText())
            label->setText(version);
        Checklocalfiles();
        CheckNewVersion();
        return true;
    }
    if (viaCurl) {
        if (QLabel* label = MCUinstalledText())
            label->setText(QStringLiteral("---"));
    }
    // "Available" shows the folder as the download left it; the send
    // button stays as the silent amplifier allows.
    Checklocalfiles();
    return true;
}

void Window1::DoMacDownload()
{
    // The folder is read once: a change while the download runs cannot
    // split its files between two folders.
    firmware::Staging staging(Globals::m_FolderPath);

    // A download that ends early leaves the send button as the amplifier
    // allows: the local-file check before it enabled it for the files alone.
    const auto endEarly = [this](const QString& box) {
        ReportFailure(this, box, FtpFailure());
        UpdateSendFirmware();
    };
    if (!FTPLogon()) {
        endEarly(QStringLiteral("Logon to Vantorel FTP server failed"));
        return;
    }
    if (!FTPChangeDir(QString::fromLatin1(firmware::kServerDirectory))) {
        endEarly(QStringLiteral("Could not find /VLA2200/firmware directory on Vantorel server"));
        return;
    }
    const std::optional<QStringList> listing = FTPGetDirectory();
    if (!listing) {
        endEarly(QStringLiteral("Error getting directory listing from ftp server."));
        return;
    }
    QStringList refusedNewer;
    const QString chosen = ChooseFromListing(*listing, hmcuVersion, refusedNewer);
    if (ReadyToFetch(chosen, refusedNewer, staging)) {
        g_session->SetLocalDirectoryPathName(staging.Path());
        QString why;
        bool verified = false;
        for (int attempt = 1; attempt <= kAttempts && !verified; ++attempt) {
            if (!FTPGetFile(chosen)) {
                why = FtpFailure();
                staging.Discard(chosen);
                break;
            }
            verified = VerifyStaged(staging, chosen);
        }
        int kept = 0;
        if (verified && staging.Keep(chosen)) {
            kept = 1;
        } else {
            if (why.isEmpty())
                why = QString::fromLatin1(verified ? kNotMoved : kVerifyFailed);
            ReportCopyFailure(chosen, why);
        }
        kept += KeepReleaseNotes(staging, [] {
            return FTPGetFile(QString::fromLatin1(firmware::kReleaseNotes)) ? QString() : FtpFailure();
        });
        Globals::SetStatusText(CopiedText(kept) + QStringLiteral(" from Vantorel to ") + Quoted(staging.FolderPath()),
                               false);
        staging.Remove();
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
        const QString words = CurlWords(listed);
        Globals::SetStatusText(QStringLiteral("Unable to connect to Vantorel server. Error: ") + QString::number(listed) +
                                   (words.isEmpty() ? QString() : QStringLiteral(" (") + words + u')'),
                               false);
        Globals::SetStatusText(QStringLiteral("Ready"), false);
        return;
    }
    const QStringList names = m_curlListing.split(QLatin1Char('\n'));
    m_curlListing.clear();
    QStringList refusedNewer;
    strFileName = ChooseFromListing(names, hmcuVersion, refusedNewer);
    if (ReadyToFetch(strFileName, refusedNewer, staging)) {
        int kept = 0;
        const int fetched = RunCurl(firmware::CurlFetchArguments({strFileName}), staging.Path(), false);
        if (fetched != 0) {
            staging.Discard(strFileName);
            ReportCopyFailure(strFileName, CurlFailure(fetched));
        } else if (!VerifyStaged(staging, strFileName)) {
            ReportCopyFailure(strFileName, QString::fromLatin1(kVerifyFailed));
        } else if (!staging.Keep(strFileName)) {
            ReportCopyFailure(strFileName, QString::fromLatin1(kNotMoved));
        } else {
            kept = 1;
        }
        kept += KeepReleaseNotes(staging, [&] {
            const QString notes = QString::fromLatin1(firmware::kReleaseNotes);
            const int notesFetched = RunCurl(firmware::CurlFetchArguments({notes}), staging.Path(), false);
            return notesFetched == 0 ? QString() : CurlFailure(notesFetched);
        });
        Globals::SetStatusText(CopiedText(kept) + QStringLiteral(" from Vantorel."), false);
        staging.Remove();
    }
    if (!RefreshAfterDownload(/*viaCurl=*/true))
        return;
    Globals::SetStatusText(QStringLiteral("Ready"), false);
}
