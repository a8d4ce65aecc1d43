#include "firmware/FirmwareDownload.h"

#include "firmware/LocalFirmware.h"
#include "ftp/FTPServer.h"

#include <QDir>
#include <QFile>
#include <QUrl>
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

QString ChooseNewerFile(const QStringList& listing, const QString& localVersion)
{
    QStringList names;
    names.reserve(listing.size());
    for (const QString& entry : listing) {
        const QString trimmed = entry.trimmed();
        // An unsafe name keeps its place in the list but can never match.
        names.append(IsSafeListedName(trimmed) ? trimmed : QString());
    }
    int index = -1;
    const QString best = GetNewestVersion(QString::fromLatin1(kFirmwarePrefix), names, index);
    if (best.isEmpty() || index < 0)
        return {};
    const auto number = [](const QString& text) {
        qsizetype digits = 0;
        while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
            ++digits;
        return text.left(digits).toLongLong();
    };
    return number(best) > number(localVersion) ? names.at(index) : QString();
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

bool Staging::Prepare()
{
    if (m_folder.isEmpty())
        return false;
    Remove();
    return QDir().mkpath(Path());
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
    if (!line.contains(QLatin1Char('#')))
        return false;
    for (const QChar c : line) {
        if (c != QLatin1Char('#') && c != QLatin1Char('%') && c != QLatin1Char('.') && !c.isSpace() && !c.isDigit())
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
