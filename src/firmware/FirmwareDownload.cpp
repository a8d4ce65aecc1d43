#include "firmware/FirmwareDownload.h"

#include "firmware/LocalFirmware.h"
#include "ftp/FTPServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace firmware {

namespace {
// Hidden, so that the local-file check and a user's file browser pass it by.
constexpr auto kStagingName = ".vla2200-download";
} // namespace

bool IsSafeListedName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString ChooseNewerFile(const QStringList& listing, const QString& localVersion, QStringList* refused,
                        QStringList* refusedNewer)
{
    const QString prefix = QString::fromLatin1(kFirmwarePrefix);
    const double local = VersionNumber(localVersion);
    QString chosen;
    double newest = local;
    for (const QString& entry : listing) {
        const QString name = entry.trimmed();
        const QString part = VersionPart(name, prefix);
        if (part.isEmpty())
            continue;
        const double version = VersionNumber(part);
        const bool fetchable = IsSafeListedName(name) && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c.unicode() >= '0' && c.unicode() <= '9';
        });
        if (!fetchable) {
            if (refused)
                refused->append(name);
            if (refusedNewer && version > local)
                refusedNewer->append(name);
            continue;
        }
        // The first of equal versions wins; version 0 never does.
        if (version > newest) {
            newest = version;
            chosen = name;
        }
    }
    return chosen;
}

Staging::Staging(QString folderPath) : m_folder(std::move(folderPath))
{
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

QString Staging::Path() const
{
    return m_folder + QLatin1String(kStagingName) + QLatin1Char('/');
}

bool Staging::IsOwnFolder() const
{
    // Without its final "/": a path ending in "/" would look through a link.
    const QFileInfo info(Path().chopped(1));
    return info.isDir() && !info.isSymLink();
}

bool Staging::Prepare()
{
    m_error.clear();
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("no firmware folder is set");
        return false;
    }
    const QString path = Path().chopped(1);
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        m_error = QLatin1Char('"') + path + QStringLiteral("\" is ") +
                  (info.isSymLink() ? QStringLiteral("a symbolic link") : QStringLiteral("not a folder")) +
                  QStringLiteral(": remove it and try again");
        return false;
    }
    Remove();
    if (!QDir().mkpath(Path()) || !IsOwnFolder()) {
        m_error = QStringLiteral("cannot create the folder \"") + path + QLatin1Char('"');
        return false;
    }
    return true;
}

bool Staging::Keep(const QString& name)
{
    std::error_code error;
    std::filesystem::rename(StagedFile(name).toStdU16String(), (m_folder + name).toStdU16String(), error);
    if (error) {
        Discard(name);
        return false;
    }
    return true;
}

void Staging::Discard(const QString& name)
{
    QFile::remove(StagedFile(name));
}

void Staging::Remove()
{
    // A link's target lies outside the firmware folder: never emptied.
    if (IsOwnFolder())
        QDir(Path()).removeRecursively();
}

QStringList CurlListArguments()
{
    const QString url = QStringLiteral("ftp://") + ftp::FirmwareServerHost() + QLatin1Char(':') +
                        QString::number(ftp::FirmwareServerPort()) + QLatin1String(kServerDirectory) +
                        QLatin1Char('/');
    // A stall of 60 s (nothing at all, or under a byte a second) ends the run.
    return {QStringLiteral("-#"),          QStringLiteral("-l"),
            QStringLiteral("--noproxy"),   QStringLiteral("*"),
            QStringLiteral("--connect-timeout"), QStringLiteral("60"),
            QStringLiteral("--speed-time"), QStringLiteral("60"),
            QStringLiteral("--speed-limit"), QStringLiteral("1"),
            url};
}

QStringList CurlFetchArguments(const QStringList& names)
{
    QStringList arguments = CurlListArguments();
    arguments.removeAt(1);     // no "-l"
    const QString folderUrl = arguments.takeLast();
    arguments.insert(1, QStringLiteral("-v"));
    for (const QString& name : names)
        arguments << QStringLiteral("-O") << folderUrl + QString::fromUtf8(QUrl::toPercentEncoding(name));
    return arguments;
}

bool IsProgressBar(const QString& line)
{
    // Before the size is known the meter is an animation ("#=#=#",
    // "##O#-#", "-=O=-  #  #  #"), then a bar of "#" with a percentage.
    // None of them holds a letter other than the "O" and "o" of its
    // animation, so "(#0)" and every protocol line stay.
    if (!line.contains(QLatin1Char('#')) && !line.contains(QLatin1String("=O=")))
        return false;
    static const QString kMeter = QStringLiteral("#=Oo-%.");
    for (const QChar c : line) {
        if (!kMeter.contains(c) && !c.isSpace() && !(c.isDigit() && c.unicode() < 128))
            return false;
    }
    return true;
}

QStringList CurlLines::Feed(const QByteArray& bytes)
{
    // The unfinished line was scanned up to its end at the last piece: only
    // the new bytes are looked at, so a long line costs its length once.
    qsizetype end = m_partial.size();
    m_partial += bytes;
    QStringList lines;
    qsizetype start = 0;
    // The progress bar redraws itself after a CR alone; a CR ends a line
    // too, so that the protocol line after it is not hidden in the bar's.
    for (; end < m_partial.size(); ++end) {
        const char c = m_partial.at(end);
        if (c != '\n' && c != '\r')
            continue;
        lines << QString::fromUtf8(m_partial.mid(start, end - start));
        start = end + 1;
    }
    m_partial.remove(0, start);
    return lines;
}

} // namespace firmware
