#pragma once
// A scripted FTP server that serves a fixed tree, for the tests of the
// areas that fetch from one: LIST and NLST by working directory (the text
// the test sets, odd or not), RETR by its argument, the 226 before the
// data connection closes. Header-only: its users link the FTP client.

#include "ftp/FTPSessionClass.h"
#include "support/FtpServers.h"

#include <QMap>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

class ScriptedFileServer {
public:
    ScriptedFileServer()
    {
        server.onDataConnection = [this](QTcpSocket* s) { data = s; };
        server.onCommand = [this](const QString& command) { return Handle(command); };
    }
    bool Handle(const QString& command)
    {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const QString arg = command.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("USER")) {
            server.Send("230 ok\r\n");
        } else if (verb == QLatin1String("TYPE") || verb == QLatin1String("PORT")) {
            server.Send("200 ok\r\n");
        } else if (verb == QLatin1String("CWD")) {
            const QString target = arg.startsWith(QLatin1Char('/')) ? arg : cwd + QLatin1Char('/') + arg;
            // The root is always there, listed or not.
            if (FTPSessionClass::NormalisedPath(target) != QLatin1String("/") &&
                !listings.contains(FTPSessionClass::NormalisedPath(target)))
                server.Send("550 no\r\n");
            else {
                cwd = FTPSessionClass::NormalisedPath(target);
                server.Send("250 ok\r\n");
            }
        } else if (verb == QLatin1String("CDUP")) {
            cwd = cwd.section(QLatin1Char('/'), 0, -2);
            if (cwd.isEmpty())
                cwd = QStringLiteral("/");
            server.Send(cdupReply);
        } else if (verb == QLatin1String("PWD")) {
            server.Send("257 \"" + (pwdOverride.isEmpty() ? cwd : pwdOverride).toUtf8() + "\"\r\n");
        } else if (verb == QLatin1String("LIST") || verb == QLatin1String("NLST")) {
            Serve(Listed(cwd));
        } else if (verb == QLatin1String("RETR")) {
            Serve(File(arg));
        } else if (verb == QLatin1String("DELE") || verb == QLatin1String("RMD")) {
            server.Send("250 ok\r\n");
        } else if (verb == QLatin1String("QUIT")) {
            server.Send("221 bye\r\n");
        } else {
            return false;
        }
        return true;
    }
    QByteArray File(const QString& path) const { return files.value(path, "contents of " + path.toUtf8()); }
    // The listing of `folder` as a server gives it: a file line written
    // with the placeholder size "10" ("-rw-r--r-- 1 u g 10 Jan 01 12:00
    // name") lists the size of what RETR serves; every other line is sent
    // as the test wrote it.
    QByteArray Listed(const QString& folder) const
    {
        QByteArray out;
        for (const QByteArray& line : listings.value(folder).split('\n')) {
            const qsizetype size = line.indexOf(" 10 Jan 01 12:00 ");
            if (!line.startsWith('-') || size < 0 || !line.endsWith('\r')) {
                out += line + '\n';
                continue;
            }
            const QByteArray name = line.mid(size + 17).chopped(1);
            const QString path = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + QString::fromUtf8(name);
            out += line.left(size + 1) + QByteArray::number(File(path).size()) + line.mid(size + 3) + '\n';
        }
        return out.chopped(1);
    }
    void Serve(const QByteArray& bytes, const QByteArray& replies = "150 here\r\n226 done\r\n")
    {
        server.Send(replies);
        QTimer::singleShot(50, &server, [this, bytes] {
            if (data) {
                data->write(bytes);
                data->disconnectFromHost();
            }
        });
    }

    ScriptedFtpServer server;
    QPointer<QTcpSocket> data;
    QString cwd = QStringLiteral("/");
    QString pwdOverride;
    QByteArray cdupReply = "250 ok\r\n";
    QMap<QString, QByteArray> listings; // by directory
    QMap<QString, QByteArray> files;    // by RETR's argument
};

} // namespace testsupport
