// Names that could hit the wrong file, here or on the server: names the
// server's encoding cannot carry, control characters, server paths;
// listings that would walk forever; local trees that cannot be read.

#include "FtpTestKit.h"
#include "support/ScriptedFileServer.h"

#include <sys/fsuid.h>
#include <unistd.h>

using namespace ftptest;
using testsupport::ScriptedFileServer;

namespace {

QByteArray UnixLine(char kind, const QByteArray& name)
{
    return QByteArray(1, kind) + "rwxr-xr-x   1 u  g   10 Jan 01 12:00 " + name + "\r\n";
}

class NameSafetyTest : public FtpTest {
protected:
    void SetUp() override
    {
        FtpTest::SetUp();
        session->SetTimeoutSeconds(8);
        tree.server.replies = {{"RNFR", "350 go on\r\n"}, {"RNTO", "250 renamed\r\n"}, {"SITE", "200 ok\r\n"}};
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
        session->CommandPort = tree.server.Port();
        Run([&] { session->Logon(); }, 0);
        ASSERT_EQ(Of('E'), QStringList());
        local = TempDir(QStringLiteral("local"));
        session->SetLocalDirectoryPathName(local);
    }
    std::string LastEnd() const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == 'E' || it->kind == 'S')
                return it->text.toStdString();
        return std::string();
    }
    // Commands the server got since logon.
    QStringList Sent() const { return tree.server.commands.mid(1); }

    ScriptedFileServer tree;
    QString local;
};

TEST_F(NameSafetyTest, NamesAreCheckedForWhatUsesThem)
{
    const QString chinese = QStringLiteral("\u4e2d\u6587\u5b57.txt");
    enum Op { Get, Put, Delete, Rename, Chmod, Cwd };
    const struct {
        Op op;
        QString name;
        std::string end;       // the operation's end report
        QString firstCommand;  // the first command sent, empty when none
    } cases[] = {
        {Delete, chinese, "Error: the name \"" + chinese.toStdString() + "\" cannot be written in the server's text encoding.", {}},
        {Get, chinese, "Error: the name \"" + chinese.toStdString() + "\" cannot be written in the server's text encoding.", {}},
        {Put, chinese, "Error: the name \"" + chinese.toStdString() + "\" cannot be written in the server's text encoding.", {}},
        {Cwd, QStringLiteral("/\u4e2d"), "Error: \"CWD /\u4e2d\" cannot be written in the server's text encoding.", {}},
        {Get, QStringLiteral("bell\x07.txt"), "Error: not a plain file name, refused: bell\x07.txt", {}},
        {Get, QStringLiteral("del\x7f.txt"), "Error: not a plain file name, refused: del\x7f.txt", {}},
        {Get, QStringLiteral("sub/x.txt"), "Error: not a plain file name, refused: sub/x.txt", {}},
        {Delete, QStringLiteral("line\nbreak"), "Error: a name holding a line break or NUL was not sent: line\nbreak", {}},
        // Names only the server uses are server paths.
        {Delete, QStringLiteral("sub/x.txt"), "File has been deleted.", QStringLiteral("PASV")},
        {Rename, QStringLiteral("sub/x.txt"), "File Rename Complete.", QStringLiteral("RNFR sub/x.txt")},
        {Chmod, QStringLiteral("sub/x.txt"), "Chmod Command Complete.", QStringLiteral("SITE CHMOD 644 sub/x.txt")},
    };
    WriteFile(local + QLatin1Char('/') + chinese, "local");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        tree.server.commands = tree.server.commands.mid(0, 1);
        session->ChmodMask = QStringLiteral("644");
        if (c.op == Rename)
            session->AddFileName(QStringLiteral("sub/y.txt"));
        session->AddFileName(c.name);
        session->SetServerDirectoryPathName(c.name);
        Run([&] {
            switch (c.op) {
            case Get: session->GetSingleFile(); break;
            case Put: session->PutSingleFile(); break;
            case Delete: session->DeleteSingleFile(); break;
            case Rename: session->RenameSingleFile(); break;
            case Chmod: session->ChmodSingleFile(); break;
            case Cwd: session->ChangeDir(); break;
            }
        });
        EXPECT_EQ(LastEnd(), c.end);
        EXPECT_EQ(Sent().value(0), c.firstCommand);
        if (c.op == Delete && c.firstCommand == QLatin1String("PASV")) {
            EXPECT_TRUE(Sent().contains(QStringLiteral("DELE sub/x.txt")));
        }
        while (session->GetFileCount() >= 0)
            session->GetNextFileName();
    }
    EXPECT_EQ(ReadFile(local + QLatin1Char('/') + chinese), QByteArray("local"));

    // A tree holding such a name is refused whole before it starts.
    QDir().mkpath(local + QStringLiteral("/tree/sub"));
    WriteFile(local + QStringLiteral("/tree/a.txt"), "a");
    WriteFile(local + QStringLiteral("/tree/sub/") + chinese, "x");
    tree.server.commands = tree.server.commands.mid(0, 1);
    session->SetLocalDirectoryPathName(local + QStringLiteral("/tree"));
    Run([&] { session->PutDir(); });
    EXPECT_EQ(LastEnd(), "Error: the name \"" + chinese.toStdString() + "\" cannot be written in the server's text encoding.");
    EXPECT_EQ(Sent(), QStringList());
}

// Listed names that would make a bad local name, and a line read as an
// entry without a name, end a download walk before anything is fetched.
TEST_F(NameSafetyTest, ListingsWithBadOrMissingNamesEndTheWalk)
{
    const struct {
        QByteArray line;
        std::string end;
    } cases[] = {
        {UnixLine('-', "bell\x07name"), "Error: the listing of /s names \"bell\x07name\", which is no plain name."},
        {UnixLine('d', "esc\x1b"), "Error: the listing of /s names \"esc\x1b\", which is no plain name."},
        {UnixLine('-', ""), "Error: the listing of /s names \"\", which is no plain name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        tree.listings.insert(QStringLiteral("/s"), UnixLine('-', "good") + c.line);
        session->SetServerDirectoryPathName(QStringLiteral("/s"));
        Run([&] { session->GetDir(); });
        EXPECT_EQ(LastEnd(), c.end);
        EXPECT_FALSE(tree.server.commands.join(QLatin1Char('|')).contains(QStringLiteral("RETR")));
        // The next walk starts where this one did, not in the folder made
        // for /s.
        EXPECT_EQ(session->GetLocalDirectoryPathName(), local);
    }
}

// A server that lists a subfolder at every level, or whose subfolder is
// the folder itself again: every walk stops.
TEST_F(NameSafetyTest, EndlessTreesStopTheWalk)
{
    bool loop = false;
    tree.server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("CWD "))) {
            const QString arg = command.mid(4);
            if (!loop)
                tree.cwd = FTPSessionClass::NormalisedPath(arg.startsWith(QLatin1Char('/')) ? arg : tree.cwd + QLatin1Char('/') + arg);
            tree.server.Send("250 ok\r\n");
            return true;
        }
        if (command.startsWith(QLatin1String("LIST"))) {
            tree.Serve(UnixLine('d', "s"));
            return true;
        }
        return tree.Handle(command);
    };
    const QString depthError = QStringLiteral("Error: the tree is deeper than 64 levels at /t") + QStringLiteral("/s").repeated(65);
    session->SetServerDirectoryPathName(QStringLiteral("/t"));
    Run([&] { session->GetDir(); });
    EXPECT_EQ(LastEnd(), depthError.toStdString());
    int nested = 0;
    for (QString folder = local + QStringLiteral("/t"); QFileInfo(folder).isDir(); folder += QStringLiteral("/s"))
        ++nested;
    EXPECT_LE(nested, 66);

    session->SetServerDirectoryPathName(QStringLiteral("/t"));
    Run([&] { session->ChangeDir(); });
    Run([&] { session->DeleteDir(); });
    EXPECT_EQ(LastEnd(), depthError.toStdString());
    EXPECT_FALSE(tree.server.commands.join(QLatin1Char('|')).contains(QStringLiteral("RMD")));

    loop = true;
    tree.cwd = QStringLiteral("/t");
    Run([&] { session->GetDir(); });
    EXPECT_EQ(LastEnd(), "Error: the walk came back to /t, which it has walked already.");
}

// Reads as a user who may not read `path`: as root, through the file-system
// identity of "nobody" (the checks this client makes are opens, which
// honour it); otherwise by taking the mode away.
class Unreadable {
public:
    explicit Unreadable(const QString& path) : m_path(path)
    {
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        } else {
            m_mode = QFile::permissions(path);
            QFile::setPermissions(path, QFileDevice::Permissions());
        }
    }
    ~Unreadable()
    {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        } else {
            QFile::setPermissions(m_path, m_mode);
        }
    }
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;

private:
    QString m_path;
    QFileDevice::Permissions m_mode;
};

TEST_F(NameSafetyTest, UnreadableLocalFolderOrFileEndsATreeUploadBeforeItStarts)
{
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Everything on the way is open to others; only the one item is not.
    for (QString folder = local; folder.size() > 1; folder = QFileInfo(folder).absolutePath())
        if (folder.startsWith(testsupport::TempRoot()))
            QFile::setPermissions(folder, open);
    const QString top = local + QStringLiteral("/top");
    QDir().mkpath(top + QStringLiteral("/locked"));
    QFile::setPermissions(top, open);
    WriteFile(top + QStringLiteral("/a.txt"), "a");
    WriteFile(top + QStringLiteral("/locked/secret.txt"), "s");
    WriteFile(top + QStringLiteral("/z.bin"), "z");
    QFile::setPermissions(top + QStringLiteral("/a.txt"), open);
    QFile::setPermissions(top + QStringLiteral("/z.bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(top + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    session->SetLocalDirectoryPathName(top);
    {
        Unreadable as(top + QStringLiteral("/locked"));
        Run([&] { session->PutDir(); });
    }
    EXPECT_EQ(LastEnd(), "Error: cannot read the local folder " + (top + QStringLiteral("/locked")).toStdString());
    EXPECT_EQ(Sent(), QStringList());

    QFile::setPermissions(top + QStringLiteral("/locked"), open);
    QFile::setPermissions(top + QStringLiteral("/locked/secret.txt"), open);
    {
        Unreadable as(top + QStringLiteral("/z.bin"));
        Run([&] { session->PutDir(); });
    }
    EXPECT_EQ(LastEnd(), "Error: cannot read the local file " + (top + QStringLiteral("/z.bin")).toStdString());
    EXPECT_EQ(Sent(), QStringList());

    // A single upload of it is refused before STOR: the server would make
    // an empty file of that name.
    session->SetLocalDirectoryPathName(top);
    session->AddFileName(QStringLiteral("z.bin"));
    {
        Unreadable as(top + QStringLiteral("/z.bin"));
        Run([&] { session->PutSingleFile(); });
    }
    EXPECT_EQ(LastEnd(), "Cannot open file: z.bin");
    EXPECT_FALSE(Sent().join(QLatin1Char('|')).contains(QStringLiteral("STOR")));
}

} // namespace
