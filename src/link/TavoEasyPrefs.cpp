#include "link/TavoEasyPrefs.h"

#include "link/Globals.h"
#include "link/Protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace TavoEasyPrefs {

QString prefFile;
QStringList prefNames{QString()};
QStringList prefItems{QString()};

namespace {

void ensureSentinel()
{
    if (prefNames.isEmpty())
        prefNames.append(QString());
    if (prefItems.isEmpty())
        prefItems.append(QString());
}

qsizetype find(const QString& key)
{
    ensureSentinel();
    for (qsizetype i = 1; i < prefNames.size(); ++i)
        if (prefNames[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A key or value is one line of the file; a line end inside it would put
// every later pair out of step, so it becomes a blank.
QString oneLine(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// Split into lines at LF, CR LF or a lone CR. A last line without a line
// end counts; an empty file has no lines.
QStringList splitLines(const QByteArray& data)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            lines.append(QString::fromUtf8(data.mid(start, i - start)));
            if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(QString::fromUtf8(data.mid(start)));
    return lines;
}

// The temporary file a write goes through.
QString TempPathOf(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

// A rename is on the disk only once the folder that holds the name is:
// a power cut before that may bring the old file back (an old hold with
// it, or none).
bool syncFolderOf(const QString& path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

} // namespace

void InitPrefFile(const QString& name)
{
    ensureSentinel();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(folder);
    prefFile = QDir(folder).filePath(name);

    QFile file(prefFile);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            Globals::SetStatusText(QStringLiteral("Unable to create the preferences file ") + prefFile, false);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Globals::SetStatusText(QStringLiteral("Unable to read the preferences file ") + prefFile, false);
        return;
    }
    const QStringList lines = splitLines(file.readAll());
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        prefNames.append(lines[i]);
        prefItems.append(i + 1 < lines.size() ? lines[i + 1] : QString());
    }
}

QString GetPrefString(const QString& key, const QString& defaultValue)
{
    const qsizetype i = find(key);
    return i < 0 ? defaultValue : prefItems.value(i);
}

int GetPrefNumber(const QString& key, int defaultValue)
{
    return devlink::IntegerValue(GetPrefString(key, QString::number(defaultValue)));
}

bool GetPrefBoolean(const QString& key, bool defaultValue)
{
    const QString text = GetPrefString(key, defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void SetPrefString(const QString& key, const QString& value)
{
    const qsizetype i = find(key);
    if (i >= 0) {
        while (prefItems.size() <= i)
            prefItems.append(QString());
        prefItems[i] = oneLine(value);
        return;
    }
    while (prefItems.size() < prefNames.size())
        prefItems.append(QString());
    prefNames.append(oneLine(key));
    prefItems.append(oneLine(value));
}

void SetPrefNumber(const QString& key, int value)
{
    SetPrefString(key, QString::number(value));
}

void SetPrefBoolean(const QString& key, bool value)
{
    SetPrefString(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WritePrefsFile()
{
    ensureSentinel();
    if (prefFile.isEmpty())
        return false;
    QByteArray data;
    for (qsizetype i = 1; i < prefNames.size(); ++i) {
        data += prefNames[i].toUtf8() + '\n';
        data += prefItems.value(i).toUtf8() + '\n';
    }
    // Written whole beside the file, then renamed over it, so the file is
    // always either the old one or the new one. An exit killed in the
    // middle leaves the temporary file; it goes here, first.
    const QString temp = TempPathOf(prefFile);
    QFile::remove(temp);
    QString why;
    {
        // Unbuffered, so that a short write (a full disk) shows in the count
        // written: a buffered flush drops the rest without an error.
        QFile file(temp);
        bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
                  file.write(data) == data.size();
        if (ok && ::fsync(file.handle()) != 0) {
            ok = false;
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (!ok && why.isEmpty())
            why = file.errorString().isEmpty() ? QStringLiteral("disk full") : file.errorString();
    }
    if (why.isEmpty() && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(prefFile).constData()) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (why.isEmpty() && !syncFolderOf(prefFile))
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (why.isEmpty())
        return true;
    QFile::remove(temp);
    Globals::SetStatusText(QStringLiteral("Unable to write the preferences file ") + prefFile + QStringLiteral(": ") + why,
                           false);
    return false;
}

void Reset()
{
    prefFile.clear();
    prefNames = QStringList{QString()};
    prefItems = QStringList{QString()};
}

} // namespace TavoEasyPrefs
