// Each command the client sends owes one final reply, and only that reply
// may answer it; a transfer counts only when it is whole; one operation at
// a time. Every case is a hostile or odd scripted server, a few steps the
// user takes, and the end reports and local file that must follow.

#include "FtpTestKit.h"

#include <QThread>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace ftptest;
using testsupport::ScriptedFtpServer;

namespace {

const QByteArray kGood = "the good local file";
const QString kLost = QStringLiteral("Connection Lost.");
const QString kBusy = QStringLiteral("An FTP operation is already running.");

class ReplyAccountingTest;

// How the data connection of a RETR or LIST ends.
enum class DataEnd { Close, Reset };

struct Case {
    const char* name;
    bool logon; // logged on before the steps run
    std::function<void(ReplyAccountingTest&)> steps;
    QStringList ends;           // every end report, in order
    QByteArray localAfter;      // keep.bin afterwards
    bool tls = false;           // explicit TLS on the control connection
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplyAccountingTest : public ScriptedSessionTest, public testing::WithParamInterface<Case> {
public:
    using FtpTest::session;
    using ScriptedSessionTest::server;

    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        // Far beyond every wait of these cases on a busy processor: only the
        // case that expects a time-out sets a short one of its own.
        session->SetTimeoutSeconds(60);
    }

    // The server answers `verb` with `reply`.
    void Answer(const char* verb, const QByteArray& reply) { server.replies.insert(QString::fromLatin1(verb), reply); }

    // RETR or LIST: `before` at once, then `bytes` on the data connection
    // that ends as `end`, then `after` on the control connection.
    void Serve(const char* verb, const QByteArray& before, const QByteArray& bytes, DataEnd end, const QByteArray& after)
    {
        const QString prefix = QString::fromLatin1(verb);
        server.onCommand = [this, prefix, before, bytes, end, after](const QString& command) {
            if (!command.startsWith(prefix))
                return false;
            server.Send(before);
            QTimer::singleShot(50, &server, [this, bytes, end, after] {
                if (data) {
                    data->write(bytes);
                    data->flush();
                    if (end == DataEnd::Reset)
                        ResetData();
                    else
                        data->disconnectFromHost();
                }
                server.SendLater(after, 100);
            });
            return true;
        };
    }

    // STOR: the server confirms at once and reads nothing; once the client
    // has sent the whole file and closed its side, the server resets the
    // connection with the file unread. The client cannot outrun this: the
    // reset waits for its close, however fast it is.
    void ConfirmThenReset()
    {
        server.onDataConnection = [this](QTcpSocket* s) {
            data = s;
            s->setReadBufferSize(1);
        };
        server.onCommand = [this](const QString& command) {
            if (!command.startsWith(QLatin1String("STOR")))
                return false;
            server.Send("150 go\r\n226 Transfer complete.\r\n");
            WhenClientClosed([this] { ResetData(); });
            return true;
        };
    }
    // Runs `then` once the client's end of the data connection has closed
    // (its FIN is in, whatever the server has read).
    void WhenClientClosed(const std::function<void()>& then)
    {
        auto* poll = new QTimer(&server);
        QObject::connect(poll, &QTimer::timeout, &server, [this, poll, then] {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (!data || ::getsockopt(static_cast<int>(data->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info,
                                      &size) != 0 || info.tcpi_state != TCP_CLOSE_WAIT)
                return;
            poll->deleteLater();
            poll->stop();
            then();
        });
        poll->start(2);
    }
    void ResetData()
    {
        if (!data)
            return;
        const linger off{1, 0};
        ::setsockopt(static_cast<int>(data->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
        data->abort();
    }
    // A folder holding one file the socket buffers hold whole.
    void UploadFrom(const char* folder)
    {
        const QString from = TempDir(QString::fromLatin1(folder));
        WriteFile(from + QStringLiteral("/big.bin"), RandomBytes(16 * 1024));
        session->SetLocalDirectoryPathName(from);
    }

    // The server's line reaches the client's socket while no event is
    // handled: it waits there when the next operation starts.
    void SendUnread(const QByteArray& line)
    {
        server.Send(line);
        server.Control()->flush();
        QThread::msleep(100);
    }

    // A tree of two files in /s: its listing on the data connection.
    void ServeTree()
    {
        server.onCommand = [this](const QString& command) {
            if (!command.startsWith(QLatin1String("LIST")))
                return false;
            server.Send("150 here\r\n");
            QTimer::singleShot(0, &server, [this] {
                if (data) {
                    data->write("-rw-r--r-- 1 u g 1 Jan 1 2026 a\r\n-rw-r--r-- 1 u g 1 Jan 1 2026 b\r\n");
                    data->disconnectFromHost();
                }
                server.Send("226 done\r\n");
            });
            return true;
        };
        session->SetServerDirectoryPathName(QStringLiteral("/s"));
    }

    void Download()
    {
        session->AddFileName(QStringLiteral("keep.bin"));
        session->GetSingleFile();
    }
    void ChangeDir(const QString& folder)
    {
        session->SetServerDirectoryPathName(folder);
        session->ChangeDir();
    }
    // Waits for the nth end report.
    void AwaitEnds(int n) { ASSERT_TRUE(testsupport::WaitFor([&] { return Ends() >= n; })); }

    QStringList EndReports() const
    {
        QStringList out;
        for (const Call& c : calls)
            if (c.kind == 'E' || c.kind == 'S')
                out << c.text;
        return out;
    }

};

const QByteArray kWhole = RandomBytes(300 * 1024);

const Case kCases[] = {
    {"ShortDownloadBelowTheAnnouncedCount", true,
     [](ReplyAccountingTest& t) {
         t.Serve("RETR", "150 Opening BINARY mode data connection for keep.bin (1000 bytes).\r\n",
                 QByteArray(300, 'f'), DataEnd::Close, "226 Transfer complete.\r\n");
         t.Download();
     },
     {QStringLiteral("Error: the server sent 300 of 1000 bytes.")}, kGood},
    {"DataConnectionClosedEmptyThen226", true,
     [](ReplyAccountingTest& t) {
         t.Serve("RETR", "150 Opening BINARY mode data connection for keep.bin (1000 bytes).\r\n", QByteArray(),
                 DataEnd::Close, "226 Transfer complete.\r\n");
         t.Download();
     },
     {QStringLiteral("Error: the server sent 0 of 1000 bytes.")}, kGood},
    {"DataConnectionResetThen226", true,
     [](ReplyAccountingTest& t) {
         t.Serve("RETR", "150 here\r\n", QByteArray(3000, 'f'), DataEnd::Reset, "226 Transfer complete.\r\n");
         t.Download();
     },
     {QStringLiteral("Error while receiving the file: 107 (the server reset the connection)")}, kGood},
    {"RetrAnsweredWithDataAnd226WithoutPreliminary", true,
     [](ReplyAccountingTest& t) {
         t.Serve("RETR", QByteArray(), kWhole, DataEnd::Close, "226 Transfer complete.\r\n");
         t.Download();
     },
     {QStringLiteral("File Transfer Complete.")}, kWhole},
    {"TypeAnswered226EndsAtOnceNamingTheReply", true,
     [](ReplyAccountingTest& t) {
         t.Answer("TYPE", "226 odd\r\n");
         t.Download();
     },
     {QStringLiteral("Error: 226 odd\n")}, kGood},
    {"PassedOver226LeavesTheTransfersReplyOwed", true,
     [](ReplyAccountingTest& t) {
         // The listing is answered "226" before its 150 and fails on the
         // data side; its real end, "426", comes when the next CWD goes.
         t.session->Data()->ListingLimit = 1000;
         t.Serve("LIST", "226 Transfer complete.\r\n150 listing\r\n", QByteArray(5000, 'x'), DataEnd::Close, "");
         t.session->GetDirList();
         t.AwaitEnds(1);
         t.Answer("CWD", "426 cut\r\n");
         t.ChangeDir(QStringLiteral("/fw"));
     },
     {QStringLiteral("Error: the server sent a reply no command asked for: 150 listing"), kLost}, kGood},
    {"LineAlreadyInTheSocketWhenAnOperationStarts", true,
     [](ReplyAccountingTest& t) {
         t.Answer("CWD", "550 no such folder\r\n");
         t.SendUnread("250 ok\r\n");
         t.ChangeDir(QStringLiteral("/missing"));
     },
     {QStringLiteral("Error: the server sent a reply no command asked for: 250 ok")}, kGood},
    {"DuplicatedReplyAfterASuccessAnswersNothingLater", true,
     [](ReplyAccountingTest& t) {
         // The server repeats its 250 late: it waits in the socket when
         // the next CWD starts.
         t.ChangeDir(QStringLiteral("/fw"));
         t.AwaitEnds(1);
         t.Answer("CWD", "550 no such folder\r\n");
         t.SendUnread("250 ok\r\n");
         t.ChangeDir(QStringLiteral("/missing"));
     },
     {QStringLiteral("Directory Change Complete."),
      QStringLiteral("Error: the server sent a reply no command asked for: 250 ok")},
     kGood},
    {"StrayServiceClosingEndsTheLogonWithItsText", true,
     [](ReplyAccountingTest& t) {
         t.SendUnread("421 Service closing.\r\n");
         t.ChangeDir(QStringLiteral("/fw"));
     },
     {QStringLiteral("Error: 421 Service closing.")}, kGood},
    {"MultiLineErrorShowsItsReason", true,
     [](ReplyAccountingTest& t) {
         t.Answer("CWD", "550-No such folder:\r\n 550 /missing is not there\r\n550 End\r\n");
         t.ChangeDir(QStringLiteral("/missing"));
     },
     {QStringLiteral("Error: 550-No such folder:\n 550 /missing is not there\n550 End\n")}, kGood},
    {"DownloadStartedWhileAListingRunsIsRefused", true,
     [](ReplyAccountingTest& t) {
         t.Serve("LIST", "150 listing\r\n", "one\r\ntwo\r\n", DataEnd::Close, "226 done\r\n");
         t.session->GetDirList();
         t.Download();
     },
     {kBusy, QStringLiteral("The file list has been transferred.")}, kGood},
    {"OperationStartedWhileAnUngreetedLogonRunsIsRefused", false,
     [](ReplyAccountingTest& t) {
         t.server.greeting.clear();
         t.session->SetTimeoutSeconds(1);
         t.session->Logon();
         platform::DoEvents(100);
         t.ChangeDir(QStringLiteral("/fw"));
     },
     {kBusy, QStringLiteral("Error: The connection timed out. Ending session.")}, kGood},
    {"AbortBeforeTheTransfersPreliminaryReplyCame", true,
     [](ReplyAccountingTest& t) {
         t.server.onCommand = [&t](const QString& command) {
             if (command.startsWith(QLatin1String("RETR")))
                 return true; // the 150 is still on its way when ABOR goes out
             if (command != QLatin1String("ABOR"))
                 return false;
             t.server.Send("150 here\r\n426 cut\r\n226 aborted\r\n");
             return true;
         };
         t.Download();
         ASSERT_TRUE(testsupport::WaitFor([&t] { return t.server.commands.join(QLatin1Char('|')).contains(QLatin1String("RETR")); }));
         t.session->AbortTransfer();
     },
     {QStringLiteral("Transfer Aborted")}, kGood},
    // Replies in one write with the one before them: the command sent
    // after the first reply never takes the second for its own.
    {"DeleAnsweredTwiceThenRefusedRmd", true,
     [](ReplyAccountingTest& t) {
         t.ServeTree();
         t.Answer("PWD", "257 \"/s\"\r\n");
         t.Answer("DELE", "250 deleted\r\n250 deleted\r\n");
         t.Answer("RMD", "550 not empty\r\n");
         t.session->DeleteDir();
     },
     {QStringLiteral("Error: the server sent a reply no command asked for: 250 deleted")}, kGood},
    {"UserAnsweredWithA331Twice", false,
     [](ReplyAccountingTest& t) {
         t.Answer("USER", "331 password please\r\n331 password please\r\n");
         t.Answer("PASS", "230 ok\r\n");
         t.session->Logon();
     },
     {QStringLiteral("Error: the server sent a reply no command asked for: 331 password please")}, kGood},
    {"CwdAnsweredTwiceInAWalk", true,
     [](ReplyAccountingTest& t) {
         t.ServeTree();
         t.Answer("CWD", "250 here\r\n250 here\r\n");
         t.session->GetDir();
     },
     {QStringLiteral("Error: the server sent a reply no command asked for: 250 here")}, kGood},
    {"LineAlreadyInTheSocketOfATlsLogon", true,
     [](ReplyAccountingTest& t) {
         t.Answer("CWD", "550 no such folder\r\n");
         t.SendUnread("250 ok\r\n");
         t.ChangeDir(QStringLiteral("/missing"));
     },
     {QStringLiteral("Error: the server sent a reply no command asked for: 250 ok")}, kGood, true},
    {"SingleUploadConfirmedThenResetFails", true,
     [](ReplyAccountingTest& t) {
         t.ConfirmThenReset();
         t.UploadFrom("single");
         t.session->AddFileName(QStringLiteral("big.bin"));
         t.session->PutSingleFile();
     },
     {QStringLiteral("Error while sending the file: 107 (the server reset the connection)")}, kGood},
    {"TreeUploadConfirmedThenResetFails", true,
     [](ReplyAccountingTest& t) {
         t.ConfirmThenReset();
         t.Answer("CDUP", "250 ok\r\n");
         t.UploadFrom("tree");
         t.session->PutDir();
     },
     {QStringLiteral("Error while sending the file: 107 (the server reset the connection)")}, kGood},
};

TEST_P(ReplyAccountingTest, EveryReplyAnswersItsOwnCommand)
{
    const Case& c = GetParam();
    if (c.tls) {
        const QSslCertificate cert = server.EnableTls(TempDir(QStringLiteral("cert")));
        ASSERT_FALSE(cert.isNull());
        session->SslConfiguration.setCaCertificates({cert});
        session->FTPS = true;
    }
    if (c.logon) {
        Run([&] { session->Logon(); }, 0);
        ASSERT_EQ(EndReports(), QStringList{QStringLiteral("Connected to Vantorel server.")});
        calls.clear();
    }
    c.steps(*this);
    EXPECT_TRUE(testsupport::WaitFor([&] { return Ends() >= c.ends.size(); }));
    platform::DoEvents(300);
    EXPECT_EQ(EndReports(), c.ends) << Of('R').join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadFile(local + QStringLiteral("/keep.bin")), c.localAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyAccountingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A binary download's byte count: the 150's "(N bytes)" read outside the
// name it echoes, else SIZE's answer. The file is named like a count.
struct CountCase {
    const char* name;
    QByteArray sizeReply; // to SIZE
    QByteArray opening;   // RETR's 150
    qsizetype served;     // bytes on the data connection
    QString end;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class DownloadCountTest : public ScriptedSessionTest, public testing::WithParamInterface<CountCase> {};

const QString kDone = QStringLiteral("File Transfer Complete.");

const CountCase kCountCases[] = {
    {"NameEchoedWithoutCountSizeIsTheCount", "213 1000\r\n",
     "150 Opening BINARY mode data connection for z (5 bytes).bin.\r\n", 1000, kDone},
    {"ShortOfSizesAnswer", "213 1000\r\n", "150 Opening BINARY mode data connection for z (5 bytes).bin.\r\n", 300,
     QStringLiteral("Error: the server sent 300 of 1000 bytes.")},
    {"LongerThanSizesAnswer", "213 1000\r\n", "150 here\r\n", 1001,
     QStringLiteral("Error: the server sent 1001 of 1000 bytes.")},
    {"CountAfterTheEchoedName", "502 no\r\n",
     "150 Opening BINARY mode data connection for z (5 bytes).bin (1000 bytes).\r\n", 1000, kDone},
    {"CountBeforeTheEchoedName", "502 no\r\n", "150 (1000 bytes) for z (5 bytes).bin\r\n", 1000, kDone},
    {"CountOutsideTheNameOverridesSize", "213 7\r\n",
     "150 Opening BINARY mode data connection for z (5 bytes).bin (1000 bytes).\r\n", 1000, kDone},
    {"NoCountAnywhere", "502 no\r\n", "150 Opening BINARY mode data connection for z (5 bytes).bin.\r\n", 1000, kDone},
};

TEST_P(DownloadCountTest, TheCountComesFromOutsideTheEchoedName)
{
    const CountCase& c = GetParam();
    const QString name = QStringLiteral("z (5 bytes).bin");
    const QByteArray bytes = RandomBytes(c.served);
    server.replies.insert(QStringLiteral("SIZE"), c.sizeReply);
    server.onCommand = [this, &c, bytes](const QString& command) {
        if (!command.startsWith(QLatin1String("RETR")))
            return false;
        server.Send(c.opening);
        QTimer::singleShot(50, &server, [this, bytes] {
            if (data) {
                data->write(bytes);
                data->disconnectFromHost();
            }
            server.SendLater("226 Transfer complete.\r\n", 100);
        });
        return true;
    };
    Run([&] { session->Logon(); }, 0);
    ASSERT_EQ(Of('E'), QStringList());
    calls.clear();
    session->AddFileName(name);
    Run([&] { session->GetSingleFile(); }, 300);
    EXPECT_EQ(Of('E') + Of('S'), QStringList{c.end})
        << Of('R').join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(server.commands.filter(QStringLiteral("SIZE")), QStringList{QStringLiteral("SIZE ") + name});
    if (c.end == kDone)
        EXPECT_EQ(ReadFile(local + QLatin1Char('/') + name), bytes);
    else
        EXPECT_FALSE(QFileInfo::exists(local + QLatin1Char('/') + name));
}

INSTANTIATE_TEST_SUITE_P(Counts, DownloadCountTest, testing::ValuesIn(kCountCases),
                         [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

} // namespace
