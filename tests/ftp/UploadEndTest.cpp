// How a transfer ends when the server does not play along: a server that
// confirms an upload (226) while part of it is still unread and then stops
// reading, one that takes the bytes in flight slowly after its 226, and one
// that ends the data connection before it refuses the transfer. The servers
// here stop reading, read on a fixed schedule, or wait on the connections'
// own state, so how fast the machine is changes no case's end.

#include "FtpTestKit.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ftptest;

namespace {

int Fd(QTcpSocket* s) { return static_cast<int>(s->socketDescriptor()); }

int TcpState(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_state : -1;
}

// Hands every progress count the client reports to `onProgress` as well.
class ProgressWatch : public RecordingStatus {
public:
    using RecordingStatus::RecordingStatus;
    void Progress_FTP(qint64 count) override
    {
        RecordingStatus::Progress_FTP(count);
        if (onProgress)
            onProgress(count);
    }
    std::function<void(qint64)> onProgress;
};

const QByteArray kConfirm = "226 Transfer complete.\r\n";

class UploadEndTest : public ScriptedSessionTest {
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        auto sink = std::make_unique<ProgressWatch>(session.get(), &calls);
        watch = sink.get();
        session->SetStatusSink(std::move(sink));
        // Far beyond every wait of these cases: no case ends by time-out.
        session->SetTimeoutSeconds(60);
        from = TempDir(QStringLiteral("from"));
    }
    void TearDown() override
    {
        if (held >= 0)
            ::close(held);
        ScriptedSessionTest::TearDown();
    }
    void LogOn(bool tls)
    {
        this->tls = tls;
        LogOnScripted(tls);
    }
    bool DataReady() const
    {
        auto* secure = qobject_cast<QSslSocket*>(data.data());
        return data && (!tls || (secure && secure->isEncrypted()));
    }
    // `verb` ("STOR", "RETR") gets `reply` at once, and `serve` runs once
    // the data connection is in (over TLS: encrypted).
    void On(const QString& verb, const QByteArray& reply, const std::function<void()>& serve, bool needsTls = true)
    {
        server.onCommand = [this, verb, reply, serve, needsTls](const QString& command) {
            if (!command.startsWith(verb))
                return false;
            server.Send(reply);
            WhenReady(&server, [this, needsTls] { return needsTls ? DataReady() : data != nullptr; }, serve);
            return true;
        };
    }
    void Upload(const QByteArray& bytes)
    {
        WriteFile(from + QStringLiteral("/up.bin"), bytes);
        session->SetLocalDirectoryPathName(from);
        session->AddFileName(QStringLiteral("up.bin"));
        Run([&] { session->PutSingleFile(); });
    }
    // The operation's one end report.
    QString End() const { return (Of('E') + Of('S')).join(QStringLiteral(" | ")); }
    // Whether the logon is still there: the next command's end report.
    QString NextCommandEnd()
    {
        calls.clear();
        server.onCommand = nullptr;
        Run([&] { session->GetWorkingDir(); });
        return End();
    }
    // The server's side reads at most `max` more bytes of the upload: what
    // Qt holds first (it reads at most one byte ahead), then the kernel's,
    // through a handle of its own. True once the client's end has come.
    bool Take(qint64 max)
    {
        if (data)
            stored += data->readAll();
        char chunk[64 * 1024];
        while (max > 0) {
            const ssize_t n = ::recv(held, chunk, static_cast<size_t>(std::min<qint64>(max, sizeof chunk)), MSG_DONTWAIT);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            stored.append(chunk, n);
            max -= n;
        }
        return false;
    }
    // The server's side takes nothing of the upload on its own; Take reads.
    void HoldUnread()
    {
        server.onDataConnection = [this](QTcpSocket* s) {
            data = s;
            s->setReadBufferSize(1);
            held = ::dup(Fd(s));
        };
    }

    ProgressWatch* watch = nullptr;
    QString from;
    bool tls = false;
    int held = -1;       // the server's own handle on the data connection
    QByteArray stored;   // what the server read of an upload
    bool confirmed = false;
};

// --- A confirmation while part of the upload is unread ----------------------

enum class ConfirmAt {
    PartRead,   // the server has read part of the file, confirms and stops reading
    AllOut,     // the client has handed every byte to its kernel; the server reads none
};

struct EarlyCase {
    const char* name;
    bool tls;
    qsizetype bytes;
    ConfirmAt at;
    QString begins; // the end report's start
};

void PrintTo(const EarlyCase& c, std::ostream* os) { *os << c.name; }

class EarlyConfirmTest : public UploadEndTest, public testing::WithParamInterface<EarlyCase> {};

// The upload ends with its own message, not the inactivity time-out's (60 s
// here, beyond the test's wait), and the logon stays.
TEST_P(EarlyConfirmTest, EndsWithItsOwnMessageAndKeepsTheLogon)
{
    const EarlyCase& c = GetParam();
    if (c.at == ConfirmAt::AllOut)
        HoldUnread();
    LogOn(c.tls);
    if (HasFatalFailure())
        return;
    if (c.at == ConfirmAt::PartRead) {
        // More than the kernels on both sides hold: most of the file is
        // still the client's when the 226 comes.
        On(QStringLiteral("STOR"), "150 Ok to send data.\r\n", [this] {
            const auto take = [this] {
                if (!data || confirmed)
                    return;
                stored += data->readAll();
                if (stored.size() < 64 * 1024)
                    return;
                confirmed = true;
                data->setReadBufferSize(1);
                server.Send(kConfirm);
            };
            QObject::connect(data, &QTcpSocket::readyRead, &server, take);
            take();
        });
    } else {
        On(QStringLiteral("STOR"), "150 Ok to send data.\r\n", [] {});
        watch->onProgress = [this, &c](qint64 count) {
            if (count != c.bytes || confirmed)
                return;
            confirmed = true;
            QTimer::singleShot(0, &server, [this] { server.Send(kConfirm); });
        };
    }
    Upload(RandomBytes(c.bytes));
    EXPECT_TRUE(End().startsWith(c.begins)) << End().toStdString();
    EXPECT_TRUE(End().endsWith(QLatin1String("its copy on the server is incomplete."))) << End().toStdString();
    EXPECT_EQ(NextCommandEnd(), QStringLiteral("The working directory has been transferred."));
}

const QString kPartRead = QStringLiteral("Error: the server confirmed the file up.bin after receiving only ");
const QString kInFlight = QStringLiteral("Error: the server confirmed the file up.bin, then stopped reading it with ");

const EarlyCase kEarly[] = {
    {"PlainPartRead", false, 24 * 1024 * 1024, ConfirmAt::PartRead, kPartRead},
    {"TlsPartRead", true, 24 * 1024 * 1024, ConfirmAt::PartRead, kPartRead},
    {"PlainRestInFlight", false, 1024 * 1024, ConfirmAt::AllOut, kInFlight},
};

INSTANTIATE_TEST_SUITE_P(Uploads, EarlyConfirmTest, testing::ValuesIn(kEarly),
                         [](const testing::TestParamInfo<EarlyCase>& info) { return std::string(info.param.name); });

// A server that confirms once the client's end is out and then takes the
// bytes still in flight slowly, a little every second for eight seconds, is
// still taking them when the first 5 s wait for its end is over: the wait
// starts over, and the upload is whole.
TEST_F(UploadEndTest, TheEndWaitStartsOverWhileTheBytesInFlightAreStillTaken)
{
    const QByteArray file = RandomBytes(2 * 1024 * 1024);
    HoldUnread();
    LogOn(false);
    if (HasFatalFailure())
        return;
    On(QStringLiteral("STOR"), "150 Ok to send data.\r\n", [] {});
    QTimer trickle;
    qint64 step = 0;
    QObject::connect(&trickle, &QTimer::timeout, &server, [&] {
        if (!Take(step))
            return;
        trickle.stop();
        // Every byte and the client's end are read: the server's end goes.
        if (data)
            data->close();
        ::close(held);
        held = -1;
    });
    watch->onProgress = [&](qint64 count) {
        if (count != file.size() || confirmed)
            return;
        confirmed = true;
        QTimer::singleShot(0, &server, [&] {
            server.Send(kConfirm);
            step = (file.size() - stored.size()) / 8 + 1;
            trickle.start(1000);
        });
    };
    Upload(file);
    EXPECT_EQ(End(), QStringLiteral("File Transfer Complete."));
    EXPECT_TRUE(stored == file) << stored.size() << " of " << file.size() << " bytes stored";
    EXPECT_EQ(NextCommandEnd(), QStringLiteral("The working directory has been transferred."));
}

// --- A refusal after the data connection has ended ----------------------------

enum class DataEnd {
    Close, // the server closes its side; the refusal follows once the client has closed too
    Reset, // the server resets it; the refusal follows a moment later
};

struct RefusalCase {
    const char* name;
    bool upload;
    bool tls;
    DataEnd end;
    QByteArray reply;  // the refusal; empty: none ever comes
    QString begins;    // the end report's start
    QString nextEnd;   // the next command's end report
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public UploadEndTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, TheServersReplyIsTheEnd)
{
    const RefusalCase& c = GetParam();
    LogOn(c.tls);
    if (HasFatalFailure())
        return;
    const auto end = [this, &c] {
        if (c.end == DataEnd::Reset) {
            const linger off{1, 0};
            ::setsockopt(Fd(data), SOL_SOCKET, SO_LINGER, &off, sizeof off);
            data->abort();
            if (!c.reply.isEmpty())
                server.SendLater(c.reply, 300);
            return;
        }
        held = ::dup(Fd(data));
        ::shutdown(held, SHUT_WR);
        WhenReady(&server, [this] {
            const int state = TcpState(held);
            return state != TCP_ESTABLISHED && state != TCP_FIN_WAIT1 && state != TCP_FIN_WAIT2;
        }, [this, &c] {
            if (!c.reply.isEmpty())
                server.Send(c.reply);
        });
    };
    if (c.upload) {
        // Refused before any 150: the data connection ends, then the 550.
        On(QStringLiteral("STOR"), QByteArray(), end, false);
        Upload(RandomBytes(64 * 1024));
    } else {
        // Part of the file, then the reset, then the 426.
        On(QStringLiteral("RETR"), "150 Opening BINARY mode data connection for keep.bin.\r\n", [this, end] {
            data->write(RandomBytes(1000));
            WhenReady(&server, [this] {
                int unacked = 0;
                return data && data->bytesToWrite() == 0 && ::ioctl(Fd(data), SIOCOUTQ, &unacked) == 0 && unacked == 0;
            }, end);
        });
        session->AddFileName(QStringLiteral("keep.bin"));
        Run([&] { session->GetSingleFile(); });
        EXPECT_EQ(ReadFile(local + QStringLiteral("/keep.bin")), QByteArray("the good local file"));
    }
    EXPECT_TRUE(End().startsWith(c.begins)) << End().toStdString();
    EXPECT_EQ(NextCommandEnd(), c.nextEnd);
}

const QString kKept = QStringLiteral("The working directory has been transferred.");
const QByteArray kRefused = "550 Permission denied.\r\n";

const RefusalCase kRefusals[] = {
    {"StorClosedThen550", true, false, DataEnd::Close, kRefused, QStringLiteral("Error: 550 Permission denied."), kKept},
    {"StorTlsClosedThen550", true, true, DataEnd::Close, kRefused, QStringLiteral("Error: 550 Permission denied."), kKept},
    {"StorResetThen550", true, false, DataEnd::Reset, kRefused, QStringLiteral("Error: 550 Permission denied."), kKept},
    {"RetrResetThen426", false, false, DataEnd::Reset, "426 Connection closed; transfer aborted.\r\n",
     QStringLiteral("Error: 426 Connection closed; transfer aborted."), kKept},
    // No reply within the wait: the data connection's failure is the end,
    // and the logon, still owing that reply, goes.
    {"StorClosedNoReply", true, false, DataEnd::Close, QByteArray(), QStringLiteral("Error while sending the file"),
     QStringLiteral("Connection Lost.")},
};

INSTANTIATE_TEST_SUITE_P(DataEndsFirst, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
