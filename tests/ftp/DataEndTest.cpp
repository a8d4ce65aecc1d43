// How a data connection ends decides whether its transfer counts: only an
// orderly end after every byte is a success, whatever the server replies
// afterwards. Each case is a download, a listing or an upload on a scripted
// server (plain or TLS) whose data side ends one way, then "226". The
// server's side waits on the connection's own state (what the kernel has
// sent, acknowledged or received), never on time, so no machine is fast or
// slow enough to change a case's end.

#include "FtpTestKit.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ftptest;

namespace {

enum class Way { Download, Listing, Upload };
enum class End {
    Orderly,       // every byte, then the server's close (TLS: with its closing alert)
    ResetAfterPart,
    ResetAfterAll, // every byte has reached the client's side, then a reset
    NoCloseNotify, // TLS: every byte, then a TCP end without the closing alert
    HeldOpen,      // upload: every byte read, 226, and the connection held open
};

struct Case {
    const char* name;
    Way way;
    End end;
    bool tls;
    bool sizeNamed; // the 150 names the byte count
    QString report; // the operation's one end report
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const QByteArray kFile = RandomBytes(16 * 1024);
const QByteArray kListing = "-rw-r--r-- 1 u g 5 Jan 1 2026 a.bin\r\n-rw-r--r-- 1 u g 5 Jan 1 2026 b.bin\r\n";

int Fd(QTcpSocket* s) { return static_cast<int>(s->socketDescriptor()); }

int TcpState(QTcpSocket* s)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(Fd(s), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_state : -1;
}

// Every byte the server wrote has left Qt and been acknowledged by the
// client's kernel.
bool AllAcknowledged(QTcpSocket* s)
{
    auto* tls = qobject_cast<QSslSocket*>(s);
    int unacked = 0;
    return s->bytesToWrite() == 0 && (!tls || tls->encryptedBytesToWrite() == 0) &&
           ::ioctl(Fd(s), SIOCOUTQ, &unacked) == 0 && unacked == 0;
}

class DataEndTest : public ScriptedSessionTest, public testing::WithParamInterface<Case> {
protected:
    // Runs `then` once `ready` holds, looking every few milliseconds.
    void When(const std::function<bool()>& ready, const std::function<void()>& then)
    {
        WhenReady(&server, ready, then);
    }
    bool DataReady() const
    {
        auto* tls = qobject_cast<QSslSocket*>(data.data());
        return data && (!GetParam().tls || (tls && tls->isEncrypted()));
    }
    void Reset()
    {
        const linger off{1, 0};
        ::setsockopt(Fd(data), SOL_SOCKET, SO_LINGER, &off, sizeof off);
        data->abort();
    }
    void Confirm() { server.Send("226 Transfer complete.\r\n"); }

    // The server's side of a RETR or LIST.
    void Send(const QByteArray& bytes)
    {
        When([this] { return DataReady(); }, [this, bytes] {
            switch (GetParam().end) {
            case End::Orderly:
            case End::HeldOpen: // an upload's end only
                data->write(bytes);
                data->disconnectFromHost();
                When([this] { return !data || data->state() == QAbstractSocket::UnconnectedState; },
                     [this] { Confirm(); });
                return;
            case End::ResetAfterPart:
                data->write(bytes.left(bytes.size() / 2));
                When([this] { return AllAcknowledged(data); }, [this] { Reset(); Confirm(); });
                return;
            case End::ResetAfterAll:
                data->write(bytes);
                When([this] { return AllAcknowledged(data); }, [this] { Reset(); Confirm(); });
                return;
            case End::NoCloseNotify:
                data->write(bytes);
                When([this] { return AllAcknowledged(data); }, [this] {
                    ::shutdown(Fd(data), SHUT_WR);
                    Confirm();
                });
                return;
            }
        });
    }

    // The server's side of a STOR.
    void Receive()
    {
        switch (GetParam().end) {
        case End::Orderly:
        case End::NoCloseNotify:
        case End::HeldOpen:
            // Read to the client's end; Qt's server side never answers a
            // closing alert with its own, so a TLS upload always ends so.
            When([this] { return data != nullptr; }, [this] {
                const auto take = [this] { stored += data->readAll(); };
                QObject::connect(data, &QTcpSocket::readyRead, &server, take);
                take();
                // Qt reads to the client's end (its FIN) and then closes.
                When([this] { return !data || data->state() == QAbstractSocket::UnconnectedState; },
                     [this, take] {
                         if (data)
                             take();
                         Confirm();
                     });
            });
            return;
        case End::ResetAfterPart:
            // Reads nothing; resets once part of the file is in.
            When([this] { return data != nullptr; }, [this] {
                When([this] {
                    int queued = 0;
                    return ::ioctl(Fd(data), FIONREAD, &queued) == 0 && queued >= kFile.size() / 4;
                }, [this] { Reset(); Confirm(); });
            });
            return;
        case End::ResetAfterAll:
            // Everything up to the client's close is read, then a reset.
            if (GetParam().tls) {
                When([this] { return data != nullptr; }, [this] {
                    QObject::connect(data, &QTcpSocket::readyRead, &server, [this] { stored += data->readAll(); });
                    // The client's closing alert: all it sent is in.
                    QObject::connect(data, &QTcpSocket::errorOccurred, &server, [this] {
                        stored += data->readAll();
                        Reset();
                        Confirm();
                    });
                });
                return;
            }
            When([this] { return data != nullptr; }, [this] {
                When([this] { return TcpState(data) == TCP_CLOSE_WAIT; }, [this] {
                    stored = data->readAll();
                    char chunk[4096];
                    for (ssize_t n; (n = ::recv(Fd(data), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
                        stored.append(chunk, n);
                    Reset();
                    Confirm();
                });
            });
            return;
        }
    }

    void TearDown() override
    {
        if (held >= 0)
            ::close(held);
        ScriptedSessionTest::TearDown();
    }

    QByteArray stored; // what the server took of an upload
    int held = -1;     // a second handle that keeps the data connection open
};

TEST_P(DataEndTest, OnlyAnOrderlyEndWithEveryByteIsASuccess)
{
    const Case& c = GetParam();
    // A plain upload's server that resets reads nothing itself: what comes
    // stays in the kernel, where the case looks at it.
    const bool hold = c.way == Way::Upload && !c.tls && c.end != End::Orderly && c.end != End::HeldOpen;
    server.onDataConnection = [this, hold, c](QTcpSocket* s) {
        data = s;
        if (hold)
            s->setReadBufferSize(1);
        // The server's side closes its handle as usual; with this one open
        // no end of the connection leaves.
        if (c.end == End::HeldOpen)
            held = ::dup(Fd(s));
    };
    // The inactivity time-out is far beyond the wait for the server's end,
    // whatever the load.
    session->SetTimeoutSeconds(c.end == End::HeldOpen ? 60 : 10);
    LogOnScripted(c.tls);
    if (HasFatalFailure())
        return;

    const QByteArray named = c.sizeNamed ? " (" + QByteArray::number(kFile.size()) + " bytes)" : QByteArray();
    server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("RETR"))) {
            server.Send("150 Opening BINARY mode data connection for keep.bin" + named + ".\r\n");
            Send(kFile);
        } else if (command.startsWith(QLatin1String("LIST"))) {
            server.Send("150 Here comes the directory listing.\r\n");
            Send(kListing);
        } else if (command.startsWith(QLatin1String("STOR"))) {
            server.Send("150 Ok to send data.\r\n");
            Receive();
        } else {
            return false;
        }
        return true;
    };
    const QString from = TempDir(QStringLiteral("from"));
    WriteFile(from + QStringLiteral("/up.bin"), kFile);
    switch (c.way) {
    case Way::Download:
        session->AddFileName(QStringLiteral("keep.bin"));
        Run([&] { session->GetSingleFile(); });
        break;
    case Way::Listing:
        Run([&] { session->GetDirList(); });
        break;
    case Way::Upload:
        session->SetLocalDirectoryPathName(from);
        session->AddFileName(QStringLiteral("up.bin"));
        Run([&] { session->PutSingleFile(); });
        break;
    }
    const QStringList ends = Of('E') + Of('S');
    EXPECT_EQ(ends, QStringList{c.report}) << Of('R').join(QLatin1Char('|')).toStdString();
    const bool success = FTPSessionClass::SuccessfulMessage(c.report);
    if (c.way == Way::Download) {
        EXPECT_EQ(ReadFile(local + QStringLiteral("/keep.bin")), success ? kFile : QByteArray("the good local file"));
    } else if (c.way == Way::Listing && success) {
        EXPECT_EQ(session->DirectoryFileList, QString::fromLatin1(kListing));
    } else if (c.way == Way::Upload && success) {
        EXPECT_EQ(stored, kFile);
    }
}

const QString kGot = QStringLiteral("File Transfer Complete.");
const QString kListed = QStringLiteral("The file list has been transferred.");
const QString kReset = QStringLiteral("107 (the server reset the connection)");
const QString kFileReset = QStringLiteral("Error while receiving the file: ") + kReset;
const QString kNoAlert = QStringLiteral(" (the connection ended without the server's TLS closing alert, close_notify)");
const QString kFileCut = QStringLiteral("Error while receiving the file: 111") + kNoAlert;
const QString kListReset = QStringLiteral("Error while receiving the directory list: ") + kReset;
const QString kListCut = QStringLiteral("Error while receiving the directory list: 111") + kNoAlert;
const QString kSendReset = QStringLiteral("Error while sending the file: ") + kReset;
const QString kHeldOpen =
    QStringLiteral("Error: the server confirmed the file, but the end of its data connection did not come within 5 s.");

const Case kCases[] = {
    {"DownloadOrderlySizeNamed", Way::Download, End::Orderly, false, true, kGot},
    {"DownloadOrderly", Way::Download, End::Orderly, false, false, kGot},
    {"DownloadResetAfterPartSizeNamed", Way::Download, End::ResetAfterPart, false, true, kFileReset},
    {"DownloadResetAfterPart", Way::Download, End::ResetAfterPart, false, false, kFileReset},
    {"DownloadResetAfterAllSizeNamed", Way::Download, End::ResetAfterAll, false, true, kFileReset},
    {"DownloadResetAfterAll", Way::Download, End::ResetAfterAll, false, false, kFileReset},
    {"DownloadTlsOrderlySizeNamed", Way::Download, End::Orderly, true, true, kGot},
    {"DownloadTlsOrderly", Way::Download, End::Orderly, true, false, kGot},
    {"DownloadTlsNoCloseNotifySizeNamed", Way::Download, End::NoCloseNotify, true, true, kFileCut},
    {"DownloadTlsNoCloseNotify", Way::Download, End::NoCloseNotify, true, false, kFileCut},
    {"DownloadTlsResetAfterAll", Way::Download, End::ResetAfterAll, true, false, kFileReset},
    {"ListingOrderly", Way::Listing, End::Orderly, false, false, kListed},
    {"ListingResetAfterPart", Way::Listing, End::ResetAfterPart, false, false, kListReset},
    {"ListingResetAfterAll", Way::Listing, End::ResetAfterAll, false, false, kListReset},
    {"ListingTlsOrderly", Way::Listing, End::Orderly, true, false, kListed},
    {"ListingTlsNoCloseNotify", Way::Listing, End::NoCloseNotify, true, false, kListCut},
    {"UploadOrderly", Way::Upload, End::Orderly, false, false, kGot},
    {"UploadResetAfterPart", Way::Upload, End::ResetAfterPart, false, false, kSendReset},
    {"UploadResetAfterAll", Way::Upload, End::ResetAfterAll, false, false, kSendReset},
    {"UploadTlsEndWithoutAlert", Way::Upload, End::NoCloseNotify, true, false, kGot},
    {"UploadTlsResetAfterAll", Way::Upload, End::ResetAfterAll, true, false, kSendReset},
    {"UploadHeldOpen", Way::Upload, End::HeldOpen, false, false, kHeldOpen},
    {"UploadTlsHeldOpen", Way::Upload, End::HeldOpen, true, false, kHeldOpen},
};

// An abort that lands after the server has confirmed a file of a walk and
// before its data connection has ended takes the walk over: it ends with
// "Transfer Aborted", the walk sends nothing more, the wait for the data
// connection's end goes with it, and the logon is back where the walk began.
class AbortAfterConfirmTest : public ScriptedSessionTest {
protected:
    class AbortAtConfirm : public RecordingStatus {
    public:
        using RecordingStatus::RecordingStatus;
        void Response_FTP(const QString& line) override
        {
            RecordingStatus::Response_FTP(line);
            if (!line.startsWith(QLatin1String("226 File received")))
                return;
            FTPSessionClass* s = Session;
            QTimer::singleShot(0, s, [s] { s->AbortTransfer(); });
        }
    };
    void TearDown() override
    {
        if (held >= 0)
            ::close(held);
        ScriptedSessionTest::TearDown();
    }
    void AbortBetweenConfirmAndEnd(bool tls)
    {
        session->SetStatusSink(std::make_unique<AbortAtConfirm>(session.get(), &calls));
        session->SetTimeoutSeconds(60);
        if (tls) {
            const QSslCertificate cert = server.EnableTls(TempDir(QStringLiteral("cert")));
            ASSERT_FALSE(cert.isNull());
            session->SslConfiguration.setCaCertificates({cert});
            session->FTPS = true;
        }
        server.replies.insert(QStringLiteral("ABOR"), "226 Abort successful.\r\n");
        server.replies.insert(QStringLiteral("CDUP"), "250 ok\r\n");
        Run([&] { session->Logon(); }, 0);
        ASSERT_EQ(Of('E'), QStringList());
        // The server reads the whole file, confirms it, and holds the
        // connection open.
        server.onDataConnection = [this](QTcpSocket* s) {
            data = s;
            held = ::dup(static_cast<int>(s->socketDescriptor()));
            QObject::connect(s, &QTcpSocket::disconnected, &server, [this] { server.Send("226 File received.\r\n"); });
        };
        server.onCommand = [&](const QString& command) {
            if (!command.startsWith(QLatin1String("STOR")))
                return false;
            server.Send("150 Ok to send data.\r\n");
            return true;
        };
        const QString from = TempDir(QStringLiteral("from"));
        WriteFile(from + QStringLiteral("/up.bin"), RandomBytes(16 * 1024));
        WriteFile(from + QStringLiteral("/up2.bin"), RandomBytes(16 * 1024));
        session->SetLocalDirectoryPathName(from);
        calls.clear();
        const qsizetype before = server.commands.size();
        Run([&] { session->PutDir(); });
        EXPECT_EQ(Of('E') + Of('S'), QStringList{QStringLiteral("Transfer Aborted")})
            << Of('R').join(QLatin1Char('|')).toStdString();
        const QStringList sent = server.commands.mid(before);
        ASSERT_TRUE(sent.contains(QStringLiteral("ABOR"))) << sent.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(sent.mid(sent.indexOf(QStringLiteral("ABOR"))), (QStringList{QStringLiteral("ABOR"), QStringLiteral("NOOP"), QStringLiteral("CWD /")}));
        EXPECT_EQ(sent.count(QStringLiteral("PASV")), 1);
        // Nothing of the aborted upload ends the next operation, however
        // long it waits.
        platform::DoEvents(6000);
        calls.clear();
        Run([&] { session->GetWorkingDir(); });
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_EQ(Of('S').size(), 1);
    }

    int held = -1;
};

TEST_F(AbortAfterConfirmTest, Plain) { AbortBetweenConfirmAndEnd(false); }
TEST_F(AbortAfterConfirmTest, Tls) { AbortBetweenConfirmAndEnd(true); }

INSTANTIATE_TEST_SUITE_P(Ends, DataEndTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
