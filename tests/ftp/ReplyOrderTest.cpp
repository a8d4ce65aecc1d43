// Replies and data that arrive when the operation they belong to is over:
// a late end of a transfer that timed out, a stray 226 before a transfer's
// own 150, data failing mid-transfer, a multi-line reply never finished.
// None of them may drive the next operation.

#include "FtpTestKit.h"

using namespace ftptest;
using testsupport::ScriptedFtpServer;

namespace {

const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");
const QString kLost = QStringLiteral("Connection Lost.");

class ReplyOrderTest : public ScriptedSessionTest {
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        Run([&] { session->Logon(); }, 0);
        ASSERT_EQ(Of('E'), QStringList());
    }
    // RETR is answered `before`, then 150, a 100-byte fragment on a data
    // connection that closes early, and 426: a cut transfer.
    void CutDownloadAfter(const QByteArray& before)
    {
        server.onCommand = [this, before](const QString& command) {
            if (!command.startsWith(QLatin1String("RETR")))
                return false;
            server.Send(before + "150 here\r\n");
            QTimer::singleShot(50, &server, [this] {
                if (data) {
                    data->write(QByteArray(100, 'f'));
                    data->disconnectFromHost();
                }
                server.SendLater("426 cut\r\n", 100);
            });
            return true;
        };
    }
    void Download()
    {
        session->AddFileName(QStringLiteral("keep.bin"));
        Run([&] { session->GetSingleFile(); });
    }
    QString LastEnd() const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == 'E' || it->kind == 'S')
                return it->text;
        return QString();
    }

};

// The listing times out and the server answers neither the ABOR nor the
// NOOP behind it; its 226 comes while the next download runs. The
// download must not take it for its own end and save the fragment of a
// cut transfer over the good file: the timed-out logon is dropped.
TEST_F(ReplyOrderTest, LateEndOfATimedOutListingNeverEndsTheNextDownload)
{
    session->SetTimeoutSeconds(1);
    server.onCommand = [this](const QString& command) {
        if (command.startsWith(QLatin1String("LIST")))
            server.Send("150 listing\r\n"); // and nothing more for now
        return command.startsWith(QLatin1String("LIST")) || command == QLatin1String("ABOR") ||
               command == QLatin1String("NOOP");
    };
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(LastEnd(), kTimedOut);
    CutDownloadAfter("226 listing done\r\n");
    Download();
    EXPECT_EQ(LastEnd(), kLost);
    EXPECT_EQ(ReadFile(local + QStringLiteral("/keep.bin")), QByteArray("the good local file"));
    EXPECT_FALSE(server.commands.contains(QStringLiteral("RETR keep.bin")));
}

// A 226 is RETR's final reply even before a 150: the 150 after it answers
// nothing, so the download ends without a success and the logon goes.
TEST_F(ReplyOrderTest, CompletionBeforeThePreliminaryAnswersTheTransfer)
{
    CutDownloadAfter("226 Transfer complete.\r\n");
    Download();
    EXPECT_EQ(LastEnd(), QStringLiteral("Error: the server sent a reply no command asked for: 150 here"));
    EXPECT_EQ(ReadFile(local + QStringLiteral("/keep.bin")), QByteArray("the good local file"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(LastEnd(), kLost);
    EXPECT_TRUE(server.commands.filter(QStringLiteral("CWD")).isEmpty());
}

// A failure on the data side while the server still owes the transfer's
// reply: that reply is taken in behind an ABOR before the failure is
// reported, so it never answers the next command and the logon stays. A
// server that does not answer the ABOR loses the logon.
TEST_F(ReplyOrderTest, DataFailureMidTransferKeepsTheLogon)
{
    for (const bool answersAbor : {true, false}) {
        SCOPED_TRACE(answersAbor);
        calls.clear();
        session->SetTimeoutSeconds(1);
        session->Data()->ListingLimit = 1000;
        server.onCommand = [this, answersAbor](const QString& command) {
            if (command == QLatin1String("ABOR")) {
                // In order: the listing's end, then ABOR's own reply.
                if (answersAbor)
                    server.Send("426 listing cut\r\n226 aborted\r\n");
                return true;
            }
            if (!command.startsWith(QLatin1String("LIST")))
                return false;
            server.Send("150 listing\r\n");
            QTimer::singleShot(50, &server, [this] {
                if (data)
                    data->write(QByteArray(5000, 'x'));
            });
            return true;
        };
        Run([&] { session->GetDirList(); }, 400);
        EXPECT_TRUE(LastEnd().startsWith(QStringLiteral("Error while receiving the directory list: 105 (the listing is larger than 1000 bytes)")))
            << LastEnd().toStdString();
        EXPECT_EQ(Ends(), 1);
        const qsizetype cwds = server.commands.filter(QStringLiteral("CWD")).size();
        Run([&] { session->ChangeDir(); }, 100);
        EXPECT_EQ(LastEnd(), answersAbor ? QStringLiteral("Directory Change Complete.") : kLost);
        EXPECT_EQ(server.commands.filter(QStringLiteral("CWD")).size(), cwds + (answersAbor ? 1 : 0));
        if (!answersAbor)
            break;
        Run([&] { session->ChangeDir(); }, 100);
        EXPECT_EQ(LastEnd(), QStringLiteral("Directory Change Complete."));
    }
}

// A multi-line reply the server never finishes: the operation it came in
// times out and its logon goes; one that comes between operations is
// forgotten when the next begins.
TEST_F(ReplyOrderTest, UnfinishedMultiLineReplyHoldsNoLaterCommand)
{
    server.Send("211-unsolicited status\r\n");
    platform::DoEvents(200);
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(LastEnd(), QStringLiteral("Directory Change Complete."));

    session->SetTimeoutSeconds(1);
    server.replies.insert(QStringLiteral("STAT"), "211-status follows\r\n");
    Run([&] { session->GetStatus(); });
    EXPECT_EQ(LastEnd(), kTimedOut);
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(LastEnd(), kLost);
}

} // namespace
