// The FTP client's step machines on arbitrary server replies. The input
// picks an operation (each full-session one, and each immediate one on the
// connections a logon opened), passive or active mode, and whether the
// server also serves a data connection; the rest is the control
// connection's text and the data connection's bytes.
//
// An immediate operation runs on a logged-on connection, as the program
// starts one: the control connection to a listener here is made, its peer
// greets and accepts the logon, and the operation starts only once the
// logon has succeeded. The input's lines then go to the operation's
// machine, not to a logon that has not happened.
//
// Without a data connection the input's lines go straight to the machine
// and the event loop does not run between them, so the data socket never
// connects. With one, every "227" line is made to name a data listener
// that sends the data bytes and closes, and the event loop runs after each
// line.
//
// Whatever the replies say, nothing is written outside the local folder
// and an operation ends at most once.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "link/Globals.h"
#include "platform/Events.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

using fuzzsupport::Check;

namespace {

// Counts the ends and the successes among them; shows nothing and never
// lets the event loop run.
class QuietStatus : public FTPStatusClass {
public:
    QuietStatus(FTPSessionClass* session, int* ends, int* successes)
        : FTPStatusClass(session), m_ends(ends), m_successes(successes)
    {
    }
    void Error_FTP(const QString&) override { ++*m_ends; }
    void Successful_FTP(const QString&) override
    {
        ++*m_ends;
        ++*m_successes;
    }
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}
    void Progress_FTP(qint64) override {}

private:
    int* m_ends;
    int* m_successes;
};

using Starter = void (FTPSessionClass::*)();

const Starter kFull[] = {
    &FTPSessionClass::Logon,         &FTPSessionClass::StartGetDirList, &FTPSessionClass::StartGetFile,
    &FTPSessionClass::StartPutFile,  &FTPSessionClass::StartDeleteFile, &FTPSessionClass::StartRenameFile,
    &FTPSessionClass::StartGetDir,   &FTPSessionClass::StartPutDir,     &FTPSessionClass::StartDeleteDir,
};
const Starter kImmediate[] = {
    &FTPSessionClass::Logoff,          &FTPSessionClass::GetDirList,           &FTPSessionClass::GetStatus,
    &FTPSessionClass::GetSystemInfo,   &FTPSessionClass::ChangeDir,            &FTPSessionClass::ParentDir,
    &FTPSessionClass::MakeDir,         &FTPSessionClass::RemoveDir,            &FTPSessionClass::ChmodSingleFile,
    &FTPSessionClass::RenameSingleFile, &FTPSessionClass::GetWorkingDir,       &FTPSessionClass::AbortTransfer,
    &FTPSessionClass::GetSingleFile,   &FTPSessionClass::RestartGetSingleFile, &FTPSessionClass::PutSingleFile,
    &FTPSessionClass::RestartPutSingleFile, &FTPSessionClass::DeleteSingleFile, &FTPSessionClass::GetDir,
    &FTPSessionClass::PutDir,          &FTPSessionClass::DeleteDir,
};
constexpr int kFullCount = int(std::size(kFull));
constexpr int kStarters = kFullCount + int(std::size(kImmediate));

QString g_root;   // the run's folder: the local folder and the files to send
QString g_local;  // the local folder of every operation
QTcpServer* g_control = nullptr;
QTcpServer* g_data = nullptr;
QByteArray g_dataBytes;

void RunEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

} // namespace

int FuzzInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApp(argc, argv);
    g_root = fuzzsupport::TempFolder();
    g_local = QDir(g_root).filePath(QStringLiteral("local"));
    fuzzsupport::PutFile(QStringLiteral("send.bin"), QByteArray("file to send\r\n"));
    static QTcpServer control;
    static QTcpServer data;
    Check(control.listen(QHostAddress::LocalHost, 0) && data.listen(QHostAddress::LocalHost, 0));
    g_control = &control;
    g_data = &data;
    // The data listener sends the input's data bytes to each connection
    // and closes it.
    QObject::connect(&data, &QTcpServer::newConnection, [] {
        while (QTcpSocket* s = g_data->nextPendingConnection()) {
            s->write(g_dataBytes);
            s->disconnectFromHost();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int which = data[0] % kStarters;
    const bool passive = (data[1] & 1) == 0;
    const bool withData = (data[1] & 2) != 0 && passive;
    const QByteArray rest = fuzzsupport::Bytes(data + 3, size - 3);
    const qsizetype cut = rest.size() * data[2] / 255;
    QByteArray control = rest.first(cut);
    g_dataBytes = rest.sliced(cut);

    QDir(g_local).removeRecursively();
    QDir().mkpath(g_local);
    int ends = 0;
    int successes = 0;
    {
        FTPSessionClass session;
        session.SetStatusSink(std::make_unique<QuietStatus>(&session, &ends, &successes));
        session.SetTimeoutSeconds(600);
        session.SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
        session.CommandPort = g_control->serverPort();
        session.PassiveMode = passive;
        session.UseNameList = (data[1] & 4) != 0;
        // Active mode listens: on ports no test of the project uses.
        session.SetDataPortRange(47103, 47110);
        session.SetLocalDirectoryPathName(g_local);
        session.SetServerDirectoryPathName(QStringLiteral("/d"));
        session.ChmodMask = QStringLiteral("644");
        session.AddFileName(QStringLiteral("send.bin"));
        session.Paths << QDir(g_root).filePath(QStringLiteral("send.bin"));

        // The control connections accepted while this input runs (earlier
        // inputs' may be among them) stay open until it ends.
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        const auto accept = [&] {
            while (QTcpSocket* s = g_control->nextPendingConnection())
                peers.emplace_back(s);
        };
        if (which < kFullCount) {
            (session.*kFull[which])();
        } else {
            // The peer greets and takes the logon (its USER answered 230
            // once it comes: a reply sent before its command answers
            // nothing); the logon's own end is its success, and only then
            // does the operation start. Every connection accepted now is
            // greeted: one an earlier input left in the listener's queue may
            // come before this session's.
            session.Logon();
            QElapsedTimer waited;
            waited.start();
            while (ends == 0 && waited.elapsed() < 10000) {
                RunEvents(1);
                const size_t greeted = peers.size();
                accept();
                for (size_t i = greeted; i < peers.size(); ++i)
                    peers[i]->write("220 ready\r\n");
                for (const auto& peer : peers)
                    if (peer->bytesAvailable() > 0 && peer->readAll().contains("USER"))
                        peer->write("230 logged on\r\n");
            }
            Check(ends == 1 && successes == 1);
            (session.*kImmediate[which - kFullCount])();
        }
        if (withData) {
            for (int i = 0; i < 20 && !session.IsEnded(); ++i) {
                RunEvents(1);
                accept();
                if (session.HasSockets() && !peers.empty() && i >= 2)
                    break;
            }
        }
        // Line by line, every 227 naming the data listener when there is one.
        int lines = 0;
        while (!control.isEmpty() && ++lines <= 400) {
            const qsizetype end = control.indexOf("\r\n");
            QByteArray line = end < 0 ? control : control.first(end + 2);
            control.remove(0, line.size());
            if (withData && line.startsWith("227")) {
                const quint16 port = g_data->serverPort();
                line = "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256) + ',' +
                       QByteArray::number(port % 256) + ")\r\n";
            }
            session.Buffer += line;
            while (session.Buffer.contains("\r\n"))
                session.ParseCommandBuffer();
            if (withData)
                RunEvents(3);
        }
        Check(ends <= 1 + (which >= kFullCount ? 1 : 0));
    }
    if (withData) {
        RunEvents(2);
        while (QTcpSocket* s = g_control->nextPendingConnection())
            delete s;
    }
    // Nothing outside the local folder but the file to send and the folder itself.
    for (const QString& path : fuzzsupport::AllBelow(g_root)) {
        Check(path == QDir(g_root).filePath(QStringLiteral("send.bin")) || fuzzsupport::Inside(g_local, path));
    }
    Globals::Reset();
    return 0;
}
