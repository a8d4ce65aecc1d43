// However a server answers ABOR (the interrupted transfer's reply before
// or after ABOR's own, one reply more or fewer than the textbook pair, or
// nothing), the abort ends once, the logon stays where the walk began and
// the next operation runs whole; a server that answers nothing costs the
// logon within the wind-up's bound, never a second time-out.

#include "FtpTestKit.h"
#include "support/ScriptedFileServer.h"
#include "support/Recorded.h"

using namespace ftptest;

namespace {

const QString kAborted = QStringLiteral("Transfer Aborted");
const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");
const QString kDeep = QStringLiteral("RETR /home/t/sub/deep");

// A served tree /home/t (a, sub/deep) fetched by walks on one logon that
// begin in /home. While `stall` holds, the deep file's RETR sends a first piece
// and then nothing; ABOR gets `aborReplies`, and the way back after it
// is answered 200, as some servers answer CWD.
class AbortRepliesTest : public FtpTest {
protected:
    void SetUp() override
    {
        FtpTest::SetUp();
        tree.listings["/home"] = QByteArray();
        tree.listings["/home/t"] = Listed("a") + Listed("sub", 'd');
        tree.listings["/home/t/sub"] = Listed("deep");
        tree.server.onCommand = [this](const QString& command) { return Answer(command); };
        local = TempDir(QStringLiteral("abortlocal"));
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
        session->CommandPort = tree.server.Port();
        session->SetServerDirectoryPathName(QStringLiteral("t"));
    }
    bool Answer(const QString& command)
    {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        if (verb == QLatin1String("ABOR")) {
            aborted = true;
            sinceAbor.start();
            tree.server.Send(aborReplies);
            return true;
        }
        if (verb == QLatin1String("NOOP") && !answerNoop)
            return true;
        if (command == kDeep && stall) {
            tree.server.Send("150 stalls\r\n");
            QTimer::singleShot(20, &tree.server, [this] {
                if (tree.data)
                    tree.data->write(QByteArray(100, 'd'));
            });
            return true;
        }
        if (aborted && verb == QLatin1String("CWD")) {
            const QString target = FTPSessionClass::NormalisedPath(command.mid(4));
            if (!tree.listings.contains(target)) {
                tree.server.Send("550 no\r\n");
                return true;
            }
            tree.cwd = target;
            tree.server.Send("200 directory changed\r\n");
            return true;
        }
        return tree.Handle(command);
    }
    // A case begins with nothing of the last one left but the logon,
    // which is made (in /home) only for the first.
    void Begin()
    {
        aborted = false;
        stall = true;
        answerNoop = true;
        QDir(local).removeRecursively();
        QDir().mkpath(local);
        session->SetLocalDirectoryPathName(local);
        if (!loggedOn) {
            tree.cwd = QStringLiteral("/home");
            Run([&] { session->Logon(); }, 0);
            ASSERT_EQ(Of('E'), QStringList());
            loggedOn = true;
        }
        calls.clear();
    }
    // The walk, aborted as soon as the deep file's RETR has gone out.
    void AbortDeepInTheWalk()
    {
        WhenReady(session.get(), [this] { return tree.server.commands.contains(kDeep); },
                  [this] { session->AbortTransfer(); });
        Run([&] { session->GetDir(); });
    }
    // The same walk, let through, lands whole.
    void WalkAgainWhole()
    {
        aborted = false;
        stall = false;
        calls.clear();
        Run([&] { session->GetDir(); }, 0);
        EXPECT_EQ(Of('E') + Of('S'), QStringList{QStringLiteral("Directory Transfer Complete.")});
        EXPECT_EQ(TreeOf(local + QStringLiteral("/t")).keys(),
                  (QStringList{QStringLiteral("a"), QStringLiteral("sub"), QStringLiteral("sub/deep")}));
    }
    QStringList Ended() const { return Of('E') + Of('S'); }

    testsupport::ScriptedFileServer tree;
    QString local;
    QByteArray aborReplies;
    bool aborted = false;
    bool stall = true;
    bool answerNoop = true;
    bool loggedOn = false;
    QElapsedTimer sinceAbor;
};

TEST_F(AbortRepliesTest, EveryOrderAndNumberOfRepliesSettlesTheAbort)
{
    session->SetTimeoutSeconds(60);
    const struct {
        const char* name;
        QByteArray replies;
        bool transferring;
    } cases[] = {
        {"426,226", "426 cut\r\n226 Abort successful\r\n", true},
        {"226,426", "226 Abort successful\r\n426 cut\r\n", true},
        {"225", "225 aborted\r\n", true},
        {"225,426", "225 aborted\r\n426 cut\r\n", true},
        {"426,451,226", "426 cut\r\n451 local error\r\n226 Abort successful\r\n", true},
        {"426,426,226", "426 cut\r\n426 cut again\r\n226 Abort successful\r\n", true},
        {"226,226", "226 done\r\n226 Abort successful\r\n", true},
        {"426,226 with nothing transferring", "426 nothing to cut\r\n226 Abort successful\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Begin();
        aborReplies = c.replies;
        if (c.transferring)
            AbortDeepInTheWalk();
        else
            Run([&] { session->AbortTransfer(); });
        EXPECT_EQ(Ended(), QStringList{kAborted}) << Of('R').join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Of('T').filter(QStringLiteral("Stray")).isEmpty()) << Of('T').join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(tree.cwd, QStringLiteral("/home"));
        EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
        WalkAgainWhole();
        EXPECT_EQ(tree.cwd, QStringLiteral("/home"));
    }
}

// ABOR answered by nothing at all: the time-out's message once the
// wind-up's bound is over, the logon gone, the local folder back.
TEST_F(AbortRepliesTest, AnAbortNeverAnsweredEndsWithinTheBound)
{
    session->SetTimeoutSeconds(60);
    Begin();
    aborReplies.clear();
    AbortDeepInTheWalk();
    EXPECT_EQ(Ended(), QStringList{kTimedOut});
    EXPECT_LE(sinceAbor.elapsed(), FTPSessionClass::kWindUpBoundMs + 3000);
    EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
    calls.clear();
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(Ended(), QStringList{QStringLiteral("Connection Lost.")});
}

// A time-out whose ABOR is answered only in part (the cut transfer's 426
// late, then nothing, as a server that was stalled and resumes): the
// report comes at the time-out plus at most the wind-up's bound, however
// late the part came; the logon goes.
TEST_F(AbortRepliesTest, ATimeOutAnsweredInPartEndsWithinItsBound)
{
    constexpr int kTimeoutS = 6;
    constexpr int kLateMs = 4000; // within the bound: it extends nothing
    static_assert(kLateMs < FTPSessionClass::kWindUpBoundMs);
    session->SetTimeoutSeconds(kTimeoutS);
    Begin();
    answerNoop = false;
    aborReplies.clear();
    tree.server.onCommand = [this, inner = tree.server.onCommand](const QString& command) {
        if (command == QLatin1String("ABOR"))
            tree.server.SendLater("426 Failure writing network stream.\r\n", kLateMs);
        return inner(command);
    };
    QElapsedTimer sinceRetr;
    WhenReady(session.get(), [this] { return tree.server.commands.contains(kDeep); }, [&] { sinceRetr.start(); });
    Run([&] { session->GetDir(); });
    EXPECT_EQ(Ended(), QStringList{kTimedOut});
    ASSERT_TRUE(aborted);
    EXPECT_GE(sinceRetr.elapsed(), kTimeoutS * 1000 - 50);
    EXPECT_LE(sinceAbor.elapsed(), FTPSessionClass::kWindUpBoundMs + 2500);
    EXPECT_LE(sinceRetr.elapsed(), kTimeoutS * 1000 + FTPSessionClass::kWindUpBoundMs + 2500);
    EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
}

// The server closes the control connection while the walk is deep in the
// tree: the session's local folder is the one the walk began in, after
// that end and after the next operation's.
TEST_F(AbortRepliesTest, AControlConnectionLostMidWalkLeavesTheLocalFolder)
{
    session->SetTimeoutSeconds(60);
    Begin();
    WhenReady(session.get(), [this] { return tree.server.commands.contains(kDeep); },
              [this] { tree.server.CloseControl(); });
    Run([&] { session->GetDir(); });
    ASSERT_EQ(Ended().size(), 1);
    EXPECT_TRUE(Ended().first().endsWith(QLatin1String("on the control connection."))) << Ended().first().toStdString();
    EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
    Run([&] { session->GetDir(); });
    EXPECT_EQ(testsupport::LastOf(Ended()), QStringLiteral("Connection Lost."));
    EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
}

// A delete walk aborted while its last RMD (of the folder it was asked to
// delete) is unanswered: the folder is gone, so the way back cannot lead
// into it. The report says so and names the parent, where the logon is.
TEST_F(AbortRepliesTest, ADeleteAbortedAfterItsLastRmdSaysTheFolderIsGone)
{
    session->SetTimeoutSeconds(60);
    Begin();
    session->SetServerDirectoryPathName(QStringLiteral("/home/t"));
    Run([&] { session->ChangeDir(); });
    calls.clear();
    tree.server.onCommand = [this, inner = tree.server.onCommand](const QString& command) {
        if (command != QLatin1String("RMD /home/t"))
            return inner(command);
        tree.listings.remove(QStringLiteral("/home/t"));
        aborReplies = "250 removed\r\n225 aborted\r\n"; // the RMD is answered once ABOR comes
        QTimer::singleShot(0, session.get(), [this] { session->AbortTransfer(); });
        return true;
    };
    Run([&] { session->DeleteDir(); });
    EXPECT_EQ(Ended(), QStringList{kAborted + QStringLiteral("\nThe folder /home/t has been deleted; the logon is in "
                                                             "its parent folder, /home.")})
        << Of('R').join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tree.cwd, QStringLiteral("/home"));
    calls.clear();
    Run([&] { session->GetWorkingDir(); });
    EXPECT_EQ(Ended(), QStringList{QStringLiteral("The working directory has been transferred.")});
}

} // namespace
