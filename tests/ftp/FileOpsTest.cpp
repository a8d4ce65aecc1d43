// Listings, single commands, downloads, uploads, deletion and rename, on
// the logged-on connection and in sessions of their own, against pyftpdlib
// and the scripted server.

#include "FtpTestKit.h"
#include "support/Recorded.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <sys/socket.h>

using namespace ftptest;
using testsupport::PyFtpServer;
using testsupport::ScriptedFtpServer;

namespace {

// Drives one FTP session against either a pyftpdlib server on a temporary folder or a scripted
// server whose replies and timing a test controls. A test fills in the session's login, folders
// and name queue, starts an operation through Run, and then compares three records: what the
// session reported to its status sink, what commands the server received, and what files ended up
// on disk. The get, put, rename and delete starters take their names from the queue, last added
// first, so both the order of AddFileName calls and the leftovers of a failed operation matter to
// what follows.
class FileOpsTest : public FtpTest {
protected:
    // A pyftpdlib root with the firmware files, their copy in "fw" and an
    // empty folder.
    std::unique_ptr<PyFtpServer> StartServer(bool tls = false, int throttle = 0, const QStringList& readOnly = {})
    {
        // The options are filled in before the folders exist; what counts is that the whole tree
        // is on disk before StartPyFtp runs at the end.
        testsupport::PyFtpOptions options;
        options.root = TempDir(QStringLiteral("root"));
        options.tls = tls;
        options.throttleBytesPerSecond = throttle;
        for (const QString& folder : readOnly)
            options.readOnlyFolders << options.root + QLatin1Char('/') + folder;
        // The empty string stands for the root itself, so the same three files land both in the
        // root and in "/fw". A test can therefore change to "/fw" or stay where it is and still
        // find them.
        for (const QString& folder : {QString(), QStringLiteral("/fw")}) {
            QDir().mkpath(options.root + folder);
            WriteFile(options.root + folder + QStringLiteral("/vla2200fw0125.hex"), "0125");
            WriteFile(options.root + folder + QStringLiteral("/vla2200fw0130.hex"), "0130");
            WriteFile(options.root + folder + QStringLiteral("/vla2200fwnotes.rtf"), "notes");
        }
        QDir().mkpath(options.root + QStringLiteral("/empty"));
        // Read-only folders are created here like any other. Only their entry in the options above
        // tells the server to refuse writes to them.
        for (const QString& folder : readOnly)
            QDir().mkpath(options.root + QLatin1Char('/') + folder);
        return StartPyFtp(options);
    }
    // The commands the server got after the first `skip`, passwords and
    // user names included.
    static QStringList Since(const PyFtpServer& server, qsizetype skip) { return server.Commands().mid(skip); }
    // Sets the login and port without connecting. The Start... operations log on, do their work
    // and quit by themselves, whereas LogonTo leaves a connection open for the single-step
    // operations.
    void FullSession(int port)
    {
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
        session->CommandPort = port;
    }
    // Repeated calls name the same folder, so a test may write through one call and read through
    // the next.
    QString Local() { return TempDir(QStringLiteral("local")); }
};

// Records whether the inactivity timer still ran as a success was reported,
// and then sets the session's time-out to `timeoutAfter` seconds.
class SuccessWatch : public RecordingStatus {
public:
    SuccessWatch(FTPSessionClass* session, std::vector<Call>* calls, int timeoutAfter)
        : RecordingStatus(session, calls), m_timeoutAfter(timeoutAfter)
    {
    }
    // The timer is sampled before the time-out is changed, so the change cannot colour what is
    // recorded. The OR keeps an active reading even when a later success finds the timer stopped.
    void Successful_FTP(const QString& m) override
    {
        timerRan = timerRan || Session->Timer()->isActive();
        Session->SetTimeoutSeconds(m_timeoutAfter);
        RecordingStatus::Successful_FTP(m);
    }
    bool timerRan = false;

private:
    const int m_timeoutAfter;
};

// --- Pure tables -------------------------------------------------------------

// Addresses other than loopback here are text to parse or format (from the
// documentation range), never contacted.
TEST_F(FileOpsTest, PortArithmetic)
{
    // 227 replies and the port each names; 0 is no port (the set-up then
    // ends with the reply error).
    const struct {
        // Handed over as the session would get it, without the line end.
        const char* reply;
        // The fifth field times 256 plus the sixth: 215,227 gives 215 * 256 + 227 = 55267. Leading
        // zeros don't mean octal, so 007,010 is 7 * 256 + 10 = 1802. A field such as 16777333 must
        // be refused before the multiplication, because in 32 bits 16777333 * 256 + 48 wraps round
        // to 30000, which looks like a good port.
        int port;
    } replies[] = {
        {"227 Entering passive mode (127,0,0,1,215,227).", 55267},
        {"227 x (192,0,2,2,117,148)", 30100},
        {"227 Entering Passive Mode (192, 0, 2, 1, 0, 21)", 21},
        {"227 =192,0,2,1,255,255 (192,0,2,1,255,255)", 65535},
        {"227 Entering Passive Mode (192,0,2,1,4,1", 1025},     // no ")": the rest of the line
        {"227 ok (192,0,2,1,007,010) (1,2,3,4,5,6)", 1802},      // the first pair of brackets
        {"227 Entering Passive Mode (192,0,2,1,0,0)", 0},        // port 0 is no port either
        {"227 Entering Passive Mode (1,2,3,4,1e10,6)", 0},
        {"227 Entering Passive Mode (1,2,3,4,8388608,0)", 0},
        {"227 Entering Passive Mode (192,0,2,1,16777333,48)", 0},
        {"227 Entering Passive Mode (192,0,2,1,256,0)", 0},
        {"227 Entering Passive Mode (192,0,2,1,117,-1)", 0},
        {"227 Entering Passive Mode (192,0,2,1,+117,148)", 0},
        {"227 Entering Passive Mode (192,0,2,1,117.5,148)", 0},
        {"227 Entering Passive Mode (192,0,2,1,117,0x10)", 0},
        {"227 Entering Passive Mode (192,0,2,1,117,nan)", 0},
        {"227 Entering Passive Mode (192,0,2,1,117,)", 0},
        {"227 Entering Passive Mode (192,0,2,1,117)", 0},         // five fields
        {"227 Entering Passive Mode (192,0,2,1,9,117,148)", 0},   // seven
        {"227 Entering Passive Mode (192,0,2,300,117,148)", 0},   // the address is bytes too
        {"227 Entering Passive Mode (192,0,2,1,1 17,148)", 0},
        {"227 Entering Passive Mode 192,0,2,1,117,148", 0},       // no "("
        {"227 Entering Passive Mode ()", 0},
        {"", 0},
    };
    // EXPECT rather than ASSERT lets the rest of the table run after a mismatch, and the streamed
    // reply tells which row it was.
    for (const auto& r : replies)
        EXPECT_EQ(FTPSessionClass::CalculatePassivePort(QString::fromLatin1(r.reply)), r.port) << r.reply;
    // All six fields come back joined by dots, the two port bytes included, so the result is not a
    // host address that could be used as it is.
    EXPECT_EQ(FTPSessionClass::CalculatePassiveAddress(QStringLiteral("227 x (192,0,2,2,117,148)")),
              QStringLiteral("192.0.2.2.117.148"));
    // The reverse of the port sum: 30100 / 256 = 117 with 148 left over.
    EXPECT_EQ(FTPSessionClass::BuildPortString(QHostAddress(QStringLiteral("192.0.2.20")), 30100),
              QStringLiteral("192,0,2,20,117,148"));
    // An IPv4 address mapped into IPv6 has to come out in its plain four-byte form, since PORT has
    // room for nothing else. The port is 30003 = 117 * 256 + 51.
    EXPECT_EQ(FTPSessionClass::BuildPortString(QHostAddress(QStringLiteral("::ffff:192.0.2.20")), 30003),
              QStringLiteral("192,0,2,20,117,51"));
    // A true IPv6 address has no four-byte form, so the result is empty instead of a malformed
    // argument.
    EXPECT_EQ(FTPSessionClass::BuildPortString(QHostAddress(QStringLiteral("::1")), 30003), QString());
    FTPSessionClass s;
    // Both ends of the range belong to it: from the upper end, 30004, the next port is the lower
    // end, 30003, not 30005.
    s.SetDataPortRange(30003, 30004);
    s.DataPort = 30004;
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 30003);
}

// A 227 whose port field wraps around to the port of a listener on this
// computer: the set-up ends with the reply error and nothing connects.
TEST_F(FileOpsTest, PassiveReplyOutsideABytesRangeEndsWithTheReplyError)
{
    // A real listener on a port the system picks, so that a wrapped port number would lead to a
    // connection this test can see.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();
    // 16777216 is 2^24, and times 256 that is 2^32, which vanishes in 32-bit arithmetic. For port
    // 50000 the fields are 16777216 + 195 = 16777411 and 80; wrapped, they give 195 * 256 + 80 =
    // 50000, the listener's port.
    const QByteArray reply = "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(16777216 + port / 256) +
                             ',' + QByteArray::number(port % 256) + ')';
    ScriptedFtpServer server;
    // Answering USER with 230 logs the session on without a PASS, which keeps the scripted logons
    // short.
    server.replies = {{"USER", "230 ok\r\n"}, {"PASV", reply + "\r\n"}};
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); });
    // Drops what the logon reported, so the checks below see the query alone.
    calls.clear();
    Run([&] { session->GetSystemInfo(); });
    // The error quotes the server's reply in full, with its CR LF replaced by a single newline.
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: ") + QString::fromLatin1(reply) + QLatin1Char('\n')});
    // A connection attempt would be made through the event loop, so events are processed for a
    // moment before the listener is asked.
    platform::DoEvents(100);
    EXPECT_FALSE(listener.hasPendingConnections());
    // With PASV as the last command, SYST was not sent: a failed data set-up stops the operation
    // before its real command.
    EXPECT_EQ(testsupport::LastOf(server.commands), QStringLiteral("PASV"));
}

// The name queue works as a stack, and GetFileCount returns the index of the last entry, not the
// number of entries: 1 for two names, 0 for one and -1 for none. Loops that empty the queue
// therefore have to run while it is at least 0.
TEST_F(FileOpsTest, QueueAndPathFunctions)
{
    session->AddFileName(QStringLiteral("A"));
    session->AddFileName(QStringLiteral("B"));
    EXPECT_EQ(session->GetFileCount(), 1);
    EXPECT_EQ(session->GetNextFileName(), QStringLiteral("B"));
    EXPECT_EQ(session->GetFileCount(), 0);
    EXPECT_EQ(session->GetNextFileName(), QStringLiteral("A"));
    EXPECT_EQ(session->GetFileCount(), -1);
    // Taking a name from an empty queue yields an empty string and leaves the count at -1.
    EXPECT_EQ(session->GetNextFileName(), QString());
    for (const char* n : {"A", "A", "B"})
        session->AddFileName(QString::fromLatin1(n));
    // Removes each entry equal to the name, not just the first: A, A, B becomes B.
    session->DeleteFileName(QStringLiteral("A"));
    EXPECT_EQ(session->FileQueue(), QStringList{QStringLiteral("B")});
    // Takes the remaining B off, so the folder scan below starts with an empty queue.
    session->GetNextFileName();
    // The folder part keeps its trailing slash, so a file name can be appended to it directly.
    EXPECT_EQ(session->GetDirFromPath(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b/"));
    EXPECT_EQ(session->GetFileFromPath(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
    EXPECT_EQ(session->UpOneLocalDirectory(QStringLiteral("/a/b/")), QStringLiteral("/a/"));

    // A local tree with an empty file, an empty folder and a link to an
    // ancestor, which is not followed.
    const QString top = TempDir(QStringLiteral("Top"));
    // One file with content and one without: both must be queued, since an empty file is still a
    // file to transfer.
    WriteFile(top + QStringLiteral("/a.bin"), QByteArray(10, 'x'));
    WriteFile(top + QStringLiteral("/b.txt"), QByteArray());
    QDir().mkpath(top + QStringLiteral("/c"));
    ASSERT_TRUE(QFile::link(top, top + QStringLiteral("/c/loop")));
    ASSERT_TRUE(session->GetFiles(QString(), top));
    // The tree is flattened depth first: a folder is entered with "*" and its name and left with
    // "*UP", so the marks pair up like brackets. "c" is entered and left with nothing between,
    // because its only entry is the link.
    EXPECT_EQ(session->FileQueue(), (QStringList{QStringLiteral("*Top"), QStringLiteral("a.bin"), QStringLiteral("b.txt"),
                                                 QStringLiteral("*c"), QStringLiteral("*UP"), QStringLiteral("*UP")}));
    using K = FTPSessionClass::EntryKind;
    // Runs parallel to the queue, entry by entry, and tells folder marks from files without
    // looking at the text of the name.
    EXPECT_EQ(session->FileKinds(), (QVector<K>{K::Enter, K::File, K::File, K::Enter, K::Leave, K::Leave}));
}

// --- Listings ----------------------------------------------------------------

TEST_F(FileOpsTest, NameListPassiveAndActive)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    // Name lists (NLST) give just the names, so the text can be compared exactly; a LIST would
    // carry dates and owners.
    session->UseNameList = true;
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        session->PassiveMode = passive;
        const qsizetype mark = server->Commands().size();
        // Read before the operation starts, because the session moves on to another data port as
        // it uses them. For 30003 the command below would read "PORT 127,0,0,1,117,51".
        const int port = session->DataPort;
        Run([&] { session->GetDirList(); });
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_EQ(session->DirectoryFileList,
                  QStringLiteral("vla2200fw0125.hex\r\nvla2200fw0130.hex\r\nvla2200fwnotes.rtf\r\n"));
        const QString first = passive ? QStringLiteral("PASV")
                                      : QStringLiteral("PORT 127,0,0,1,%1,%2").arg(port / 256).arg(port % 256);
        // The data connection is set up first, then the working directory is asked for, and only
        // then does the listing start.
        EXPECT_EQ(Since(*server, mark), (QStringList{first, QStringLiteral("PWD"), QStringLiteral("NLST")}));
        EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("The file list has been transferred."));
    }
    // An empty folder is a success with an empty text, not an error. The loop left the session in
    // active mode, so this is an active listing.
    session->SetServerDirectoryPathName(QStringLiteral("/empty"));
    Run([&] { session->ChangeDir(); });
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(session->DirectoryFileList, QString());
    EXPECT_EQ(Of('E'), QStringList());
}

// The two flags are independent: one picks the verb, the other adds "-a". Each of the four
// combinations is checked by the last command the server got.
TEST_F(FileOpsTest, ListCommandFollowsNameListAndInvisible)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    const struct { bool names; bool invisible; const char* command; } cases[] = {
        {true, false, "NLST"}, {false, false, "LIST"}, {false, true, "LIST -a"}, {true, true, "NLST -a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        session->UseNameList = c.names;
        session->ShowInvisible = c.invisible;
        // Cleared for each case, so the checks after the loop see the errors of the last case
        // alone, the one that sends "NLST -a".
        calls.clear();
        Run([&] { session->GetDirList(); });
        EXPECT_EQ(testsupport::LastOf(server->Commands()), QString::fromLatin1(c.command));
    }
    // pyftpdlib takes "-a" for a file name: its refusal ends the listing.
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 "))) << Of('E').first().toStdString();
    // The error text keeps a newline from the end of the reply, unlike the session's own messages
    // such as the time-out.
    EXPECT_TRUE(Of('E').first().contains(QLatin1Char('\n')));
}

// The whole sequence from logon to QUIT runs from one call, with a single success reported at the
// end and not one for each step.
TEST_F(FileOpsTest, ListingInASessionOfItsOwn)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    FullSession(server->Port());
    session->UseNameList = true;
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->StartGetDirList(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("The file list has been transferred.")});
    EXPECT_EQ(server->Commands(), (QStringList{"USER u", "PASS p", "CWD /fw", "TYPE A", "PASV", "PWD", "NLST", "QUIT"}));
    // After its QUIT the session has let go of its sockets, which the next StartGetDirList has to
    // create again.
    EXPECT_FALSE(session->HasSockets());
    EXPECT_EQ(session->DirectoryFileList, QStringLiteral("vla2200fw0125.hex\r\nvla2200fw0130.hex\r\nvla2200fwnotes.rtf\r\n"));
    // With no server directory set, the CWD step is left out. The first session sent eight
    // commands, so mid(8) looks at the second session only.
    session->SetServerDirectoryPathName(QString());
    Run([&] { session->StartGetDirList(); });
    EXPECT_FALSE(server->Commands().mid(8).contains(QStringLiteral("CWD /fw")));
}

// The scripted server's data side in the orders real servers rarely show:
// the listing is complete only when both the 226 and the close are there.
TEST_F(FileOpsTest, ListingEndsOnlyWithReplyAndClose)
{
    const QByteArray listing = "one\r\ntwo\r\nthree\r\n";
    // The ways a listing can end. The first three deliver both the 226 and an orderly close, in
    // different orders or without data, and must succeed. In NeverClose the close is missing and
    // in Reset the 226 is, so neither may report a success.
    enum Mode { SendClose226, Reply226First, CloseEmpty, NeverClose, Reset };
    for (const Mode mode : {SendClose226, Reply226First, CloseEmpty, NeverClose, Reset}) {
        // The good endings are run 20 times, each with a random delay, to hit different
        // interleavings of reply and close. The other two wait for the time-out, so one run of
        // each is enough.
        const int runs = (mode == NeverClose || mode == Reset) ? 1 : 20;
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " run " << run);
            calls.clear();
            // Each run gets a new session, so no timer, socket or listing text carries over. The
            // sink is made after it because it holds a pointer to the session it reports for.
            session = std::make_unique<FTPSessionClass>();
            session->SetStatusSink(std::make_unique<RecordingStatus>(session.get(), &calls));
            ScriptedFtpServer server;
            // The reply to PWD has two lines under one code. It must move the session on once,
            // which the count of PWD commands at the end of the run confirms.
            server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257-a\r\n257 \"/\" is cwd\r\n"}};
            // A QPointer becomes null when the socket is deleted, so the delayed steps below can
            // tell whether there is still a connection to write to.
            QPointer<QTcpSocket> data;
            server.onDataConnection = [&](QTcpSocket* s) { data = s; };
            const int delay = QRandomGenerator::global()->bounded(300);
            // Returning true says the handler has dealt with the command; false leaves it to the
            // replies table.
            server.onCommand = [&](const QString& command) {
                if (command != QLatin1String("NLST"))
                    return false;
                server.Send("150 here\r\n");
                // The short wait lets the data connection be accepted first. The delay is captured
                // by value, and the server is the timer's context, so the step is dropped if the
                // server is destroyed before it fires.
                QTimer::singleShot(20, &server, [&, delay] {
                    if (!data)
                        return;
                    switch (mode) {
                    // The data and the close come first and the 226 up to 300 ms later, so the
                    // close alone must not finish the listing.
                    case SendClose226:
                        data->write(listing);
                        data->disconnectFromHost();
                        server.SendLater("226 done\r\n", delay);
                        break;
                    // The 226 overtakes the data. A session that finished on the reply alone would
                    // hand over an empty listing.
                    case Reply226First:
                        server.Send("226 done\r\n");
                        QTimer::singleShot(delay, data, [&] { data->write(listing); data->disconnectFromHost(); });
                        break;
                    // Nothing is written before the close: an empty listing is complete once the
                    // 226 is there too.
                    case CloseEmpty:
                        data->disconnectFromHost();
                        server.SendLater("226 done\r\n", delay);
                        break;
                    // Data and reply arrive, but the connection stays open, so the session cannot
                    // know that the listing is whole and has to time out.
                    case NeverClose:
                        data->write(listing);
                        server.Send("226 done\r\n");
                        break;
                    case Reset: {
                        data->write(listing);
                        // Pushes the bytes out before the abort, which would otherwise throw away
                        // whatever still sat in Qt's write buffer.
                        data->flush();
                        // Linger off: the close is a reset, not an end.
                        const linger off{1, 0};
                        ::setsockopt(static_cast<int>(data->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
                        // With SO_LINGER on and a linger time of zero, closing the descriptor
                        // sends a reset in place of the normal end of stream. abort() closes at
                        // once, without trying to write first.
                        data->abort();
                        break;
                    }
                    }
                });
                return true;
            };
            session->UseNameList = true;
            session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
            session->CommandPort = server.Port();
            // Only the two modes that end by the timer get a 1 s time-out. The others keep the
            // default, so a slow machine cannot turn their random delays into errors.
            if (mode == NeverClose || mode == Reset)
                session->SetTimeoutSeconds(1);
            Run([&] { session->Logon(); }, 0);
            Run([&] { session->GetDirList(); }, mode == SendClose226 ? 50 : 100);
            switch (mode) {
            case SendClose226:
            case Reply226First:
                EXPECT_EQ(Of('E'), QStringList());
                EXPECT_EQ(session->DirectoryFileList, QString::fromLatin1(listing));
                break;
            case CloseEmpty:
                EXPECT_EQ(Of('E'), QStringList());
                EXPECT_EQ(session->DirectoryFileList, QString());
                break;
            case NeverClose:
                EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: The connection timed out. Ending session.")});
                break;
            case Reset:
                ASSERT_EQ(Of('E').size(), 1);
                // Qt reports a reset read as the peer's close, so the listing
                // ends without its 226 and the timer ends the operation.
                EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error while receiving the directory list: ")) ||
                            Of('E').first() == QStringLiteral("Error: The connection timed out. Ending session."))
                    << Of('E').first().toStdString();
                break;
            }
            // Exactly one PWD in each mode, so neither the two-line reply nor the order of the
            // endings made the session repeat a step.
            EXPECT_EQ(server.commands.count(QStringLiteral("PWD")), 1);
        }
    }
}

// A listing is collected in memory, so its size has to have a limit. Going over it must end the
// operation once, with the list error, and drop what was collected.
TEST_F(FileOpsTest, OversizedListingEndsWithTheListError)
{
    ScriptedFtpServer server;
    // The listing's own reply never comes: ABOR's settles it.
    server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}, {"ABOR", "225 aborted\r\n"}};
    QPointer<QTcpSocket> data;
    server.onDataConnection = [&](QTcpSocket* s) { data = s; };
    // LIST is matched by its start, so options after the verb make no difference. The handler
    // sends only the 150 and never a 226 of its own.
    server.onCommand = [&](const QString& command) {
        if (!command.startsWith(QLatin1String("LIST")))
            return false;
        server.Send("150 here\r\n");
        const QByteArray block(1024 * 1024, 'x');
        // 65 blocks of 1 MiB make 68157440 bytes. The loop gives up early if the connection goes
        // away while it is writing.
        for (int i = 0; i < 65 && data; ++i)
            data->write(block);
        return true;
    };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); }, 0);
    // 65 MB through the scripted server on the test's own thread.
    Run([&] { session->GetDirList(); }, 150, 180000);
    // One error in all: the reply to ABOR must not add a second one.
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error while receiving the directory list: ")));
    // The partial data is released, not kept until the next operation.
    EXPECT_TRUE(session->Data()->FileData.isEmpty());
}

// STAT and SYST are answered on the control connection, though the session sets up a data
// connection for them as well. What counts as success is the reply code, and data that turns up on
// the side must not be mixed into the result.
TEST_F(FileOpsTest, StatusAndSystemQueries)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    calls.clear();
    Run([&] { session->GetStatus(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("System information received.")});
    const QStringList r = Of('R');
    // The multi-line reply is passed on line by line: it opens with "211-" and closes with "211 ",
    // and the success comes once for the whole of it.
    const qsizetype first = r.indexOf(QRegularExpression(QStringLiteral("211-.*")));
    ASSERT_GE(first, 0) << r.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.last().startsWith(QStringLiteral("211 ")));
    calls.clear();
    const qsizetype mark = server->Commands().size();
    Run([&] { session->GetSystemInfo(); });
    EXPECT_EQ(Since(*server, mark), (QStringList{QStringLiteral("PASV"), QStringLiteral("SYST")}));
    EXPECT_TRUE(testsupport::LastOf(Of('R')).startsWith(QStringLiteral("215 ")));
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("System information received.")});

    // A 211 is a positive reply, but SYST is expected to answer 215, so the session reports an
    // error with the reply's text.
    ScriptedFtpServer scripted;
    scripted.replies = {{"USER", "230 ok\r\n"}, {"SYST", "211 odd\r\n"}};
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = scripted.Port();
    session->FTPS = false;
    Run([&] { session->Logon(); });
    Run([&] { session->GetSystemInfo(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: 211 odd\n")});

    // Bytes a server sends on the data connection while it answers STAT are
    // no part of the status: they stay unread and the query succeeds once.
    ScriptedFtpServer chatty;
    QPointer<QTcpSocket> data;
    // Guards against a test that passes for the wrong reason: without a data connection no stray
    // bytes would be sent and the checks below would hold trivially.
    bool wrote = false;
    chatty.replies = {{"USER", "230 ok\r\n"}};
    chatty.onDataConnection = [&](QTcpSocket* s) { data = s; };
    chatty.onCommand = [&](const QString& command) {
        if (command != QLatin1String("STAT"))
            return false;
        if (data)
            wrote = data->write("stray bytes\r\n") > 0;
        // The reply is held back 100 ms so that the stray bytes reach the session before the
        // status does.
        chatty.SendLater("211-status\r\n211 end\r\n", 100);
        return true;
    };
    // Only the port changes; the login set for the scripted server above is used again.
    session->CommandPort = chatty.Port();
    Run([&] { session->Logon(); });
    calls.clear();
    Run([&] { session->GetStatus(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("System information received.")});
    EXPECT_TRUE(wrote); // the data connection was open when STAT came
    EXPECT_TRUE(Of('E').isEmpty());
    EXPECT_TRUE(session->Data()->FileData.isEmpty());
    EXPECT_TRUE(session->DirectoryFileList.isEmpty());
}

// The same listing over TLS, where the data connection needs its own handshake, with the session
// as the connecting side and then as the listening side.
TEST_F(FileOpsTest, ProtectedListingsPassiveAndActive)
{
    auto server = StartServer(true);
    ASSERT_TRUE(server);
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    session->CommandPort = server->Port();
    Run([&] { session->Logon(); });
    // Without this the test could pass over plain data connections and say nothing about protected
    // ones.
    ASSERT_TRUE(session->ProtectedData);
    session->UseNameList = true;
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        session->PassiveMode = passive;
        // Emptied before each round, or the text of the passive listing would satisfy the check
        // for the active one.
        session->DirectoryFileList.clear();
        Run([&] { session->GetDirList(); });
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_TRUE(session->DirectoryFileList.contains(QStringLiteral("vla2200fwnotes.rtf"))) << Of('R').join(QLatin1Char('|')).toStdString() << server->Commands().join(QLatin1Char(' ')).toStdString();
    }
}

// --- Single commands ------------------------------------------------------------

TEST_F(FileOpsTest, SingleCommandsAgainstPyftpdlib)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
    const QString root = server->Root();
    // The latest success, or an empty string if there has been none. The calls are not cleared
    // between the first steps, so only the last entry belongs to the step just run.
    const auto last = [&] { return Of('S').isEmpty() ? QString() : Of('S').last(); };

    // A relative name serves the whole round trip: it is created, entered and, after ParentDir has
    // gone back up, removed. Without the step up, "made" would be looked for inside itself.
    session->SetServerDirectoryPathName(QStringLiteral("made"));
    Run([&] { session->MakeDir(); });
    EXPECT_EQ(last(), QStringLiteral("Directory Created."));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/made")).isDir());
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(last(), QStringLiteral("Directory Change Complete."));
    Run([&] { session->GetWorkingDir(); });
    EXPECT_EQ(last(), QStringLiteral("The working directory has been transferred."));
    Run([&] { session->ParentDir(); });
    EXPECT_EQ(last(), QStringLiteral("Directory Change Complete."));
    Run([&] { session->RemoveDir(); });
    EXPECT_EQ(last(), QStringLiteral("Empty Directory Removed."));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/made")));

    // The new name goes in first and the old one last. RNFR takes the last name added,
    // vla2200fw0125.hex, and RNTO then takes B.hex.
    session->AddFileName(QStringLiteral("B.hex"));
    session->AddFileName(QStringLiteral("vla2200fw0125.hex"));
    Run([&] { session->RenameSingleFile(); });
    EXPECT_EQ(server->Commands().mid(server->Commands().size() - 2),
              (QStringList{QStringLiteral("RNFR vla2200fw0125.hex"), QStringLiteral("RNTO B.hex")}));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/B.hex")));

    session->ChmodMask = QStringLiteral("644");
    session->AddFileName(QStringLiteral("B.hex"));
    Run([&] { session->ChmodSingleFile(); });
    EXPECT_EQ(last(), QStringLiteral("Chmod Command Complete."));
    // Qt also reports what the current user may do, in flags of their own. Masking with these nine
    // leaves the owner, group and other bits that chmod sets.
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    // 644 is read and write for the owner (6 = 4 + 2) and read for group and others (4).
    EXPECT_EQ(QFile(root + QStringLiteral("/B.hex")).permissions() & all,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // The caller passes only the part after SITE; the session puts the verb in front. 600 leaves
    // read and write to the owner alone.
    Run([&] { session->SITECommand(QStringLiteral("CHMOD 600 B.hex")); });
    EXPECT_EQ(testsupport::LastOf(server->Commands()), QStringLiteral("SITE CHMOD 600 B.hex"));
    EXPECT_EQ(QFile(root + QStringLiteral("/B.hex")).permissions() & all, QFile::ReadOwner | QFile::WriteOwner);

    calls.clear();
    Run([&] { session->DirectCommand(QStringLiteral("FEAT")); });
    // FEAT is answered with several lines, but only the closing one ends the command, so there is
    // one success.
    EXPECT_EQ(Of('S').size(), 1);
    EXPECT_TRUE(testsupport::LastOf(Of('R')).startsWith(QStringLiteral("211 ")));

    calls.clear();
    session->SetServerDirectoryPathName(QStringLiteral("/missing"));
    Run([&] { session->ChangeDir(); });
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 ")));
    // A refused CWD ends only that command. The next one on the same connection has to work
    // without a new logon.
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(last(), QStringLiteral("Directory Change Complete."));

    // An abort with no transfer under way still has to end with its report, or a caller waiting
    // for one would hang.
    Run([&] { session->AbortTransfer(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Transfer Aborted"));
}

// --- Downloads ----------------------------------------------------------------

TEST_F(FileOpsTest, SingleFileDownloadPassiveAndActive)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    const QByteArray big = RandomBytes(1024 * 1024);
    // The server folder lies two levels down, and RETR below carries the bare name, so the
    // download depends on the ChangeDir having taken effect.
    QDir().mkpath(server->Root() + QStringLiteral("/VLA2200/firmware"));
    WriteFile(server->Root() + QStringLiteral("/VLA2200/firmware/vla2200fw0130.hex"), big);
    Globals::m_FolderPath = Local();
    Globals::FTPFile = QStringLiteral("vla2200fw0130.hex");
    LogonTo(server->Port());
    session->SetServerDirectoryPathName(QStringLiteral("/VLA2200/firmware"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Directory Change Complete."));
    session->SetLocalDirectoryPathName(Local());
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        // Without this the active round would find the file of the passive one and pass even if
        // nothing was transferred.
        QFile::remove(Local() + QStringLiteral("/vla2200fw0130.hex"));
        session->PassiveMode = passive;
        const qsizetype mark = server->Commands().size();
        const int port = session->DataPort;
        session->AddFileName(QStringLiteral("vla2200fw0130.hex"));
        // The count of ended operations is taken before the start, so that WaitEnds waits for this
        // download and not for one that is already over.
        const int before = Ends();
        session->GetSingleFile();
        // Checked straight after the call, before the event loop has run: the set-up command is
        // the session's current step as soon as the starter returns. This is why the download is
        // not started through Run.
        EXPECT_EQ(session->CurrentStep(), passive ? FTPSessionClass::Step::Pasv : FTPSessionClass::Step::Port);
        ASSERT_TRUE(WaitEnds(before + 1));
        EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("File Transfer Complete."));
        EXPECT_EQ(ReadFile(Local() + QStringLiteral("/vla2200fw0130.hex")), big);
        const QString first = passive ? QStringLiteral("PASV")
                                      : QStringLiteral("PORT 127,0,0,1,%1,%2").arg(port / 256).arg(port % 256);
        EXPECT_EQ(Since(*server, mark), (QStringList{first, QStringLiteral("TYPE I"), QStringLiteral("SIZE vla2200fw0130.hex"),
                                                     QStringLiteral("RETR vla2200fw0130.hex")}));
        // Just the finished file is listed in the folder, with no second visible file left from
        // the transfer.
        EXPECT_EQ(QDir(Local()).entryList(QDir::Files), QStringList{QStringLiteral("vla2200fw0130.hex")});
    }
    // Two downloads were run, but the folder is announced in the log once.
    EXPECT_EQ(log.lines.count(QStringLiteral("Copying files to \"%1\"").arg(Local())), 1);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Copied \"vla2200fw0130.hex\" from Vantorel")));
    EXPECT_EQ(Of('E'), QStringList());
}

// For a tiny file the data, the close and the 226 arrive almost together, so their order varies
// from run to run. 200 downloads without a pause between them give a lost or cut-off file many
// chances to show.
TEST_F(FileOpsTest, BackToBackSmallAndEmptyFilesArriveComplete)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    WriteFile(server->Root() + QStringLiteral("/ten.bin"), "0123456789");
    WriteFile(server->Root() + QStringLiteral("/zero.bin"), QByteArray());
    LogonTo(server->Port());
    session->SetLocalDirectoryPathName(Local());
    for (int i = 0; i < 200; ++i) {
        // The old copy is removed each time, so the comparison can only pass on newly received
        // bytes.
        QFile::remove(Local() + QStringLiteral("/ten.bin"));
        session->AddFileName(QStringLiteral("ten.bin"));
        Run([&] { session->GetSingleFile(); }, 0);
        ASSERT_EQ(ReadFile(Local() + QStringLiteral("/ten.bin")), QByteArray("0123456789")) << i;
    }
    session->AddFileName(QStringLiteral("zero.bin"));
    Run([&] { session->GetSingleFile(); });
    EXPECT_EQ(ReadFile(Local() + QStringLiteral("/zero.bin")), QByteArray());
    EXPECT_EQ(Of('E'), QStringList());
    // No time-out follows a success: the timer is off as the success is
    // reported, and from then on the time-out is 1 s, so anything that
    // started it again would end the session within the 3 s waited. While
    // the download runs the time-out stays long: a 1 s one would race
    // pyftpdlib on a busy processor.
    auto owned = std::make_unique<SuccessWatch>(session.get(), &calls, 1);
    // The session owns the sink once it is handed over. The plain pointer is kept for the last
    // check and is good only as long as the sink is not replaced.
    SuccessWatch* watch = owned.get();
    session->SetStatusSink(std::move(owned));
    session->AddFileName(QStringLiteral("ten.bin"));
    Run([&] { session->GetSingleFile(); }, 3000);
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_FALSE(watch->timerRan);
}

TEST_F(FileOpsTest, ReplyBeforeTheDataStillGivesACompleteFile)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}, {"TYPE", "200 ok\r\n"}};
    QPointer<QTcpSocket> data;
    server.onDataConnection = [&](QTcpSocket* s) { data = s; };
    const QByteArray body = RandomBytes(300000);
    server.onCommand = [&](const QString& command) {
        if (!command.startsWith(QLatin1String("RETR")))
            return false;
        // Both replies leave in one go and the data follows 100 ms later. Had the session finished
        // on the 226, the file would be empty or missing.
        server.Send("150 go\r\n226 done\r\n");
        QTimer::singleShot(100, &server, [&] {
            if (data) {
                data->write(body);
                data->disconnectFromHost();
            }
        });
        return true;
    };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); }, 0);
    session->SetLocalDirectoryPathName(Local());
    session->AddFileName(QStringLiteral("late.bin"));
    Run([&] { session->GetSingleFile(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("File Transfer Complete."));
    EXPECT_EQ(ReadFile(Local() + QStringLiteral("/late.bin")), body);
}

// How a download treats what is already in the local folder. A restart continues the existing
// file, a refused transfer leaves it alone, and an unsuitable name is turned down before anything
// is requested for it.
TEST_F(FileOpsTest, RestartRefusalAndLocalFileSafety)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    const QByteArray body = RandomBytes(5000);
    WriteFile(server->Root() + QStringLiteral("/r.bin"), body);
    LogonTo(server->Port());
    const QString local = Local();
    session->SetLocalDirectoryPathName(local);

    // The local copy holds the first 500 of 5000 bytes, so the session asks for REST 500 and
    // appends the other 4500. The full comparison would show a gap or an overlap at that seam.
    WriteFile(local + QStringLiteral("/r.bin"), body.left(500));
    session->AddFileName(QStringLiteral("r.bin"));
    qsizetype mark = server->Commands().size();
    Run([&] { session->RestartGetSingleFile(); });
    EXPECT_EQ(ReadFile(local + QStringLiteral("/r.bin")), body);
    EXPECT_TRUE(Since(*server, mark).contains(QStringLiteral("REST 500")));

    // No local file to continue: the error, and no REST.
    calls.clear();
    session->AddFileName(QStringLiteral("none.bin"));
    mark = server->Commands().size();
    Run([&] { session->RestartGetSingleFile(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error writing local file: none.bin")});
    EXPECT_FALSE(Since(*server, mark).join(QLatin1Char(' ')).contains(QStringLiteral("REST")));

    // A refused RETR leaves the old local file as it was.
    calls.clear();
    // The file exists only on the local side, so the server answers the request with a 550.
    WriteFile(local + QStringLiteral("/gone.bin"), "old contents");
    session->AddFileName(QStringLiteral("gone.bin"));
    Run([&] { session->GetSingleFile(); });
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 ")));
    EXPECT_EQ(ReadFile(local + QStringLiteral("/gone.bin")), QByteArray("old contents"));
    // The two are r.bin and gone.bin. Hidden files are counted too, so a temporary file left
    // behind by the refusal would show.
    EXPECT_EQ(QDir(local).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // A refusal must not cost the logon: the same connection takes the next command.
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Directory Change Complete."));

    // Names that would leave the folder or smuggle a command.
    for (const char* bad : {"../evil", "a/b", "x\r\nDELE y", ".", ""}) {
        SCOPED_TRACE(bad);
        calls.clear();
        // Marked anew for each name, so the search for RETR and DELE covers only what this name
        // caused to be sent.
        mark = server->Commands().size();
        session->AddFileName(QString::fromLatin1(bad));
        Run([&] { session->GetSingleFile(); });
        EXPECT_EQ(Of('E').size(), 1);
        EXPECT_FALSE(Since(*server, mark).join(QLatin1Char(' ')).contains(QStringLiteral("RETR")));
        EXPECT_FALSE(Since(*server, mark).join(QLatin1Char(' ')).contains(QStringLiteral("DELE")));
    }
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/../evil")));
}

TEST_F(FileOpsTest, AbortOfAThrottledDownloadLeavesNothing)
{
    // At 20000 bytes a second the 400000 bytes take about 20 s, so the abort falls in the middle
    // of the transfer.
    auto server = StartServer(false, 20000);
    ASSERT_TRUE(server);
    WriteFile(server->Root() + QStringLiteral("/slow.bin"), RandomBytes(400000));
    LogonTo(server->Port());
    const QString local = Local();
    session->SetLocalDirectoryPathName(local);
    session->AddFileName(QStringLiteral("slow.bin"));
    calls.clear();
    session->GetSingleFile();
    // The first progress report proves that data is flowing. An abort before that would only test
    // the set-up.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Of('P').isEmpty(); }, kGiveUpMs));
    // Events are processed for another 500 ms, so that late replies to the broken-off transfer
    // have time to show up as errors, of which there must be none.
    Run([&] { session->AbortTransfer(); }, 500);
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Transfer Aborted")});
    // Neither the partial file nor a hidden temporary one may remain.
    EXPECT_EQ(QDir(local).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Bytes on a download's data connection before its local file is open
// still show a live server: the inactivity timer starts again with each of
// them, so a TYPE reply slower than the time-out but with data flowing
// ends no session. The session's own timer is the witness: the time it has
// left as each byte is read is more than it had as the byte went, which an
// undisturbed countdown never is, however slow the machine.
TEST_F(FileOpsTest, DownloadDataBeforeTheFileIsOpenRestartsTheTimer)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}};
    constexpr int kBytes = 5;
    QPointer<QTcpSocket> data;
    QList<int> leftAsSent;
    QList<int> leftAsRead;
    // Single-shot, and started again only once the last byte was read. Bytes sent faster could be
    // read together, and the two lists would no longer pair up.
    QTimer trickle; // a byte a while after the last was read
    trickle.setSingleShot(true);
    QObject::connect(&trickle, &QTimer::timeout, &server, [&] {
        // The connection may not have been accepted yet, so the step tries again shortly and
        // records nothing.
        if (!data) {
            trickle.start(50);
            return;
        }
        // Taken before the write, so it cannot include a restart caused by this very byte.
        leftAsSent.append(session->Timer()->remainingTime());
        data->write("x");
    });
    server.onDataConnection = [&](QTcpSocket* s) { data = s; };
    QMetaObject::Connection reading;
    server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("TYPE"))) {
            // Heard after the session's own reading of each byte.
            auto* client = session->Data()->findChild<QAbstractSocket*>();
            EXPECT_NE(client, nullptr);
            if (client)
                reading = QObject::connect(client, &QIODevice::readyRead, &server, [&] {
                    leftAsRead.append(session->Timer()->remainingTime());
                    // The reply to TYPE is withheld until the fifth byte has been read, which
                    // keeps the session waiting, with its local file unopened, the whole time.
                    if (leftAsRead.size() < kBytes)
                        trickle.start(150);
                    else
                        server.Send("200 ok\r\n");
                });
            trickle.start(150);
            return true;
        }
        // Now the download may end: the connection closes and the 226 follows, without any further
        // data.
        if (command.startsWith(QLatin1String("RETR"))) {
            server.Send("150 here\r\n");
            if (data)
                data->disconnectFromHost();
            server.Send("226 done\r\n");
            return true;
        }
        return false;
    };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); }, 0);
    session->SetLocalDirectoryPathName(Local());
    session->AddFileName(QStringLiteral("f.bin"));
    calls.clear();
    Run([&] { session->GetSingleFile(); });
    // The slot refers to lists and a timer local to this test, while the session outlives them, so
    // it is cut off before they go.
    QObject::disconnect(reading);
    EXPECT_TRUE(server.commands.contains(QStringLiteral("RETR f.bin")));
    EXPECT_EQ(Of('E').filter(QStringLiteral("timed out")), QStringList());
    // Both lists must have all five entries before they are compared by index.
    ASSERT_EQ(leftAsSent.size(), kBytes);
    ASSERT_EQ(leftAsRead.size(), kBytes);
    for (int i = 0; i < kBytes; ++i) {
        SCOPED_TRACE(i);
        // remainingTime is -1 for a stopped timer and 0 for one that is overdue, so a positive
        // value shows that it was counting down.
        EXPECT_GT(leftAsSent[i], 0); // the timer ran as the byte went
        // With a time-out of 10000 ms, for example, a byte sent 150 ms after the last restart sees
        // about 9850 left. Left undisturbed, the timer would show 9850 or less as the byte is
        // read; restarted, it shows close to 10000 again.
        EXPECT_GT(leftAsRead[i], leftAsSent[i]);
    }
}

// A single-step operation needs the open connection and fails without it, while a Start...
// operation brings its own and can begin on the same session.
TEST_F(FileOpsTest, StartersOnALostConnection)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}};
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); }, 0);
    server.CloseControl();
    // Time for the session to notice that the server has closed the control connection.
    platform::DoEvents(200);
    session->AddFileName(QStringLiteral("a"));
    Run([&] { session->GetSingleFile(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Connection Lost.")});
    // A count of 0 means one entry: the name was not used up by the failed start and is still
    // there for the next operation.
    EXPECT_EQ(session->GetFileCount(), 0);
    // Kept only to compare addresses. The new sequence sets up a data socket of its own, so the
    // old pointer must not be used after StartGetFile.
    FTPDataSocket* old = session->Data();
    session->StartGetFile();
    EXPECT_EQ(testsupport::LastOf(Of('T')), QStringLiteral("Start Get File Sequence"));
    EXPECT_NE(session->Data(), old);
}

// --- Full-session downloads, uploads, deletion and rename ----------------------------

TEST_F(FileOpsTest, FileListDownloadInASessionOfItsOwn)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    for (const char* name : {"a", "b", "c"})
        WriteFile(server->Root() + QStringLiteral("/fw/") + QLatin1String(name), RandomBytes(3000));
    FullSession(server->Port());
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    session->SetLocalDirectoryPathName(Local());
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        calls.clear();
        session->PassiveMode = passive;
        // Range and port are reset for each round, so the ports of the active transfers can be
        // predicted: 30003 is 117 * 256 + 51, and each file takes the next one.
        session->SetDataPortRange(30003, 30100);
        session->DataPort = 30003;
        for (const char* name : {"a", "b", "c"})
            session->AddFileName(QString::fromLatin1(name));
        const qsizetype mark = server->Commands().size();
        Run([&] { session->StartGetFile(); });
        // Three files, but one success: it stands for the whole list.
        EXPECT_EQ(Of('S'), QStringList{QStringLiteral("File Transfer Complete.")});
        const QString setup = passive ? QStringLiteral("PASV") : QStringLiteral("PORT 127,0,0,1,117,%1");
        QStringList expected{"USER u", "PASS p", "CWD /fw"};
        int lo = 51;
        // The names come off the queue in reverse, c, b, a. Each file repeats the whole group of
        // set-up, TYPE, SIZE and RETR, in active mode with ports 117,51, then 117,52 and 117,53.
        for (const char* name : {"c", "b", "a"})
            expected << (passive ? setup : setup.arg(lo++)) << QStringLiteral("TYPE I")
                     << QStringLiteral("SIZE ") + QLatin1String(name) << QStringLiteral("RETR ") + QLatin1String(name);
        expected << QStringLiteral("QUIT");
        EXPECT_EQ(Since(*server, mark), expected);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(ReadFile(Local() + QLatin1Char('/') + QLatin1String(name)),
                      ReadFile(server->Root() + QStringLiteral("/fw/") + QLatin1String(name)));
        EXPECT_FALSE(session->HasSockets());
    }
    // No server directory: no CWD.
    calls.clear();
    session->SetServerDirectoryPathName(QString());
    session->PassiveMode = true;
    session->AddFileName(QStringLiteral("vla2200fwnotes.rtf"));
    qsizetype before = server->Commands().size();
    Run([&] { session->StartGetFile(); });
    EXPECT_EQ(Of('E'), QStringList());
    // The first two commands are USER and PASS. The data set-up follows them directly, where a CWD
    // would otherwise stand.
    EXPECT_EQ(Since(*server, before).mid(2, 4),
              (QStringList{"PASV", "TYPE I", "SIZE vla2200fwnotes.rtf", "RETR vla2200fwnotes.rtf"}));

    calls.clear();
    // A refused logon ends the operation with the server's text. No QUIT is sent, yet the sockets
    // are released as they are after a success.
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("wrong"));
    session->AddFileName(QStringLiteral("a"));
    const qsizetype mark = server->Commands().size();
    Run([&] { session->StartGetFile(); });
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 530 ")));
    EXPECT_TRUE(Of('E').first().contains(QLatin1Char('\n')));
    EXPECT_FALSE(Since(*server, mark).contains(QStringLiteral("QUIT")));
    EXPECT_FALSE(session->HasSockets());
}

// Runs from an empty file to one of 1 MiB, with a pair just at and just past 2048 bytes, where an
// upload sent in blocks could lose or repeat its last piece.
TEST_F(FileOpsTest, SingleFileUploadsOfEverySize)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
    const QString local = Local();
    session->SetLocalDirectoryPathName(local);
    for (const bool passive : {true, false}) {
        for (const qsizetype size : {0, 1, 2048, 2049, 1024 * 1024}) {
            SCOPED_TRACE(testing::Message() << passive << " " << size);
            session->PassiveMode = passive;
            const QString name = QStringLiteral("up%1.bin").arg(size);
            const QByteArray body = RandomBytes(size);
            WriteFile(local + QLatin1Char('/') + name, body);
            session->AddFileName(name);
            const qsizetype mark = server->Commands().size();
            const int port = session->DataPort;
            calls.clear();
            Run([&] { session->PutSingleFile(); });
            EXPECT_EQ(Of('E'), QStringList());
            EXPECT_EQ(ReadFile(server->Root() + QLatin1Char('/') + name), body);
            const QString setup = passive ? QStringLiteral("PASV")
                                          : QStringLiteral("PORT 127,0,0,1,%1,%2").arg(port / 256).arg(port % 256);
            // An upload sends TYPE before the data set-up, the other way round from a download.
            EXPECT_EQ(Since(*server, mark), (QStringList{QStringLiteral("TYPE I"), setup, QStringLiteral("STOR ") + name}));
            // Even the empty file has to yield a progress report, whose last value is "0".
            ASSERT_FALSE(Of('P').isEmpty());
            EXPECT_EQ(Of('P').last(), QString::number(size));
        }
    }
    // A local file that is not there: refused before STOR, so the server
    // makes no empty file of that name.
    calls.clear();
    session->AddFileName(QStringLiteral("nowhere.bin"));
    const qsizetype mark = server->Commands().size();
    Run([&] { session->PutSingleFile(); }, 300);
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Cannot Find File: nowhere.bin")});
    EXPECT_EQ(Since(*server, mark).filter(QStringLiteral("STOR")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(server->Root() + QStringLiteral("/nowhere.bin")));
}

TEST_F(FileOpsTest, RestartedUploadContinuesFromTheServersSize)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    const QByteArray body = RandomBytes(5000);
    // The server holds the first 1000 of 5000 bytes. SIZE tells the session so, it sends REST
    // 1000, and only the remaining 4000 are uploaded.
    WriteFile(server->Root() + QStringLiteral("/part.bin"), body.left(1000));
    LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
    session->SetLocalDirectoryPathName(Local());
    WriteFile(Local() + QStringLiteral("/part.bin"), body);
    session->AddFileName(QStringLiteral("part.bin"));
    const qsizetype mark = server->Commands().size();
    Run([&] { session->RestartPutSingleFile(); });
    EXPECT_EQ(Of('E'), QStringList());
    // The first two commands, TYPE and the data set-up, are skipped. REST has to come directly
    // before STOR, since it applies to the transfer that follows it.
    EXPECT_EQ(Since(*server, mark).mid(2), (QStringList{"SIZE part.bin", "REST 1000", "STOR part.bin"}));
    EXPECT_EQ(ReadFile(server->Root() + QStringLiteral("/part.bin")), body);

    session->AddFileName(QStringLiteral("vla2200fw0125.hex"));
    WriteFile(Local() + QStringLiteral("/vla2200fw0125.hex"), "x");
    // In "/empty" there is no such file to continue, so the server's 550 ends the upload with one
    // error.
    session->SetServerDirectoryPathName(QStringLiteral("/empty"));
    Run([&] { session->ChangeDir(); });
    Run([&] { session->RestartPutSingleFile(); });
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 ")));

    // A size reply of the wrong shape ends at once.
    ScriptedFtpServer scripted;
    // A 213 should carry one number. "a b" gives no position to continue from, so the session must
    // stop without sending a REST.
    scripted.replies = {{"USER", "230 ok\r\n"}, {"TYPE", "200 ok\r\n"}, {"SIZE", "213 a b\r\n"}};
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = scripted.Port();
    Run([&] { session->Logon(); });
    session->AddFileName(QStringLiteral("part.bin"));
    Run([&] { session->RestartPutSingleFile(); });
    EXPECT_EQ(testsupport::LastOf(Of('E')), QStringLiteral("Error: 213 a b\n"));
    EXPECT_FALSE(scripted.commands.join(QLatin1Char(' ')).contains(QStringLiteral("REST")));
}

// Uploads, deletions and renames of whole lists, each in a session that logs on and quits by
// itself. The steps build on each other: the files uploaded first are the ones deleted later, and
// names left in the queue would leak into the next step.
TEST_F(FileOpsTest, FileListUploadDeletionAndRenameInSessionsOfTheirOwn)
{
    auto server = StartServer(false, 0, {QStringLiteral("ro")});
    ASSERT_TRUE(server);
    const QString local = Local();
    WriteFile(local + QStringLiteral("/a"), RandomBytes(3000));
    WriteFile(local + QStringLiteral("/b"), RandomBytes(10));
    FullSession(server->Port());
    session->SetLocalDirectoryPathName(local);
    session->SetServerDirectoryPathName(QStringLiteral("/empty"));
    session->AddFileName(QStringLiteral("a"));
    session->AddFileName(QStringLiteral("b"));
    qsizetype mark = server->Commands().size();
    Run([&] { session->StartPutFile(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("File Transfer Complete.")});
    // TYPE is sent once for the whole list and PASV once for each file, with the last name added
    // going first.
    EXPECT_EQ(Since(*server, mark), (QStringList{"USER u", "PASS p", "CWD /empty", "TYPE I", "PASV", "STOR b", "PASV",
                                                 "STOR a", "QUIT"}));
    EXPECT_EQ(ReadFile(server->Root() + QStringLiteral("/empty/a")), ReadFile(local + QStringLiteral("/a")));
    EXPECT_EQ(ReadFile(server->Root() + QStringLiteral("/empty/b")), ReadFile(local + QStringLiteral("/b")));

    // A refused STOR: one error, no QUIT.
    calls.clear();
    session->SetServerDirectoryPathName(QStringLiteral("/ro"));
    session->AddFileName(QStringLiteral("a"));
    mark = server->Commands().size();
    Run([&] { session->StartPutFile(); });
    ASSERT_EQ(Of('E').size(), 1);
    // Only the start of the code is compared, so any refusal from 550 to 559 will do.
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 55"))) << Of('E').first().toStdString();
    EXPECT_FALSE(Since(*server, mark).contains(QStringLiteral("QUIT")));

    // Deletion of a, b and c (c first), each after its own set-up.
    calls.clear();
    WriteFile(server->Root() + QStringLiteral("/empty/c"), "c");
    session->SetServerDirectoryPathName(QStringLiteral("/empty"));
    // a and b are there from the upload above; c was added just now.
    for (const char* name : {"a", "b", "c"})
        session->AddFileName(QString::fromLatin1(name));
    mark = server->Commands().size();
    Run([&] { session->StartDeleteFile(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("File has been deleted.")});
    // Each deletion repeats the data set-up and TYPE, although DELE itself transfers nothing.
    EXPECT_EQ(Since(*server, mark), (QStringList{"USER u", "PASS p", "CWD /empty", "PASV", "TYPE I", "DELE c", "PASV",
                                                 "TYPE I", "DELE b", "PASV", "TYPE I", "DELE a", "QUIT"}));
    EXPECT_EQ(QDir(server->Root() + QStringLiteral("/empty")).entryList(QDir::Files), QStringList());

    // Rename pairs, added new name first.
    calls.clear();
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    // Read from the end in pairs: vla2200fw0130.hex becomes d, then vla2200fw0125.hex becomes b.
    for (const char* name : {"b", "vla2200fw0125.hex", "d", "vla2200fw0130.hex"})
        session->AddFileName(QString::fromLatin1(name));
    mark = server->Commands().size();
    Run([&] { session->StartRenameFile(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("File Rename Complete.")});
    EXPECT_EQ(Since(*server, mark), (QStringList{"USER u", "PASS p", "CWD /fw", "PASV", "TYPE I", "RNFR vla2200fw0130.hex",
                                                 "RNTO d", "PASV", "TYPE I", "RNFR vla2200fw0125.hex", "RNTO b", "QUIT"}));
    EXPECT_TRUE(QFileInfo::exists(server->Root() + QStringLiteral("/fw/d")));
    EXPECT_TRUE(QFileInfo::exists(server->Root() + QStringLiteral("/fw/b")));

    // A refused RNFR sends no RNTO; an odd count never sends a bare RNTO.
    for (const QStringList& names : {QStringList{"new", "missing"}, QStringList{"vla2200fwnotes.rtf"}}) {
        calls.clear();
        for (const QString& name : names)
            session->AddFileName(name);
        mark = server->Commands().size();
        Run([&] { session->StartRenameFile(); });
        EXPECT_EQ(Of('E').size(), 1);
        const QString sent = Since(*server, mark).join(QLatin1Char('|'));
        EXPECT_FALSE(sent.contains(QStringLiteral("RNTO"))) << sent.toStdString();
        // A failed rename may leave names in the queue. They are drained until the count is -1, or
        // the next round would pair them with its own.
        while (session->GetFileCount() >= 0)
            session->GetNextFileName();
    }

    // A single deletion takes only the last name; a refusal keeps the logon.
    calls.clear();
    LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    // d is on top of the queue and is deleted; b stays both in the queue and on the server.
    session->AddFileName(QStringLiteral("b"));
    session->AddFileName(QStringLiteral("d"));
    Run([&] { session->DeleteSingleFile(); });
    EXPECT_FALSE(QFileInfo::exists(server->Root() + QStringLiteral("/fw/d")));
    EXPECT_TRUE(QFileInfo::exists(server->Root() + QStringLiteral("/fw/b")));
    // Takes the leftover b off, so the queue holds nothing but the d added next. That file is
    // already gone, hence the 550 below.
    session->GetNextFileName();
    session->AddFileName(QStringLiteral("d"));
    Run([&] { session->DeleteSingleFile(); });
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 ")));
    Run([&] { session->GetWorkingDir(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("The working directory has been transferred."));
}

// A reply such as "331-a", "text line", "331 b" counts once, at the line with the code and a
// space. If the session moved on at each line, PASS or DELE would show up twice or steps would be
// skipped.
TEST_F(FileOpsTest, MultiLineRepliesAdvanceOnce)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "331-a\r\ntext line\r\n331 b\r\n"}, {"PASS", "230 ok\r\n"}, {"TYPE", "200 ok\r\n"},
                      {"DELE", "250-gone\r\n250 gone\r\n"}, {"QUIT", "221 bye\r\n"}};
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    session->AddFileName(QStringLiteral("x"));
    Run([&] { session->StartDeleteFile(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(server.commands, (QStringList{"USER me", "PASS x", "PASV", "TYPE I", "DELE x", "QUIT"}));
}

// Uploads a file over TLS, deletes the local copy and downloads it again, so both directions carry
// the same 1 MiB of random bytes.
TEST_F(FileOpsTest, ProtectedFileListTransfers)
{
    auto server = StartServer(true);
    ASSERT_TRUE(server);
    const QString local = Local();
    WriteFile(local + QStringLiteral("/up.bin"), RandomBytes(1024 * 1024));
    FullSession(server->Port());
    session->SetLocalDirectoryPathName(local);
    session->AddFileName(QStringLiteral("up.bin"));
    Run([&] { session->StartPutFile(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(ReadFile(server->Root() + QStringLiteral("/up.bin")), ReadFile(local + QStringLiteral("/up.bin")));
    QFile::remove(local + QStringLiteral("/up.bin"));
    session->AddFileName(QStringLiteral("up.bin"));
    Run([&] { session->StartGetFile(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(ReadFile(server->Root() + QStringLiteral("/up.bin")), ReadFile(local + QStringLiteral("/up.bin")));
    const QStringList commands = server->Commands();
    // The control connection is secured and data protection agreed before USER, so neither the
    // name nor the password travels in the clear.
    EXPECT_EQ(commands.mid(0, 4), (QStringList{"AUTH TLS", "PBSZ 0", "PROT P", "USER u"}));
    // Two operations mean two sessions, and each negotiates TLS anew.
    EXPECT_EQ(commands.count(QStringLiteral("AUTH TLS")), 2);
}

// A protected upload to a slow server: the bytes waiting in the socket,
// the ones already encrypted included, stay within a few times the 64 KiB
// the client keeps ahead instead of growing to the whole file. The queue is
// the client's own, whatever the kernel and the server hold.
TEST_F(FileOpsTest, ProtectedUploadToASlowServerKeepsItsQueueBounded)
{
    // At 1 MiB a second 96 MiB would take over a minute and a half, so the upload is still running
    // for the whole 2.5 s of the watch.
    constexpr qint64 kFile = 96 * 1024 * 1024;
    // 262144 bytes, four times the 64 KiB kept ahead. That leaves room for encryption overhead but
    // is far below the file's size.
    constexpr qint64 kBound = 4 * 64 * 1024;
    auto server = StartServer(true, 1024 * 1024);
    ASSERT_TRUE(server);
    LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
    const QString local = Local();
    WriteFile(local + QStringLiteral("/big.bin"), QByteArray(kFile, 'b'));
    session->SetLocalDirectoryPathName(local);
    session->AddFileName(QStringLiteral("big.bin"));
    calls.clear();
    session->PutSingleFile();
    // The progress reports count the bytes handed to the socket.
    const auto handed = [&] { return Of('P').isEmpty() ? 0 : Of('P').last().toLongLong(); };
    // The queue is watched only once bytes have been handed over; during the set-up it would be
    // empty and prove nothing.
    ASSERT_TRUE(testsupport::WaitFor([&] { return handed() > 0; }, kGiveUpMs));
    QElapsedTimer clock;
    clock.start();
    qint64 ahead = 0;
    while (clock.elapsed() < 2500 && Ends() == 0) {
        platform::DoEvents(10);
        // Keeps the highest value seen, so a short peak between two quiet moments still counts.
        ahead = std::max(ahead, session->Data()->Queued());
    }
    // The upload must still be running. Had it failed early, a small queue would be no evidence of
    // a limit.
    EXPECT_EQ(Ends(), 0);
    EXPECT_LT(ahead, kBound);
    // Breaks the upload off, as waiting for the rest of the file would only cost time.
    session->CancelFTPSession(QStringLiteral("Error: canceled"));
}

} // namespace
