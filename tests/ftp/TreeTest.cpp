// Directory trees: download, delete and upload, on the logged-on
// connection and in sessions of their own, against pyftpdlib and a
// scripted server that serves odd listings.

#include "FtpTestKit.h"
#include "support/ScriptedFileServer.h"
#include "support/Recorded.h"

#include <QDirIterator>
#include <QRandomGenerator>

#include <sys/stat.h>

using namespace ftptest;
using testsupport::PyFtpServer;
using testsupport::ScriptedFtpServer;

namespace {

using ScriptedTree = testsupport::ScriptedFileServer;

// Builds one line of a Unix-style listing, with `kind` as its first letter: '-' for a file, 'd'
// for a folder. The size is 10 whatever the file really holds, so a test that depends on the
// listed size writes its own line, as TheListedSizeOrSizesAnswerIsTheCount does.
QByteArray UnixLine(char kind, const char* name)
{
    // Exactly one blank stands between the time and the name. A name that itself begins with a
    // blank therefore yields two, which is what NamesKeepTheirLeadingAndTrailingBlanks relies on.
    return QByteArray(1, kind) + "rw-r--r--   1 u  g   10 Jan 01 12:00 " + name + "\r\n";
}

// Common ground of the tree tests. A test sets the session's local and server folders, starts an
// operation through Run, then compares the recorded reports, read by letter with Of ('E' errors,
// 'S' successes, 'T' texts, 'R' replies), with the commands the server saw and the files on disk.
class TreeTest : public FtpTest {
protected:
    // Applies to the session a test begins with. A session made by FreshSession does not pass
    // through here and keeps the time-out it was constructed with.
    void SetUp() override
    {
        FtpTest::SetUp();
        // Far beyond any wait of pyftpdlib on a busy processor: only a test
        // that sets its own time-out ends by one.
        session->SetTimeoutSeconds(60);
    }
    // pyftpdlib serving /t (a of 1 MiB, b empty, c; d and e with nested
    // files), /old (a.txt, sub/b.txt), /e/a/b and a read-only /ro.
    std::unique_ptr<PyFtpServer> StartServer(const QStringList& refuse = {}, bool tls = false)
    {
        // `refuse` holds the beginnings of commands, written as the client sends them, for example
        // "RETR /t/a"; the server answers those with a 550. The result can be null, so callers
        // assert it before use.
        testsupport::PyFtpOptions options;
        // The TLS server gets a root of its own name, so a test that runs both kinds in turn keeps
        // their trees apart.
        options.root = TempDir(tls ? QStringLiteral("tlsroot") : QStringLiteral("root"));
        options.refuse = refuse;
        options.tls = tls;
        // The last case of StartDeleteDirInASessionOfItsOwn needs a DELE that the server itself
        // rejects; keep.txt in this folder provides it.
        options.readOnlyFolders << options.root + QStringLiteral("/ro");
        const QString t = options.root + QStringLiteral("/t");
        // mkpath makes missing parents too, so "/t/e/e1/e2" is enough for e, e1 and e2. /up stays
        // empty as the landing place of uploads.
        for (const char* folder : {"/t/d/d1", "/t/e/e1/e2", "/old/sub", "/e/a/b", "/ro", "/up"})
            QDir().mkpath(options.root + QLatin1String(folder));
        // Random bytes make a lost, doubled or shifted block show up when the trees are compared;
        // a uniform fill could hide it.
        WriteFile(t + QStringLiteral("/a"), RandomBytes(1024 * 1024));
        WriteFile(t + QStringLiteral("/b"), QByteArray());
        WriteFile(t + QStringLiteral("/c"), "c");
        WriteFile(t + QStringLiteral("/d/x"), "dx");
        WriteFile(t + QStringLiteral("/d/d1/y"), "dy");
        WriteFile(t + QStringLiteral("/e/z"), "ez");
        WriteFile(t + QStringLiteral("/e/e1/e2/w"), RandomBytes(3000));
        WriteFile(options.root + QStringLiteral("/old/a.txt"), "a");
        WriteFile(options.root + QStringLiteral("/old/sub/b.txt"), "b");
        WriteFile(options.root + QStringLiteral("/ro/keep.txt"), "keep");
        return StartPyFtp(options);
    }
    // Only stores the login and the port. The Start... operations open their own connection and
    // log on with these values, so nothing is connected yet when this returns; tests that need a
    // logged-on session use LogonTo or LogonScripted.
    void Full(int port)
    {
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
        session->CommandPort = port;
    }
    // The session keeps a pointer to nothing here, only the port, but the tree must outlive the
    // test's use of the connection.
    void LogonScripted(ScriptedTree& tree)
    {
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
        session->CommandPort = tree.server.Port();
        // The second argument of Run is the pause kept after the operation's end, in which a
        // surplus end report would show. 0 skips it, as a logon is only preparation here.
        Run([&] { session->Logon(); }, 0);
    }
    // A session of its own for the next case of a test, its reports
    // recorded from nothing.
    void FreshSession()
    {
        // Emptying the shared list first means that counts such as Of('E').size() start again at
        // zero for the next case.
        calls.clear();
        session = std::make_unique<FTPSessionClass>();
        // The new session has no recorder until this line, so without it nothing would reach
        // `calls`. The session takes ownership of the sink, while the list stays with the fixture.
        session->SetStatusSink(std::make_unique<RecordingStatus>(session.get(), &calls));
    }
    // The walk of the server folder /s into `local`.
    void WalkInto(const QString& local, bool wait = true)
    {
        // The tree arrives under `local`/s, not in `local` itself. With `wait` false the call
        // returns while the walk is still running, so that a test can abort, cancel or watch it
        // halfway.
        session->SetLocalDirectoryPathName(local);
        session->SetServerDirectoryPathName(QStringLiteral("/s"));
        if (wait)
            Run([&] { session->GetDir(); });
        else
            session->GetDir();
    }
    // `skip` is the number of commands noted before an operation; what follows it is what that
    // operation sent. This lets several operations share one server without mixing their commands.
    static QStringList Since(const PyFtpServer& server, qsizetype skip) { return server.Commands().mid(skip); }
    // Keeps the commands that begin with `verb`, in the order they were sent, so the result also
    // checks the order of the transfers and not just their number.
    static QStringList Only(const QStringList& commands, const QString& verb)
    {
        QStringList out;
        for (const QString& c : commands)
            if (c.startsWith(verb))
                out << c;
        return out;
    }
    // Asks the server instead of reading the session's own idea of its folder. It does not clear
    // `calls`, so the last 'R' line is the one that counts.
    QString Pwd(PyFtpServer& server)
    {
        Run([&] { session->GetWorkingDir(); });
        const QStringList r = Of('R');
        // Takes the text between the first two quotes: 257 "/up" split at the quotes gives 257,
        // /up and the rest, and field 1 is /up. With no reply recorded the result is empty, which
        // matches no folder a test expects.
        return r.isEmpty() ? QString() : r.last().section(QLatin1Char('"'), 1, 1);
        (void)server;
    }
};

// --- Starters ---------------------------------------------------------------------

TEST_F(TreeTest, StartersPrepareOneRootNode)
{
    ScriptedTree tree;
    tree.listings.insert(QStringLiteral("/"), QByteArray());
    session->SetServerDirectoryPathName(QStringLiteral("pub/old"));
    session->GetDir();
    // GetDir works on an existing logon. Without one it ends with a single error and leaves no
    // node behind that a later walk could trip over.
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Data Socket is no longer active.")});
    EXPECT_TRUE(session->DirList.empty());

    // Each starter begins after the one before was cancelled: a starter
    // called while an operation runs is refused.
    Full(tree.server.Port());
    // StartDeleteDir gives its root node a leading slash: "pub/old" becomes "/pub/old", an
    // absolute name stays as it is, and an empty name becomes "/".
    for (const auto& [set, expected] : {std::pair{"pub/old", "/pub/old"}, std::pair{"/pub/old", "/pub/old"},
                                        std::pair{"", "/"}}) {
        session->CancelFTPSession(QString());
        session->SetServerDirectoryPathName(QString::fromLatin1(set));
        session->StartDeleteDir();
        ASSERT_EQ(session->DirList.size(), 1u);
        EXPECT_EQ(session->DirList[0].GetName(), QString::fromLatin1(expected));
        EXPECT_EQ(session->CurrentDirectoryIndex, 0);
        EXPECT_EQ(testsupport::LastOf(Of('T')), QStringLiteral("Start Delete Directory Sequence"));
    }
    session->CancelFTPSession(QString());
    session->SetServerDirectoryPathName(QStringLiteral("pub/x"));
    session->StartGetDir();
    // Unlike the delete starter, the download and upload starters keep a relative name as it was
    // given.
    EXPECT_EQ(session->DirList[0].GetName(), QStringLiteral("pub/x"));
    session->CancelFTPSession(QString());
    // A name still queued from earlier work must not be sent with the tree, so StartPutDir has to
    // empty both the file queue and the path list. The check follows the call directly, before the
    // event loop has run any step.
    session->AddFileName(QStringLiteral("left over"));
    session->StartPutDir();
    EXPECT_EQ(session->DirList[0].GetName(), QStringLiteral("pub/x"));
    EXPECT_TRUE(session->FileQueue().isEmpty() && session->Paths.isEmpty());

    ScriptedTree open; // the first server took only the first connection
    session->CancelFTPSession(QString());
    LogonScripted(open);
    // Drops the reports of the starters above and of the logon, so the text list below holds only
    // what DeleteDir adds.
    calls.clear();
    session->SetServerDirectoryPathName(QStringLiteral("pub/old"));
    session->DeleteDir();
    // DeleteDir leaves the relative name alone, where StartDeleteDir above put a slash in front.
    // DeleteDirOnTheLoggedOnSession shows what happens to such a name once PWD has answered.
    ASSERT_EQ(session->DirList.size(), 1u);
    EXPECT_EQ(session->DirList[0].GetName(), QStringLiteral("pub/old"));
    EXPECT_EQ(Of('T'), QStringList{QStringLiteral("Passive Mode")}); // the starter itself shows nothing
}

// --- Tree download ------------------------------------------------------------------

TEST_F(TreeTest, GetDirFetchesTheWholeTreeDepthFirst)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    // Both ways of opening data connections must give the same tree and the same order of RETRs;
    // only the active mode has PORT commands to check.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        calls.clear();
        LogonTo(server->Port());
        session->PassiveMode = passive;
        session->SetDataPortRange(30003, 30100);
        // Fixes the first port the client offers, so the PORT commands below can be predicted
        // exactly.
        session->DataPort = 30010;
        const QString local = TempDir(passive ? QStringLiteral("p") : QStringLiteral("a"));
        session->SetLocalDirectoryPathName(local);
        session->SetServerDirectoryPathName(QStringLiteral("/t"));
        const qsizetype mark = server->Commands().size();
        Run([&] { session->GetDir(); });
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Directory Transfer Complete."));
        EXPECT_EQ(TreeOf(local + QStringLiteral("/t")), TreeOf(server->Root() + QStringLiteral("/t")));
        const QStringList sent = Since(*server, mark);
        // The listing gives a, b, c, d, e, and the walk takes entries from its end: files c, b, a
        // first, then folder e with all it holds, then d. Within a folder, files come before
        // subfolders, so /t/e/z precedes /t/e/e1/e2/w.
        EXPECT_EQ(Only(sent, QStringLiteral("RETR")),
                  (QStringList{"RETR /t/c", "RETR /t/b", "RETR /t/a", "RETR /t/e/z", "RETR /t/e/e1/e2/w", "RETR /t/d/x",
                               "RETR /t/d/d1/y"}));
        if (!passive) {
            const QStringList ports = Only(sent, QStringLiteral("PORT"));
            // PORT carries the port as two bytes, high times 256 plus low: 117 * 256 + 58 = 30010,
            // the port set above. Each transfer takes the next port. Six listings and seven files
            // make thirteen, so the low byte runs from 58 to 70 and never carries into the high
            // one.
            for (qsizetype i = 0; i < ports.size(); ++i)
                EXPECT_EQ(ports[i], QStringLiteral("PORT 127,0,0,1,117,%1").arg(58 + i));
        }
        // A finished walk must have removed every node it added, and it leaves the server in the
        // parent of the folder it fetched, here the root.
        EXPECT_TRUE(session->DirList.empty());
        EXPECT_EQ(Pwd(*server), QStringLiteral("/"));
    }
}

// A folder of thousands of sub-folders, every 250th with a file and a
// folder of its own inside: the walk finds its node at every step and
// fetches the tree whole.
TEST_F(TreeTest, GetDirFetchesThousandsOfSubFolders)
{
    testsupport::PyFtpOptions options;
    options.root = TempDir(QStringLiteral("manyroot"));
    const QString many = options.root + QStringLiteral("/many");
    for (int i = 0; i < 2500; ++i) {
        // Names are padded to four digits, f0000 to f2499, so they all have the same length and
        // sort in number order.
        const QString folder = many + QStringLiteral("/f%1").arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        // True for 0, 250, 500 and so on up to 2250, ten folders in all. The file holds its
        // folder's number, so a file fetched into the wrong folder shows as a difference.
        if (i % 250 == 0) {
            QDir().mkpath(folder + QStringLiteral("/inner"));
            WriteFile(folder + QStringLiteral("/inner/x"), QByteArray::number(i));
        }
    }
    auto server = StartPyFtp(options);
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    const QString local = TempDir(QStringLiteral("many"));
    session->SetLocalDirectoryPathName(local);
    session->SetServerDirectoryPathName(QStringLiteral("/many"));
    calls.clear();
    session->GetDir();
    // Each folder costs several round trips, so this test waits with a limit of its own instead of
    // using Run.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Ends() >= 1; }, 600000));
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Directory Transfer Complete.")});
    const auto fetched = TreeOf(local + QStringLiteral("/many"));
    // 2500 folders, plus an "inner" folder and a file x in ten of them, make 2520 entries. The
    // count guards the comparison below, which two equally incomplete trees would also pass.
    EXPECT_EQ(fetched.size(), 2500 + 10 * 2);
    EXPECT_EQ(fetched, TreeOf(many));
    EXPECT_TRUE(session->DirList.empty());
}

TEST_F(TreeTest, StartGetDirLogsOnFetchesAndQuits)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        calls.clear();
        auto server = StartServer({}, tls);
        ASSERT_TRUE(server);
        // No LogonTo here: StartGetDir connects, logs on, walks the tree and quits by itself, and
        // the command list below covers that whole course.
        Full(server->Port());
        const QString local = TempDir(tls ? QStringLiteral("s") : QStringLiteral("plain"));
        session->SetLocalDirectoryPathName(local);
        session->SetServerDirectoryPathName(QStringLiteral("/t"));
        Run([&] { session->StartGetDir(); });
        EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Directory Transfer Complete.")}) << Of('E').join(QLatin1Char('|')).toStdString() << Of('R').join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(TreeOf(local + QStringLiteral("/t")), TreeOf(server->Root() + QStringLiteral("/t")));
        // Only the beginning of the session is compared, up to the first listing; the transfers
        // after it are checked through the trees.
        QStringList expected{"USER u", "PASS p", "TYPE A", "PASV", "CWD /t", "PWD", "LIST -a"};
        // Over TLS the client first secures the control connection with AUTH TLS and then asks for
        // protected data connections with PBSZ and PROT P. All three come before USER, so the
        // password is not sent in the clear.
        if (tls)
            expected = QStringList{"AUTH TLS", "PBSZ 0", "PROT P"} + expected;
        const QStringList sent = server->Commands();
        EXPECT_EQ(sent.mid(0, expected.size()), expected);
        EXPECT_EQ(testsupport::LastOf(sent), QStringLiteral("QUIT"));
        EXPECT_FALSE(session->HasSockets());
    }
}

TEST_F(TreeTest, RefusalsEndTheWalkOnce)
{
    // The first refusal stops the walk at a file, the second at entering a folder. The two halves
    // of this test use one each.
    auto server = StartServer({QStringLiteral("RETR /t/a"), QStringLiteral("CWD /t/d")});
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    const QString local = TempDir(QStringLiteral("l"));
    QDir().mkpath(local + QStringLiteral("/t"));
    WriteFile(local + QStringLiteral("/t/a"), "older a"); // made by hand: the walk must keep it
    session->SetLocalDirectoryPathName(local);
    session->SetServerDirectoryPathName(QStringLiteral("/t"));
    calls.clear();
    // The pause of 300 after the first end gives a second report time to arrive; without it the
    // count of one error below would prove less.
    Run([&] { session->GetDir(); }, 300);
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 Refused"))) << Of('E').first().toStdString();
    EXPECT_EQ(Of('S'), QStringList());
    EXPECT_EQ(ReadFile(local + QStringLiteral("/t/a")), QByteArray("older a"));
    // The walk fetches c and b before it reaches a, so both are there and a still has its old
    // content. Hidden files are listed too, so a partly written file left under a dotted name
    // would fail the check.
    EXPECT_EQ(QDir(local + QStringLiteral("/t")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // A refused file ends the walk but not the logon: the next command on the same connection
    // still gets its own answer.
    Run([&] { session->GetWorkingDir(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("The working directory has been transferred."));

    // Into d is refused: e comes first and arrives, then one error.
    QFile::remove(local + QStringLiteral("/t/a"));
    session->SetServerDirectoryPathName(QStringLiteral("/"));
    Run([&] { session->ChangeDir(); });
    session->SetLocalDirectoryPathName(TempDir(QStringLiteral("l2")));
    session->SetServerDirectoryPathName(QStringLiteral("/t/e"));
    calls.clear();
    Run([&] { session->GetDir(); }, 300);
    // The refusal of /t/d concerns only that folder, so its neighbour e arrives without an error.
    // `calls` is not cleared after this walk, and the single error counted below covers both
    // walks.
    EXPECT_EQ(Of('E'), QStringList());
    session->SetServerDirectoryPathName(QStringLiteral("/t/d"));
    Run([&] { session->GetDir(); }, 300);
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 Refused")));
}

TEST_F(TreeTest, RootAndTrailingSlashEndEitherWay)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    for (const char* folder : {"/t/", "/"}) {
        SCOPED_TRACE(folder);
        LogonTo(server->Port());
        calls.clear();
        // The length of the folder name, 3 or 1, gives each round a local folder of its own: x3
        // and x1.
        const QString local = TempDir(QStringLiteral("x") + QString::number(qstrlen(folder)));
        session->SetLocalDirectoryPathName(local);
        session->SetServerDirectoryPathName(QString::fromLatin1(folder));
        Run([&] { session->GetDir(); }, 300);
        EXPECT_EQ(Of('E'), QStringList());
        // The same file lands in the same place both times. "/t/" must still give a local folder
        // t, while "/" has no name to add, and its entry t goes straight into the local folder.
        EXPECT_EQ(TreeOf(local).value(QStringLiteral("t/d/x")), QByteArray("dx"));
    }
}

TEST_F(TreeTest, SilentServerTimesOut)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}};
    // Returning true tells the scripted server that the command is dealt with. As nothing was
    // sent, PASV stays unanswered and the walk hangs right at its start.
    server.onCommand = [](const QString& command) { return command == QLatin1String("PASV"); };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); }, 0);
    // Shortened only after the logon, so that a slow logon cannot run into it.
    session->SetTimeoutSeconds(1);
    session->SetLocalDirectoryPathName(TempDir(QStringLiteral("l")));
    session->SetServerDirectoryPathName(QStringLiteral("/t"));
    QElapsedTimer clock;
    clock.start();
    Run([&] { session->GetDir(); }, 0);
    // One time-out of a second and some margin. A walk that waited through a second time-out
    // before giving up would exceed this.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: The connection timed out. Ending session.")});
}

// Aborts the running operation once the client has sent its nth command,
// from the event loop, as a click would.
class AbortingStatus : public RecordingStatus {
public:
    using RecordingStatus::RecordingStatus;
    // Records the line first, so the command that triggers the abort is part of the record as
    // well.
    void Response_FTP(const QString& line) override
    {
        RecordingStatus::Response_FTP(line);
        // Replies begin with a digit and are passed over; other lines that are not empty count as
        // commands. The increment is last in the chain, so replies do not raise the count. As
        // `sent` is at least 1 once it is compared, an `abortAt` of 0 never matches, and a given
        // number matches once.
        if (line.isEmpty() || line.at(0).isDigit() || ++sent != abortAt)
            return;
        FTPSessionClass* session = Session;
        // The abort runs after the current report has returned, not in the middle of the session's
        // own step. With the session as the timer's context, Qt drops the call if the session is
        // destroyed first.
        QTimer::singleShot(0, session, [session] { session->AbortTransfer(); });
    }
    // Set back to zero before each walk. After a walk that was not aborted it holds the number of
    // commands that walk sent, which sets the length of the loop in AbortAtEveryStep.
    int sent = 0;
    int abortAt = 0; // 0: never
};

// An abort at any step of a walk on the logon ends it with "Transfer
// Aborted" and leaves the logon where the walk began: the server's current
// folder (a walk that began in /up is back in /up) and the local folder.
// What the server still owed the command the abort took over is absorbed,
// and the next walk on the same logon lands where it lands on a fresh one.
class AbortedWalkTest : public TreeTest {
protected:
    // First lets one walk run to its end to learn how many commands it sends and where it leaves
    // the server. Then, for each n below that number, it aborts a walk at its nth command, checks
    // that both folders are back where they were, and runs a whole walk on the same logon to
    // compare with the first. `put` chooses upload or download.
    void AbortAtEveryStep(bool put, bool tls)
    {
        auto server = StartServer({}, tls);
        ASSERT_TRUE(server);
        const QString root = server->Root();
        auto sink = std::make_unique<AbortingStatus>(session.get(), &calls);
        // The raw pointer is taken before the session receives the sink. It stays valid as long as
        // the session keeps this sink, and no other is set in this test.
        AbortingStatus* aborter = sink.get();
        session->SetStatusSink(std::move(sink));
        const QString from = TempDir(QStringLiteral("from"));
        QDir().mkpath(from + QStringLiteral("/d/d1"));
        QDir().mkpath(from + QStringLiteral("/e"));
        WriteFile(from + QStringLiteral("/a"), RandomBytes(100000));
        WriteFile(from + QStringLiteral("/d/x"), "dx");
        WriteFile(from + QStringLiteral("/d/d1/y"), "dy");
        WriteFile(from + QStringLiteral("/e/z"), "ez");
        const QString local = TempDir(QStringLiteral("into"));
        // Each walk from an empty /up, so that every one makes its folders.
        const auto enterUp = [&] {
            // Emptied on disk, not over FTP, so the preparation adds nothing but the CWD to the
            // conversation between client and server.
            QDir(root + QStringLiteral("/up")).removeRecursively();
            QDir().mkpath(root + QStringLiteral("/up"));
            session->SetServerDirectoryPathName(QStringLiteral("/up"));
            Run([&] { session->ChangeDir(); }, 0);
        };
        const auto pwd = [&] {
            Run([&] { session->GetWorkingDir(); }, 0);
            return Of('R').isEmpty() ? QString() : Of('R').last().section(QLatin1Char('"'), 1, 1);
        };
        // One walk from /up; true when it ended with `end`.
        const auto walk = [&](int abortAt, const QString& end) {
            calls.clear();
            // ChangeDir and the PWD query pass through the same sink and raise the count too, so
            // it has to be reset right before the walk.
            aborter->sent = 0;
            aborter->abortAt = abortAt;
            session->SetLocalDirectoryPathName(put ? from : local);
            // A download fetches this folder. An upload goes into the server's current folder,
            // which enterUp has made /up.
            session->SetServerDirectoryPathName(QStringLiteral("/t"));
            // A second end of an aborted walk would show in the pause after it.
            Run([&] { put ? session->PutDir() : session->GetDir(); }, abortAt > 0 ? 150 : 0);
            // Disarmed at once, so the PWD and CWD that follow cannot set off an abort of their
            // own.
            aborter->abortAt = 0;
            // Errors and successes are taken together, so the walk must have exactly one end, and
            // of the expected kind. The result is also returned, because the ASSERT macros cannot
            // be used in a function that returns a value.
            EXPECT_EQ(Of('E') + Of('S'), QStringList{end}) << Of('R').join(QLatin1Char('|')).toStdString();
            return Of('E') + Of('S') == QStringList{end};
        };
        const auto landed = [&] {
            return put ? TreeOf(root + QStringLiteral("/up")) == TreeOf(from)
                       : TreeOf(local + QStringLiteral("/t")) == TreeOf(root + QStringLiteral("/t"));
        };
        const QString done = QStringLiteral("Directory Transfer Complete.");

        // Where a walk on a fresh logon lands.
        LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
        enterUp();
        ASSERT_TRUE(walk(0, done));
        const int steps = aborter->sent;
        // If the sink counted nothing, the loop below would have no rounds and the test would pass
        // without checking an abort.
        ASSERT_GE(steps, 20);
        // Where a whole walk ends is measured, not written down, because it differs between the
        // two directions: an upload ends in the parent of the folder it filled.
        const QString fresh = pwd();
        ASSERT_TRUE(landed());

        for (int n = 1; n < steps; ++n) {
            SCOPED_TRACE(n);
            enterUp();
            ASSERT_TRUE(walk(n, QStringLiteral("Transfer Aborted")));
            // A reply left over from the aborted command would be taken for the answer to this
            // PWD, so the check covers the absorbed replies as well as the folder.
            ASSERT_EQ(pwd(), QStringLiteral("/up")) << Of('R').join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(session->GetLocalDirectoryPathName(), put ? from : local);
            enterUp();
            // The second walk shows that nothing of the aborted one is left, neither nodes nor
            // queued names nor replies, that would change its course.
            ASSERT_TRUE(walk(0, done));
            ASSERT_EQ(pwd(), fresh);
            ASSERT_TRUE(landed());
        }
    }
};

// Each combination is a test of its own, so each starts with a new fixture and session, and a
// failure names the direction and the protection it belongs to.
TEST_F(AbortedWalkTest, DownloadPlain) { AbortAtEveryStep(false, false); }
TEST_F(AbortedWalkTest, DownloadTls) { AbortAtEveryStep(false, true); }
TEST_F(AbortedWalkTest, UploadPlain) { AbortAtEveryStep(true, false); }
TEST_F(AbortedWalkTest, UploadTls) { AbortAtEveryStep(true, true); }

// Each RETR is held to its own count: a file the server answers without a
// 150 (its data, then 226) is not held to the count of the file before it.
TEST_F(TreeTest, EachFileIsHeldToItsOwnCount)
{
    ScriptedTree tree;
    // The walk fetches from the end of the listing, so the order is y2, x, y1. Thus y1, with its
    // single byte and no 150, comes directly after x and would fail if the 100 of x were still in
    // force.
    tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "y1") + UnixLine('-', "x") + UnixLine('-', "y2"));
    const QByteArray counted = RandomBytes(100);
    tree.files = {{QStringLiteral("/s/x"), counted}, {QStringLiteral("/s/y1"), "1"}, {QStringLiteral("/s/y2"), "1"}};
    tree.server.onCommand = [&tree, counted](const QString& command) {
        if (command == QLatin1String("RETR /s/x"))
            tree.Serve(counted, "150 Opening BINARY mode data connection for x (100 bytes).\r\n226 done\r\n");
        else if (command.startsWith(QLatin1String("RETR /s/y")))
            tree.Serve("1", "226 done\r\n");
        else
            return tree.Handle(command);
        // True means the command was answered here. Everything but the RETRs of these files goes
        // to the tree's usual handling, which also serves the listing.
        return true;
    };
    LogonScripted(tree);
    const QString local = TempDir(QStringLiteral("counts"));
    WalkInto(local);
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(ReadFile(local + QStringLiteral("/s/x")), counted);
    EXPECT_EQ(ReadFile(local + QStringLiteral("/s/y1")), QByteArray("1"));
    EXPECT_EQ(ReadFile(local + QStringLiteral("/s/y2")), QByteArray("1"));
}

// A file of a walk whose 150 echoes its name (named like a count) and gives
// no count of its own is held to the size its listing gave; only a file
// listed without a size (a link) is asked about with SIZE, whose answer is
// then the count.
TEST_F(TreeTest, TheListedSizeOrSizesAnswerIsTheCount)
{
    // The name looks like the byte count that some servers put in their 150 line. Read as a count,
    // it would make 5 bytes the size of a file of 1000.
    const QByteArray name = "z (5 bytes).bin";
    const QByteArray listed = "-rw-r--r--   1 u  g 1000 Jan 01 12:00 " + name + "\r\n";
    // The 9 in the size field is the length of the link's target text, "elsewhere", and says
    // nothing about the file behind it. That is why a link needs SIZE.
    const QByteArray link = "lrwxrwxrwx   1 u  g    9 Jan 01 12:00 " + name + " -> elsewhere\r\n";
    const struct {
        const char* label;
        QByteArray line;
        qsizetype served;
        QString error; // empty: the walk succeeds
    } cases[] = {
        {"listed", listed, 1000, QString()},
        {"listed, short", listed, 300, QStringLiteral("Error: the server sent 300 of 1000 bytes.")},
        {"link", link, 1000, QString()},
        {"link, short", link, 300, QStringLiteral("Error: the server sent 300 of 1000 bytes.")},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FreshSession();
        ScriptedTree tree;
        tree.listings.insert(QStringLiteral("/s"), c.line);
        // The answer is ready in every case, also for the plain files, so only the comparison of
        // the commands below shows that SIZE was not asked for them.
        tree.server.replies.insert(QStringLiteral("SIZE"), "213 1000\r\n");
        const QByteArray bytes = RandomBytes(c.served);
        tree.server.onCommand = [&tree, bytes, name](const QString& command) {
            if (!command.startsWith(QLatin1String("RETR")))
                return tree.Handle(command);
            tree.Serve(bytes, "150 Opening BINARY mode data connection for " + name + ".\r\n226 done\r\n");
            return true;
        };
        LogonScripted(tree);
        const QString local = TempDir(QStringLiteral("listed") + QString::number(++run));
        WalkInto(local);
        const bool isLink = c.line.startsWith('l');
        // The name goes out whole, with its blanks and brackets, and without the arrow and target
        // that the listing adds to a link.
        EXPECT_EQ(Only(tree.server.commands, QStringLiteral("SIZE")),
                  isLink ? QStringList{QStringLiteral("SIZE /s/") + QString::fromUtf8(name)} : QStringList());
        if (c.error.isEmpty()) {
            EXPECT_EQ(Of('E'), QStringList()) << Of('R').join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(ReadFile(local + QStringLiteral("/s/") + QString::fromUtf8(name)), bytes);
        } else {
            EXPECT_EQ(Of('E'), QStringList{c.error});
            // A file that came short must not stay under its final name, where it could be taken
            // for a complete one.
            EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/s/") + QString::fromUtf8(name)));
        }
    }
}

TEST_F(TreeTest, ScriptedListingsAndPaths)
{
    // The reply before the close: every file complete.
    {
        ScriptedTree tree;
        // Only "one" gets content of its own. For a listed path without an entry the tree serves
        // the text "contents of " and the path, as the check of "three" shows.
        tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "one") + UnixLine('-', "two") + UnixLine('d', "sub"));
        tree.listings.insert(QStringLiteral("/s/sub"), UnixLine('-', "three"));
        tree.files.insert(QStringLiteral("/s/one"), RandomBytes(200000));
        LogonScripted(tree);
        const QString local = TempDir(QStringLiteral("a"));
        WalkInto(local);
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_EQ(ReadFile(local + QStringLiteral("/s/one")), tree.files.value(QStringLiteral("/s/one")));
        EXPECT_EQ(ReadFile(local + QStringLiteral("/s/sub/three")), QByteArray("contents of /s/sub/three"));
    }
    // Listed names that would climb out or name a path.
    for (const char* bad : {"../evil", "a/b"}) {
        SCOPED_TRACE(bad);
        FreshSession();
        ScriptedTree tree;
        tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "fine") + UnixLine('-', bad) + UnixLine('d', bad));
        LogonScripted(tree);
        const QString root = TempDir(QStringLiteral("b"));
        // The walk goes into a folder one level below `root`, so a file that climbs out would land
        // where the checks can see it: "../evil" written from in/s appears in `in`, and anything
        // higher appears in `root`.
        const QString local = root + QStringLiteral("/in");
        QDir().mkpath(local);
        WalkInto(local);
        EXPECT_EQ(Of('E').size(), 1);
        // One bad name spoils the whole listing: even "fine", which comes before it, is not
        // fetched.
        EXPECT_FALSE(tree.server.commands.join(QLatin1Char('|')).contains(QStringLiteral("RETR")));
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("in")});
        // The folder s was made before its listing was read, and it stays empty.
        EXPECT_EQ(TreeOf(local).keys(), QStringList{QStringLiteral("s")});
    }
    // A PWD that answers another path: the server's word for where the
    // walk is counts, and the files are asked for there.
    {
        FreshSession();
        ScriptedTree tree;
        tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "one"));
        tree.pwdOverride = QStringLiteral("/x");
        LogonScripted(tree);
        // Counted before and after, because a path that differs from the one asked for must not
        // make the walk put a question to the user.
        const int boxes = testsupport::Prompts().Records().size();
        WalkInto(TempDir(QStringLiteral("c")));
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_TRUE(tree.server.commands.contains(QStringLiteral("RETR /x/one")));
        EXPECT_EQ(testsupport::Prompts().Records().size(), boxes);
    }
}

// However a walk ends early, the session's local folder is the one the walk
// started in again: the next single download lands there, not in the
// folder the walk had reached.
TEST_F(TreeTest, AnEarlyEndLeavesTheLocalFolderWhereTheWalkStarted)
{
    enum class End { Abort, Cancel, Refusal };
    for (const End end : {End::Abort, End::Cancel, End::Refusal}) {
        SCOPED_TRACE(static_cast<int>(end));
        FreshSession();
        ScriptedTree tree;
        tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "one") + UnixLine('d', "sub"));
        tree.listings.insert(QStringLiteral("/s/sub"), UnixLine('-', "slow"));
        // The key has no folder because a single download asks for the name just as it was queued:
        // RETR x.
        tree.files.insert(QStringLiteral("x"), "single");
        LogonScripted(tree);
        calls.clear();
        tree.server.onCommand = [&](const QString& command) {
            // The third file-level step of the walk, two folders deep, is the point where each
            // case ends. By then the session's local folder has moved to s/sub, which is what
            // makes its return worth checking.
            if (command == QLatin1String("RETR /s/sub/slow")) {
                // The transfer starts and stalls, or is refused.
                tree.server.Send(end == End::Refusal ? "550 no\r\n" : "150 here\r\n");
                return true;
            }
            // An aborted transfer gets two replies, 426 for the RETR that was cut and 226 for the
            // ABOR itself. Both have to be used up, or the single download further down would read
            // the second one as its own.
            if (command == QLatin1String("ABOR")) {
                tree.server.Send("426 cut\r\n226 aborted\r\n");
                return true;
            }
            return tree.Handle(command);
        };
        const QString local = TempDir(QStringLiteral("early%1").arg(static_cast<int>(end)));
        // Does not wait, since the walk is meant to stop halfway; the next line waits until the
        // server has seen the RETR.
        WalkInto(local, false);
        ASSERT_TRUE(testsupport::WaitFor([&] { return tree.server.commands.contains(QStringLiteral("RETR /s/sub/slow")); }));
        switch (end) {
        case End::Abort:
            Run([&] { session->AbortTransfer(); });
            EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Transfer Aborted")}) << Of('E').join(QLatin1Char('|')).toStdString();
            break;
        case End::Cancel:
            // A cancel ends the operation within the call, so there is nothing to wait for before
            // the folder is checked.
            session->CancelFTPSession(QStringLiteral("Error: canceled"));
            break;
        case End::Refusal:
            ASSERT_TRUE(WaitEnds(1));
            EXPECT_EQ(Of('E').size(), 1);
            break;
        }
        EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
        // A cancel closes the connections, so a further download needs the logon that an abort
        // keeps. Only that case goes on.
        if (end != End::Abort)
            continue;
        session->AddFileName(QStringLiteral("x"));
        Run([&] { session->GetSingleFile(); });
        // `calls` still holds the abort's report, so both ends appear, in order.
        EXPECT_EQ(Of('S'), (QStringList{QStringLiteral("Transfer Aborted"), QStringLiteral("File Transfer Complete.")}));
        EXPECT_EQ(ReadFile(local + QStringLiteral("/x")), QByteArray("single"));
        EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/s/sub/x")));
    }
}

// A listed name is the text after the one blank that ends the time or year
// field: vsftpd lists " a.txt" with two blanks there. Both files of a
// folder holding "a.txt" and " a.txt" arrive, each under its own name.
TEST_F(TreeTest, NamesKeepTheirLeadingAndTrailingBlanks)
{
    ScriptedTree tree;
    // The third line has a year where the others have a time, and its name ends with a blank. The
    // listing therefore may not be trimmed on the right, except for the line end.
    tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "a.txt") + UnixLine('-', " a.txt") +
                                                   "-rw-r--r--   1 u  g    3 Jan 01  2020 b.txt \r\n");
    tree.files.insert(QStringLiteral("/s/a.txt"), "one");
    tree.files.insert(QStringLiteral("/s/ a.txt"), "two");
    tree.files.insert(QStringLiteral("/s/b.txt "), "six");
    LogonScripted(tree);
    const QString local = TempDir(QStringLiteral("blanks"));
    WalkInto(local);
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_TRUE(Of('S').contains(QStringLiteral("Directory Transfer Complete.")));
    EXPECT_EQ(Only(tree.server.commands, QStringLiteral("RETR")),
              (QStringList{"RETR /s/b.txt ", "RETR /s/ a.txt", "RETR /s/a.txt"}));
    EXPECT_EQ(TreeOf(local + QStringLiteral("/s")),
              (QMap<QString, QByteArray>{{"a.txt", "one"}, {" a.txt", "two"}, {"b.txt ", "six"}}));

    // The same folder on a real server.
    testsupport::PyFtpOptions options;
    options.root = TempDir(QStringLiteral("blankroot"));
    QDir().mkpath(options.root + QStringLiteral("/s"));
    WriteFile(options.root + QStringLiteral("/s/a.txt"), "one");
    WriteFile(options.root + QStringLiteral("/s/ a.txt"), "two");
    WriteFile(options.root + QStringLiteral("/s/b.txt "), "six");
    auto server = StartPyFtp(options);
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    const QString fromReal = TempDir(QStringLiteral("blanksreal"));
    // The server folder /s is still set from WalkInto, so only the local one changes. The same
    // session now logs on to the other server.
    session->SetLocalDirectoryPathName(fromReal);
    calls.clear();
    Run([&] { session->GetDir(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(TreeOf(fromReal + QStringLiteral("/s")), TreeOf(options.root + QStringLiteral("/s")));
}

// A local folder where a file of the tree goes, and a name longer than the
// local folder takes: each is named when the walk reaches it, before it is
// fetched; every other file goes into place and the walk's end names both.
TEST_F(TreeTest, TargetsThatCannotBeReplacedAreNamedAndTheRestArrive)
{
    ScriptedTree tree;
    QByteArray listing;
    for (int i = 0; i < 20; ++i)
        listing += UnixLine('-', QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData());
    // One byte more than the 255 that the usual Linux file systems take for a name.
    const QByteArray tooLong(256, 'n');
    listing += UnixLine('-', tooLong.constData());
    tree.listings.insert(QStringLiteral("/s"), listing);
    LogonScripted(tree);
    const QString local = TempDir(QStringLiteral("blocked"));
    // A folder in the place of a file cannot be replaced by it, and the walk must neither remove
    // it nor stop there.
    QDir().mkpath(local + QStringLiteral("/s/f10"));
    WalkInto(local);
    // The names come in the order the walk met them. It starts at the end of the listing, so the
    // overlong name is first and f10 follows.
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error writing local file: ") + QString::fromLatin1(tooLong) + QStringLiteral(", f10")});
    EXPECT_TRUE(Of('T').contains(QStringLiteral("Cannot replace the local file f10: skipped.")))
        << Of('T').join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(tree.server.commands.contains(QStringLiteral("RETR /s/f10")));
    // TreeOf gives "<dir>" as the value of a folder, so this entry shows that f10 is still the
    // folder made above. The loop adds the nineteen files around it.
    QMap<QString, QByteArray> expected{{QStringLiteral("f10"), "<dir>"}};
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        if (i != 10)
            expected.insert(name, "contents of /s/" + name.toLatin1());
    }
    EXPECT_EQ(TreeOf(local + QStringLiteral("/s")), expected);
}

// Fetched files get the modes a single download gives: a new file the
// usual mode for the umask, a replaced file its own earlier mode.
TEST_F(TreeTest, FetchedFilesGetTheModesOfASingleDownload)
{
    // Fixes the outcome on every machine: a new file asked for with 0666 becomes 0644 under 022.
    // The umask belongs to the whole process, so the earlier one is put back before the checks.
    const mode_t umaskBefore = ::umask(022);
    ScriptedTree tree;
    tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "new") + UnixLine('-', "private") + UnixLine('-', "tool"));
    LogonScripted(tree);
    const QString local = TempDir(QStringLiteral("modes"));
    QDir().mkpath(local + QStringLiteral("/s"));
    // Both files exist before the walk and get modes that differ from 0644 in opposite ways: 0600
    // is narrower, while 0750 adds execute bits. A file replaced by a new one without copying the
    // mode would end up with 0644.
    WriteFile(local + QStringLiteral("/s/private"), "old");
    WriteFile(local + QStringLiteral("/s/tool"), "old");
    ::chmod(QFile::encodeName(local + QStringLiteral("/s/private")).constData(), 0600);
    ::chmod(QFile::encodeName(local + QStringLiteral("/s/tool")).constData(), 0750);
    WalkInto(local);
    // The same server then sends one file by itself, as the measure for the new file of the walk.
    const QString single = TempDir(QStringLiteral("modes-single"));
    session->SetLocalDirectoryPathName(single);
    session->AddFileName(QStringLiteral("new"));
    Run([&] { session->GetSingleFile(); });
    ::umask(umaskBefore);
    EXPECT_EQ(Of('E'), QStringList());
    const auto mode = [](const QString& path) {
        struct stat st {};
        // The mask drops the file type and keeps the permission bits. A file that is missing gives
        // 01000, which equals none of the expected modes, so the check fails instead of comparing
        // an unset value.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 01000;
    };
    EXPECT_EQ(mode(single + QStringLiteral("/new")), 0644u);
    EXPECT_EQ(mode(local + QStringLiteral("/s/new")), 0644u);
    EXPECT_EQ(mode(local + QStringLiteral("/s/private")), 0600u);
    EXPECT_EQ(mode(local + QStringLiteral("/s/tool")), 0750u);
    // The mode alone would also be right if the old file had been left untouched; the content
    // shows that it was replaced.
    EXPECT_EQ(ReadFile(local + QStringLiteral("/s/tool")), QByteArray("contents of /s/tool"));
}

// Names of 245 and 255 bytes, as long as the file system takes, arrive in
// a walk as they do alone.
TEST_F(TreeTest, TheLongestNamesArrive)
{
    // A name of 255 bytes leaves no room for even one more character, and one of 245 leaves ten.
    // Any longer name derived from them for use during the transfer would not fit the file system.
    const QByteArray name245(245, 'a');
    const QByteArray name255(255, 'b');
    ScriptedTree tree;
    tree.listings.insert(QStringLiteral("/s"), UnixLine('-', name245.constData()) + UnixLine('-', name255.constData()));
    LogonScripted(tree);
    const QString local = TempDir(QStringLiteral("longnames"));
    WalkInto(local);
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(TreeOf(local + QStringLiteral("/s")),
              (QMap<QString, QByteArray>{{QString::fromUtf8(name245), "contents of /s/" + name245},
                                         {QString::fromUtf8(name255), "contents of /s/" + name255}}));
}

// --- Tree delete ----------------------------------------------------------------------

TEST_F(TreeTest, DeleteDirOnTheLoggedOnSession)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
    session->SetServerDirectoryPathName(QStringLiteral("/old"));
    // DeleteDir deletes only the folder the server is in, so the session has to go there first.
    Run([&] { session->ChangeDir(); });
    calls.clear();
    qsizetype mark = server->Commands().size();
    Run([&] { session->DeleteDir(); });
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("The directory has been deleted.")});
    // The files go by their full path, then the walk enters sub. A folder is left with CDUP before
    // its RMD, so it is empty and no longer the current folder when it is removed. There is no CWD
    // for /old, because the server is already there.
    EXPECT_EQ(Since(*server, mark),
              (QStringList{"PASV", "PWD", "LIST -a", "DELE /old/a.txt", "PASV", "CWD /old/sub", "PWD", "LIST -a",
                           "DELE /old/sub/b.txt", "CDUP", "RMD /old/sub", "PWD", "CDUP", "RMD /old"}));
    EXPECT_FALSE(QFileInfo::exists(server->Root() + QStringLiteral("/old")));
    EXPECT_EQ(Pwd(*server), QStringLiteral("/"));

    session->SetServerDirectoryPathName(QStringLiteral("/e"));
    Run([&] { session->ChangeDir(); });
    mark = server->Commands().size();
    Run([&] { session->DeleteDir(); });
    // Folders without files take the same course: down to /e/a/b first, then each one removed from
    // its parent on the way up.
    EXPECT_EQ(Since(*server, mark),
              (QStringList{"PASV", "PWD", "LIST -a", "PASV", "CWD /e/a", "PWD", "LIST -a", "PASV", "CWD /e/a/b", "PWD",
                           "LIST -a", "CDUP", "RMD /e/a/b", "PWD", "CDUP", "RMD /e/a", "PWD", "CDUP", "RMD /e"}));
    EXPECT_FALSE(QFileInfo::exists(server->Root() + QStringLiteral("/e")));

    // A relative name is read from the server's current folder: "old"
    // from inside /old names /old/old, which is not the folder the delete
    // would take, so it is refused before anything is listed or deleted.
    QDir().mkpath(server->Root() + QStringLiteral("/old"));
    WriteFile(server->Root() + QStringLiteral("/old/a.txt"), "a");
    // Sent from the root, CWD old does lead to /old, so the change of folder succeeds and only the
    // delete has to notice the difference.
    session->SetServerDirectoryPathName(QStringLiteral("old"));
    Run([&] { session->ChangeDir(); });
    calls.clear();
    mark = server->Commands().size();
    Run([&] { session->DeleteDir(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral(
                           "Error: the folder to delete, \"old\", is not the server's current folder (/old); nothing was deleted.")});
    // The PWD answer is compared with the given name before any LIST, so the delete stops while
    // nothing has been touched.
    EXPECT_EQ(Since(*server, mark), (QStringList{"PASV", "PWD"}));
    EXPECT_TRUE(QFileInfo::exists(server->Root() + QStringLiteral("/old/a.txt")));
}

TEST_F(TreeTest, StartDeleteDirInASessionOfItsOwn)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    Full(server->Port());
    // Three spellings of one folder. The tree is built again in each round, because the round
    // before has deleted it.
    for (const char* folder : {"/old", "old", "/old/"}) {
        SCOPED_TRACE(folder);
        calls.clear();
        QDir().mkpath(server->Root() + QStringLiteral("/old/sub"));
        WriteFile(server->Root() + QStringLiteral("/old/a.txt"), "a");
        WriteFile(server->Root() + QStringLiteral("/old/sub/b.txt"), "b");
        session->SetServerDirectoryPathName(QString::fromLatin1(folder));
        const qsizetype mark = server->Commands().size();
        Run([&] { session->StartDeleteDir(); });
        EXPECT_EQ(Of('S'), QStringList{QStringLiteral("The directory has been deleted.")});
        const QStringList sent = Since(*server, mark);
        // CWD carries the folder as the caller wrote it, while the RMD below names /old in every
        // round.
        EXPECT_EQ(sent.mid(0, 7), (QStringList{"USER u", "PASS p", "TYPE A", "PASV", "CWD " + QString::fromLatin1(folder),
                                                "PWD", "LIST -a"}));
        EXPECT_EQ(sent.mid(sent.size() - 2), (QStringList{"RMD /old", "QUIT"}));
        EXPECT_FALSE(QFileInfo::exists(server->Root() + QStringLiteral("/old")));
        EXPECT_FALSE(session->HasSockets());
    }
    // A refused DELE: one error, the other files stay.
    calls.clear();
    session->SetServerDirectoryPathName(QStringLiteral("/ro"));
    Run([&] { session->StartDeleteDir(); });
    // The server turns down the DELE of keep.txt, and the delete stops there without trying to
    // remove the folder that still holds it.
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: 550 ")));
    EXPECT_TRUE(QFileInfo::exists(server->Root() + QStringLiteral("/ro/keep.txt")));
}

TEST_F(TreeTest, DeleteTakesLinksByNameRefusesClimbsAndDeletesCaseTwins)
{
    {
        ScriptedTree tree;
        tree.listings.insert(QStringLiteral("/k"),
                             "lrwxrwxrwx   1 u  g   10 Jan 01 12:00 link -> /elsewhere\r\n" + UnixLine('-', "File.txt") +
                                 UnixLine('-', "file.txt"));
        LogonScripted(tree);
        // Puts the scripted server into the folder directly, in place of a ChangeDir, so that its
        // PWD answer agrees with the folder to delete.
        tree.cwd = QStringLiteral("/k");
        session->SetServerDirectoryPathName(QStringLiteral("/k"));
        Run([&] { session->DeleteDir(); });
        EXPECT_EQ(Of('E'), QStringList());
        const QStringList sent = tree.server.commands;
        // From the end of the listing again. The two names that differ only in case are separate
        // files, and each gets its own DELE.
        EXPECT_EQ(Only(sent, QStringLiteral("DELE")), (QStringList{"DELE /k/file.txt", "DELE /k/File.txt", "DELE /k/link"}));
        // The target of the link must not appear in any command: only the link itself goes, by its
        // own name.
        EXPECT_FALSE(sent.join(QLatin1Char('|')).contains(QStringLiteral("elsewhere")));
        EXPECT_FALSE(sent.contains(QStringLiteral("CWD /k/link")));
    }
    FreshSession();
    ScriptedTree tree;
    tree.listings.insert(QStringLiteral("/k"), UnixLine('-', "fine") + UnixLine('-', "../x"));
    LogonScripted(tree);
    tree.cwd = QStringLiteral("/k");
    session->SetServerDirectoryPathName(QStringLiteral("/k"));
    Run([&] { session->DeleteDir(); });
    EXPECT_EQ(Of('E').size(), 1);
    // "fine" could have been deleted, but a listing with a name that climbs out is refused as a
    // whole before the first DELE.
    EXPECT_EQ(Only(tree.server.commands, QStringLiteral("DELE")), QStringList());
}

// --- Tree upload ---------------------------------------------------------------------

class TreeUploadTest : public TreeTest {
protected:
    // A local tree with nested and empty folders, a 1 MiB file, an empty
    // file, a folder named "UP", a file "*star", a blank in a name and a
    // link to an ancestor.
    QString MakeLocalTree()
    {
        const QString top = TempDir(QStringLiteral("top"));
        for (const char* folder : {"/n1/n2", "/empty", "/UP"})
            QDir().mkpath(top + QLatin1String(folder));
        WriteFile(top + QStringLiteral("/big.bin"), RandomBytes(1024 * 1024));
        WriteFile(top + QStringLiteral("/zero"), QByteArray());
        WriteFile(top + QStringLiteral("/*star"), "star");
        WriteFile(top + QStringLiteral("/with blank.txt"), "blank");
        WriteFile(top + QStringLiteral("/n1/n2/deep"), RandomBytes(5000));
        WriteFile(top + QStringLiteral("/UP/inside"), "up");
        // The link leads back to the top of the tree, so an upload that went into linked folders
        // would never come to an end.
        QFile::link(top, top + QStringLiteral("/n1/loop"));
        return top;
    }
};

TEST_F(TreeUploadTest, PutDirSendsTheTreeIntoTheCurrentDirectory)
{
    auto server = StartServer();
    ASSERT_TRUE(server);
    const QString top = MakeLocalTree();
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        // Both rounds upload the same tree, so the landing folder is made anew; otherwise files of
        // the first round could stand in for ones the second did not send.
        QDir(server->Root() + QStringLiteral("/up")).removeRecursively();
        QDir().mkpath(server->Root() + QStringLiteral("/up/in"));
        LogonTo(server->Port(), QStringLiteral("u"), QStringLiteral("p"));
        session->PassiveMode = passive;
        session->SetServerDirectoryPathName(QStringLiteral("/up/in"));
        Run([&] { session->ChangeDir(); });
        session->SetLocalDirectoryPathName(top);
        calls.clear();
        const qsizetype mark = server->Commands().size();
        Run([&] { session->PutDir(); });
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Directory Transfer Complete.")});
        // The content of `top` is compared with /up/in itself: PutDir makes no folder named after
        // the local one.
        EXPECT_EQ(TreeOf(server->Root() + QStringLiteral("/up/in")), TreeOf(top));
        const QStringList sent = Since(*server, mark);
        EXPECT_EQ(sent.count(QStringLiteral("CDUP")), 5); // n2, n1, UP, empty, and the top
        // The upload leaves its top folder like any other, so the server ends in the parent of
        // /up/in.
        EXPECT_EQ(Pwd(*server), QStringLiteral("/up"));
    }
}

TEST_F(TreeUploadTest, StartPutDirMakesTheServerDirectory)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        calls.clear();
        auto server = StartServer({}, tls);
        ASSERT_TRUE(server);
        const QString top = MakeLocalTree();
        Full(server->Port());
        session->SetLocalDirectoryPathName(top);
        session->SetServerDirectoryPathName(QStringLiteral("/target"));
        Run([&] { session->StartPutDir(); });
        EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Directory Transfer Complete.")})
            << Of('E').join(QLatin1Char('|')).toStdString() << Of('R').join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(TreeOf(server->Root() + QStringLiteral("/target")), TreeOf(top));
        QStringList expected{"USER u", "PASS p", "CWD /target", "MKD /target", "CWD /target", "TYPE I"};
        if (tls)
            expected = QStringList{"AUTH TLS", "PBSZ 0", "PROT P"} + expected;
        EXPECT_EQ(server->Commands().mid(0, expected.size()), expected);
        EXPECT_EQ(testsupport::LastOf(server->Commands()), QStringLiteral("QUIT"));
        EXPECT_FALSE(session->HasSockets());
        if (tls)
            break;
        // Again: the directory is there, no MKD.
        const qsizetype mark = server->Commands().size();
        Run([&] { session->StartPutDir(); });
        // Now the first CWD succeeds, so there is nothing to make.
        EXPECT_FALSE(Since(*server, mark).contains(QStringLiteral("MKD /target")));
        // A missing parent: one error.
        calls.clear();
        session->SetServerDirectoryPathName(QStringLiteral("/no/such"));
        // Only the last folder of the path is made on demand. With /no missing the MKD fails too,
        // and the upload ends there.
        Run([&] { session->StartPutDir(); });
        EXPECT_EQ(Of('E').size(), 1);
        // A missing local folder: nothing sent after the greeting.
        calls.clear();
        session->SetLocalDirectoryPathName(top + QStringLiteral("/absent"));
        // The local folder is checked before anything is sent, so the server's command count must
        // not move, not even by a USER.
        const qsizetype before = server->Commands().size();
        Run([&] { session->StartPutDir(); });
        EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Cannot find this path: ") + top + QStringLiteral("/absent")});
        EXPECT_EQ(server->Commands().size(), before);
    }
}

TEST_F(TreeUploadTest, LineBreakInALocalNameAndCdupAnswered200)
{
    ScriptedTree tree;
    // Servers may answer CDUP with 200 as well as 250, and the walk has to accept both.
    tree.cdupReply = "200 ok\r\n";
    tree.server.replies = {{"CWD", "250 ok\r\n"}, {"STOR", "150 go\r\n"}};
    const QString top = TempDir(QStringLiteral("t"));
    QDir().mkpath(top + QStringLiteral("/sub"));
    WriteFile(top + QStringLiteral("/sub/f"), "f");
    LogonScripted(tree);
    tree.server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("STOR"))) {
            tree.server.Send("150 go\r\n");
            // Sent later from the event loop, so the 150 and the 226 reach the client as separate
            // events. The server is the timer's context, so the call is dropped if the server is
            // gone by then.
            QTimer::singleShot(100, &tree.server, [&] { tree.server.Send("226 done\r\n"); });
            return true;
        }
        if (command.startsWith(QLatin1String("CWD"))) {
            tree.server.Send("250 ok\r\n");
            return true;
        }
        return tree.Handle(command);
    };
    session->SetLocalDirectoryPathName(top);
    Run([&] { session->PutDir(); });
    EXPECT_EQ(Of('E'), QStringList());
    // One for leaving sub and one for leaving the top folder.
    EXPECT_EQ(tree.server.commands.count(QStringLiteral("CDUP")), 2);

    calls.clear();
    // Commands end at a line break, so this name sent as it stands would split one STOR into two
    // lines, the second read as a command of its own. It has to be refused before it reaches the
    // connection.
    WriteFile(top + QStringLiteral("/bad\nname"), "x");
    Run([&] { session->PutDir(); });
    EXPECT_EQ(Of('E').size(), 1);
    EXPECT_FALSE(tree.server.received.contains("STOR bad"));
}

} // namespace
