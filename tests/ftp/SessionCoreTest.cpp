// The session core: defaults, the step driver and reply dispatch, the
// status callbacks, logon and logoff (plain and explicit TLS), against the
// scripted server and pyftpdlib.

#include "FtpTestKit.h"

#include "ftp/FTPServer.h"
#include "support/Recorded.h"

using namespace ftptest;
using testsupport::ScriptedFtpServer;

namespace {

// Drives a whole logon through the session and judges it by the recorded callbacks: the replies
// reported, the errors and the successes. Logon only starts the exchange, so a test waits for its
// end before it looks at anything. The count given to WaitEnds runs on within a test: a logoff
// after a logon waits for 2, and a test that clears the recorded calls starts again from 1.
class SessionCoreTest : public FtpTest {
protected:
    // The server must have its greeting and replies set before this call. It returns while the
    // logon is still under way, so a test can send the greeting itself or must wait for the end.
    void LogonScripted(ScriptedFtpServer& server)
    {
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("secret"));
        session->CommandPort = server.Port();
        session->Logon();
    }
};

TEST_F(SessionCoreTest, NewSessionHasTheDocumentedDefaults)
{
    FTPSessionClass s;
    // The default data port lies from 30003 to 30099, both included. The test checks the range
    // because no single port is promised.
    EXPECT_GE(s.DataPort, 30003);
    EXPECT_LT(s.DataPort, 30100);
    EXPECT_EQ(s.CommandPort, 21);
    EXPECT_EQ(s.TimeoutMs(), 20000);
    EXPECT_EQ(s.SendBufferSize, 2048);
    EXPECT_TRUE(s.PassiveMode);
    EXPECT_EQ(s.FTPTransferType, QStringLiteral("I"));
    EXPECT_EQ(s.TessferCRLF, QStringLiteral("\r\n"));
    EXPECT_FALSE(s.FTPS || s.UseNameList || s.ShowInvisible || s.NT);
    EXPECT_NE(s.StatusSink(), nullptr);
    EXPECT_NE(s.Timer(), nullptr);
    EXPECT_FALSE(s.HasSockets());
    EXPECT_EQ(s.GetFileCount(), -1);
    EXPECT_TRUE(s.DirList.empty() && s.Paths.isEmpty());
    EXPECT_EQ(s.GetFTPSessionType(), QString());
    s.SetTimeoutSeconds(60);
    EXPECT_EQ(s.TimeoutMs(), 60000);
    // A range whose two ends are equal leaves one choice, so the port can be checked exactly.
    s.SetDataPortRange(40000, 40000);
    EXPECT_EQ(s.DataPort, 40000);
    FTPStatusClass* first = s.StatusSink();
    // Switching the reporting off must keep the same sink object, so a pointer taken earlier still
    // matches.
    s.SetStatusReporting(false);
    EXPECT_EQ(s.StatusSink(), first);
}

TEST_F(SessionCoreTest, ReplyCodesAndSuccessTexts)
{
    // A hyphen after the code does not matter here, and a leading blank is skipped, so " 211 x"
    // gives 211. Text without a code and an empty line both give 0.
    const struct { const char* line; int code; } codes[] = {
        {"150-x", 150}, {"abc", 0}, {"200 NOOP command successful.", 200}, {"226", 226}, {"", 0}, {" 211 x", 211},
    };
    for (const auto& c : codes)
        EXPECT_EQ(FTPSessionClass::ReplyCode(QString::fromLatin1(c.line)), c.code) << c.line;

    const char* success[] = {"File has been deleted.", "The file list has been transferred.", "File Transfer Complete.",
                             "File Rename Complete.", "The directory has been deleted.", "Directory Transfer Complete.",
                             "Directory Change Complete.", "Empty Directory Removed.", "Directory Created.",
                             "The working directory has been transferred.", "Connected to Vantorel server.",
                             "Logoff Complete.", "Chmod Command Complete.", "System information received."};
    for (const char* text : success) {
        // Upper case must still match and one trailing blank must not: the comparison ignores case
        // but takes the whole text, not its beginning.
        EXPECT_TRUE(FTPSessionClass::SuccessfulMessage(QString::fromLatin1(text).toUpper())) << text;
        EXPECT_FALSE(FTPSessionClass::SuccessfulMessage(QString::fromLatin1(text) + QLatin1Char(' '))) << text;
    }
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage(QStringLiteral("Transfer Aborted")));
}

TEST_F(SessionCoreTest, FormatBytesThresholdsAreStrict)
{
    // A unit starts one byte above its threshold: 1024 is still bytes and 1025 is 1 KB, cut to a
    // whole number. 1048576 is 1024 times 1024 and stays 1024 KB; one byte more gives 1.0 MB, with
    // a decimal.
    FTPStatusClass sink(nullptr);
    EXPECT_EQ(sink.FormatBytes(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(sink.FormatBytes(1024), QStringLiteral("1024 bytes"));
    EXPECT_EQ(sink.FormatBytes(1025), QStringLiteral("1 KB"));
    EXPECT_EQ(sink.FormatBytes(1048576), QStringLiteral("1024 KB"));
    EXPECT_EQ(sink.FormatBytes(1048577), QStringLiteral("1.0 MB"));
}

// Each callback's log line, verbose off and on, and the flags it sets.
TEST_F(SessionCoreTest, StatusCallbacksWriteTheirLinesAndFlags)
{
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        // The flags and names are global and outlive a pass, so each pass resets them before it
        // sets its own; otherwise the second would start with FTPDone and mRETR already true.
        Globals::Reset();
        Globals::m_Verbose = verbose;
        Globals::FTPFile = QStringLiteral("vla2200fwnotes.rtf");
        Globals::m_FolderPath = QStringLiteral("/home/op/fw");
        log.lines.clear();
        FTPStatusClass sink(nullptr);

        // The lower-case text must still count as the end of a file transfer. The logged line is
        // built from Globals::FTPFile, not from the message.
        sink.Successful_FTP(QStringLiteral("file transfer complete."));
        EXPECT_TRUE(Globals::FTPDone);
        EXPECT_FALSE(Globals::FTPError);
        sink.Successful_FTP(QStringLiteral("Connected to Vantorel server."));
        sink.Successful_FTP(QStringLiteral("Logoff Complete."));
        // The first RETR, in either case, sets mRETR and logs the target folder in place of the
        // command. The second finds the flag set and is logged as it stands, in verbose mode only.
        // The empty text and "RET" are too short to hold the command word and must be handled too.
        sink.Response_FTP(QStringLiteral("retr a.hex"));
        EXPECT_TRUE(Globals::mRETR);
        sink.Response_FTP(QStringLiteral("RETR b.hex"));
        sink.Response_FTP(QString());
        sink.Response_FTP(QStringLiteral("RET"));
        sink.Status_FTP(ftp::ConnectingText());
        sink.Status_FTP(QStringLiteral("Send UserID"));
        sink.Progress_FTP(5);
        // The successes above left FTPDone true. Without clearing it, the check after Error_FTP
        // would pass even if the error set only FTPError.
        Globals::FTPDone = false;
        sink.Error_FTP(QStringLiteral("Error: The connection timed out. Ending session."));
        EXPECT_TRUE(Globals::FTPDone && Globals::FTPError);

        // The lines are listed in the order of the calls above: four when verbose is off, nine
        // when it is on. Progress_FTP and the empty response add none in either mode, and an error
        // shows in the quiet log not at all, only in the flags.
        QStringList expected{QStringLiteral("Copied \"vla2200fwnotes.rtf\" from Vantorel"),
                             QStringLiteral("Connected to Vantorel server.")};
        if (verbose)
            expected << QStringLiteral("Logoff Complete.");
        expected << QStringLiteral("Copying files to \"/home/op/fw\"");
        if (verbose)
            expected << QStringLiteral("RETR b.hex") << QStringLiteral("RET");
        expected << QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds.");
        if (verbose)
            expected << QStringLiteral("Send UserID") << QStringLiteral("Error: The connection timed out. Ending session.");
        EXPECT_EQ(log.lines, expected);
    }
}

TEST_F(SessionCoreTest, GreetingInThreeSegmentsIsHandledOnce)
{
    ScriptedFtpServer server;
    server.greeting.clear();
    server.replies = {{"USER", "331 a\r\n"}, {"PASS", "230 b\r\n"}};
    LogonScripted(server);
    // With the scripted greeting cleared the test sends its own, which needs the control
    // connection to exist first.
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.Control() != nullptr; }));
    server.Send("22");
    // Running the event loop between the pieces lets each travel alone. Sent back to back they
    // could arrive as one, and the joining of "22", "0 o" and "k" would go untested.
    platform::DoEvents(50);
    server.Send("0 o");
    platform::DoEvents(50);
    server.Send("k\r\n");
    ASSERT_TRUE(WaitEnds(1));
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Connected to Vantorel server.")});
    EXPECT_EQ(Of('R').count(QStringLiteral("220 ok")), 1);
    EXPECT_EQ(server.commands, (QStringList{QStringLiteral("USER me"), QStringLiteral("PASS secret")}));
    EXPECT_TRUE(server.received.contains("PASS secret\r\n"));
    // The server receives the real password, while the reported command is cut down to the bare
    // word PASS.
    EXPECT_TRUE(Of('R').contains(QStringLiteral("PASS")));
    EXPECT_FALSE(Of('R').contains(QStringLiteral("PASS secret")));
    EXPECT_FALSE(session->Timer()->isActive());
}

// Each refusal in the logon ends once, in the line-end form; a refused
// AUTH in the carriage-return form; nothing more is sent after it.
TEST_F(SessionCoreTest, RefusedLogonStepsEndOnceWithTheirForm)
{
    // The last column is how many commands the server may have seen: none after a refused
    // greeting, USER alone, USER and PASS, or AUTH alone. A larger number means the session went
    // on after the refusal.
    const struct {
        const char* greeting;
        const char* user;
        const char* pass;
        bool ftps;
        const char* error;
        int commands;
    } cases[] = {
        {"500 go away\r\n", "331 ok\r\n", "230 ok\r\n", false, "Error: 500 go away\n", 0},
        {"220 hi\r\n", "530 no\r\n", "230 ok\r\n", false, "Error: 530 no\n", 1},
        {"220 hi\r\n", "331 ok\r\n", "530 wrong\r\n", false, "Error: 530 wrong\n", 2},
        {"220 hi\r\n", "331 ok\r\n", "230 ok\r\n", true, "Error: 502 no TLS\r", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        calls.clear();
        ScriptedFtpServer server;
        server.greeting = c.greeting;
        server.replies = {{"USER", c.user}, {"PASS", c.pass}, {"AUTH", "502 no TLS\r\n"}};
        session->FTPS = c.ftps;
        LogonScripted(server);
        ASSERT_TRUE(WaitEnds(1, 300));
        EXPECT_EQ(Of('E'), QStringList{QString::fromLatin1(c.error)});
        EXPECT_EQ(Of('S'), QStringList());
        EXPECT_EQ(server.commands.size(), c.commands);
    }
}

// A 230 to USER already means logged in, so the session must skip PASS, though a password was set.
TEST_F(SessionCoreTest, UserAnswered230LogsOnWithoutPass)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 welcome\r\n"}};
    LogonScripted(server);
    ASSERT_TRUE(WaitEnds(1));
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Connected to Vantorel server.")});
    EXPECT_EQ(server.commands, QStringList{QStringLiteral("USER me")});
}

TEST_F(SessionCoreTest, MultiLineRepliesDriveTheMachineOnTheirLastLine)
{
    // Inner lines of plain text, lines with a leading blank and a bare
    // final code: the logon moves on once, on the last line.
    ScriptedFtpServer server;
    // Only the bare 220 at the end closes this reply. The indented line carries the code after a
    // blank and "220-more" has a hyphen, so both are inner lines. Had one of them counted as the
    // end, USER would go out early or twice, which the exact command list below would show.
    server.greeting = "220-Welcome\r\nplain inner line\r\n 220 indented\r\n220-more\r\n220\r\n";
    server.replies = {{"USER", "331-a\r\n331 b\r\n"}, {"PASS", "230 ok\r\n"}};
    LogonScripted(server);
    ASSERT_TRUE(WaitEnds(1));
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(Of('S').size(), 1);
    EXPECT_EQ(server.commands, (QStringList{QStringLiteral("USER me"), QStringLiteral("PASS secret")}));
    EXPECT_TRUE(Of('R').contains(QStringLiteral("plain inner line")));
}

TEST_F(SessionCoreTest, StrayReplyAfterSuccessReportsNothingMore)
{
    ScriptedFtpServer server;
    // The 421 comes in the same write as the 230 that ends the logon, so it is read when no
    // operation is left to fail. It must add neither an error nor a second end.
    server.replies = {{"USER", "331 ok\r\n"}, {"PASS", "230 ok\r\n421 closing\r\n"}};
    LogonScripted(server);
    ASSERT_TRUE(WaitEnds(1, 300));
    EXPECT_EQ(Ends(), 1);
    EXPECT_EQ(Of('S').size(), 1);
}

TEST_F(SessionCoreTest, ClosedPortEndsWithOneSocketError)
{
    // A port bound and never listened on refuses connections, and no other
    // test's server can take it meanwhile.
    QTcpSocket closed;
    ASSERT_TRUE(closed.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = closed.localPort();
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = port;
    session->Logon();
    ASSERT_TRUE(WaitEnds(1, 300));
    ASSERT_EQ(Of('E').size(), 1);
    // The transport's code for a refused connection, and what it means.
    EXPECT_EQ(Of('E').first(), QStringLiteral("Error: 101 (connection refused) on the control connection."));
    EXPECT_TRUE(Globals::FTPDone && Globals::FTPError);
}

TEST_F(SessionCoreTest, LineFeedAloneIsNoLineEndAndTheTimerEndsTheSession)
{
    ScriptedFtpServer server;
    // Without a carriage return the greeting never becomes a complete line, so no USER is sent and
    // only the timer can end the logon.
    server.greeting = "220 ready\n";
    session->SetTimeoutSeconds(1);
    QElapsedTimer clock;
    clock.start();
    LogonScripted(server);
    ASSERT_TRUE(WaitEnds(1, 0));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: The connection timed out. Ending session.")});
    // The lower bound leaves 5 percent, 50 of 1000 ms, for a timer that fires early, as Qt's
    // coarse ones may. The upper bound is generous for a slow machine, yet stays under the 20000
    // ms default, so it also proves that the one-second setting was used.
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, 10000);
    EXPECT_TRUE(server.commands.isEmpty());
}

TEST_F(SessionCoreTest, LogoffEndsOnceWhateverTheServerDoes)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}};
    // Returning false leaves the command to the scripted replies, so USER still gets its 230. QUIT
    // is answered here, and the connection closed at once: the session meets both the 221 and the
    // disconnect, and may report only one end.
    server.onCommand = [&server](const QString& command) {
        if (command != QLatin1String("QUIT"))
            return false;
        server.Send("221 bye\r\n");
        server.CloseControl();
        return true;
    };
    LogonScripted(server);
    ASSERT_TRUE(WaitEnds(1));
    session->Logoff();
    ASSERT_TRUE(WaitEnds(2, 300));
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Logoff Complete."));
    EXPECT_EQ(Of('E'), QStringList());
    // With the connection gone there is nothing to send QUIT on, but the call must still end, this
    // time with an error, or a caller would wait forever.
    session->Logoff();
    ASSERT_TRUE(WaitEnds(3));
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Connection Lost.")});
}

// A user ID that would smuggle a second command is never written; a
// server that never ends its line is cut off at 64 KiB.
TEST_F(SessionCoreTest, HostileInputIsRefused)
{
    {
        ScriptedFtpServer server;
        // Written out unchecked, this user ID would make two command lines, USER me and DELE x.
        // The session must end with an error before it writes either.
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me\r\nDELE x"), QStringLiteral("x"));
        session->CommandPort = server.Port();
        session->Logon();
        ASSERT_TRUE(WaitEnds(1, 300));
        EXPECT_EQ(Of('E').size(), 1);
        EXPECT_TRUE(testsupport::FirstOf(Of('E')).startsWith(QStringLiteral("Error: ")));
        EXPECT_TRUE(server.commands.isEmpty());
        EXPECT_FALSE(server.received.contains("DELE"));
    }
    // Forgets the first case's end, so that the wait for one end below is met by the second logon.
    calls.clear();
    {
        ScriptedFtpServer server;
        // 102400 bytes with no line end, well past the limit of 65536, so the session must give up
        // before the whole greeting is in.
        server.greeting = QByteArray(100 * 1024, 'x');
        LogonScripted(server);
        ASSERT_TRUE(WaitEnds(1, 300));
        EXPECT_EQ(Of('E').size(), 1);
        EXPECT_TRUE(server.commands.isEmpty());
    }
}

TEST_F(SessionCoreTest, PasswordInAnyCommandIsMaskedInTheReport)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}, {"CWD", "250 ok\r\n"}};
    LogonScripted(server);
    ASSERT_TRUE(WaitEnds(1));
    // The path holds "pass" in lower case and not at the start of the command, yet the whole
    // command is reported as PASS. USER is answered with 230 here, so no real PASS command is sent
    // and the masked line can only stem from this CWD.
    session->SetServerDirectoryPathName(QStringLiteral("/passwords"));
    session->ChangeDir();
    ASSERT_TRUE(WaitEnds(2));
    EXPECT_TRUE(server.received.contains("CWD /passwords\r\n"));
    EXPECT_TRUE(Of('R').contains(QStringLiteral("PASS")));
    EXPECT_FALSE(Of('R').join(QLatin1Char('|')).contains(QStringLiteral("/passwords")));
}

// --- Against pyftpdlib ----------------------------------------------------

TEST_F(SessionCoreTest, LogonAndLogoffAgainstPyftpdlib)
{
    testsupport::PyFtpOptions options;
    options.root = TempDir(QStringLiteral("root"));
    // A banner of several lines makes a real server send a greeting longer than one line.
    options.banner = QStringLiteral("line one\nplain inner\nlast line");
    testsupport::PyFtpServer server(options);
    ASSERT_TRUE(server.Start());
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), QStringLiteral("x@y"));
    session->CommandPort = server.Port();
    session->Logon();
    ASSERT_TRUE(WaitEnds(1, 300)) << Of('R').join(QLatin1Char('|')).toStdString() << server.Commands().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds."),
                                      QStringLiteral("Connected to Vantorel server.")}));
    EXPECT_TRUE(Globals::FTPDone);
    EXPECT_FALSE(Globals::FTPError);
    EXPECT_FALSE(session->Timer()->isActive());
    EXPECT_EQ(Of('S').size(), 1);

    session->Logoff();
    ASSERT_TRUE(WaitEnds(2, 300));
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Logoff Complete."));
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.Commands().contains(QStringLiteral("QUIT")); }));
    // Gives the server's close time to arrive, so that the second Logoff finds the connection
    // gone.
    platform::DoEvents(300);
    session->Logoff();
    ASSERT_TRUE(WaitEnds(3));
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Connection Lost.")});
}

// Adds nothing to the fixture; it gives the TLS tests a suite name of their own, by which they can
// be run or left out.
class TlsLogonTest : public SessionCoreTest {};

TEST_F(TlsLogonTest, ExplicitTlsBeforeUserAndUntrustedCertificateRefused)
{
    testsupport::PyFtpOptions options;
    options.root = TempDir(QStringLiteral("root"));
    options.tls = true;
    testsupport::PyFtpServer server(options);
    ASSERT_TRUE(server.Start());

    // Untrusted (the system's CAs only): one error, nothing after AUTH.
    session->FTPS = true;
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    session->CommandPort = server.Port();
    session->Logon();
    ASSERT_TRUE(WaitEnds(1, 300));
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: "))) << Of('E').first().toStdString();
    // The user name must not leave the session before the certificate has been accepted.
    EXPECT_FALSE(server.Commands().join(QLatin1Char(' ')).contains(QStringLiteral("USER")));

    // Trusted as a CA: AUTH, PBSZ, PROT, then USER inside TLS.
    calls.clear();
    // The configuration is changed between two logons of the same session, so the second must use
    // the new CA list and must not be held up by the failed first.
    session->SslConfiguration.setCaCertificates({server.Certificate()});
    session->Logon();
    ASSERT_TRUE(WaitEnds(1, 300));
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Connected to Vantorel server.")});
    const QStringList commands = server.Commands();
    // The server's list covers both logons, and the refused one also sent AUTH. Searching from the
    // end finds the second, and the five commands from there must be in exactly this order.
    const qsizetype auth = commands.lastIndexOf(QStringLiteral("AUTH TLS"));
    ASSERT_GE(auth, 0);
    EXPECT_EQ(commands.mid(auth, 5), (QStringList{QStringLiteral("AUTH TLS"), QStringLiteral("PBSZ 0"),
                                                   QStringLiteral("PROT P"), QStringLiteral("USER u"),
                                                   QStringLiteral("PASS p")}));
    EXPECT_TRUE(session->ProtectedData);
}

TEST_F(TlsLogonTest, ProtectionRefusedLogonGoesOn)
{
    testsupport::PyFtpOptions options;
    options.root = TempDir(QStringLiteral("root"));
    options.tls = true;
    // The server answers PROT P with 534, so the logon must carry on to USER while ProtectedData
    // stays false: it records what the server granted, not what FTPS asked for.
    options.refuse = {QStringLiteral("PROT P=>534 Protection level refused.")};
    testsupport::PyFtpServer server(options);
    ASSERT_TRUE(server.Start());
    session->FTPS = true;
    session->SslConfiguration.setCaCertificates({server.Certificate()});
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    session->CommandPort = server.Port();
    session->Logon();
    ASSERT_TRUE(WaitEnds(1, 300));
    EXPECT_EQ(Of('S'), QStringList{QStringLiteral("Connected to Vantorel server.")});
    EXPECT_TRUE(server.Commands().contains(QStringLiteral("USER u")));
    EXPECT_FALSE(session->ProtectedData);
}

} // namespace
