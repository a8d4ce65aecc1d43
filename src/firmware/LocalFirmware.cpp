/*
 * Turns folder paths and file names into the answers the firmware check and the loader need. Names
 * from RegularFileNames can go to GetNewestVersion, which cuts each with VersionPart and ranks it
 * with VersionNumber; ChooseNewerFile reads server names through the same two, so both sides
 * compare on one scale.
 */
#include "firmware/LocalFirmware.h"

#include "link/Protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace VersionedFilename {
// The loader appends this directly to Globals::m_FolderPath, so it must stay a bare file name.
QString m_mstrPath;
} // namespace VersionedFilename

namespace firmware {

QString VantorelFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return QDir(data).filePath(QStringLiteral("Vantorel"));
}

QString DefaultFirmwareFolder()
{
    const QString base = VantorelFolder();
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("VLA2200 Firmware"));
}

QString DefaultConfigFolder()
{
    const QString base = VantorelFolder();
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("VLA2200 Configuration"));
}

QString StoredFolderPath(const QString& folder)
{
    // An empty `folder` resolves to the current directory, not to an empty result.
    QString path = QDir(folder).absolutePath();
    // The root is already "/" and must not become "//".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QStringList RegularFileNames(const QString& folder)
{
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // isFile() follows a link and holds for a regular file only.
        if (entry.isFile())
            names << entry.fileName();
    }
    return names;
}

QString VersionPart(const QString& name, const QString& prefix)
{
    static const QString kHex = QStringLiteral(".hex");
    // The size test keeps the length computed below from going negative: "vla2200fw0130.hex" has
    // 17 characters, less 9 and 4 leaves "0130".
    if (name.size() < prefix.size() + kHex.size() || !name.startsWith(prefix, Qt::CaseInsensitive) ||
        !name.endsWith(kHex, Qt::CaseInsensitive))
        return {};
    // Never null for a name of the shape, even when the part is empty.
    return QString(name.constData() + prefix.size(), name.size() - prefix.size() - kHex.size());
}

double VersionNumber(const QString& versionPart)
{
    return devlink::NumberValue(versionPart);
}

QString GetNewestVersion(const QString& prefix, const QStringList& names, int& index)
{
    QString best;
    double bestNumber = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString part = VersionPart(names[i], prefix);
        if (part.isNull())
            continue;
        const double number = VersionNumber(part);
        // Strictly greater, from a start of 0: parts "0130", "160", "0160" give "160" with index
        // 1.
        if (number > bestNumber) {
            bestNumber = number;
            best = part;
            index = i;
        }
    }
    return best;
}

TypedFolder CreateTypedFolder(const QString& typed, QString& folder, QString& firstPart)
{
    QString path = typed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/'))) {
        // "C:\fw" has become "C:/fw" here, so `firstPart` is "C:".
        firstPart = path.section(QLatin1Char('/'), 0, 0);
        return TypedFolder::NoVolume;
    }
    QDir dir(QStringLiteral("/"));
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QFileInfo entry(dir.filePath(part));
        // Folders made before a failing part stay on disk, and `folder` is then left unset.
        if (!entry.exists() && !dir.mkdir(part))
            return TypedFolder::Failed;
        // An entry of that name that is no folder blocks the path.
        if (!QFileInfo(dir.filePath(part)).isDir() || !dir.cd(part))
            return TypedFolder::Failed;
    }
    folder = StoredFolderPath(dir.absolutePath());
    return TypedFolder::Created;
}

QString ShownVersion(const QString& versionPart)
{
    return devlink::VersionText(devlink::IntegerValue(versionPart));
}

bool IsNewer(const QString& availableText, const QString& installedText)
{
    // Both placeholders would read as 0, making every real version look newer.
    if (installedText.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0 || installedText == QLatin1String("---"))
        return false;
    // Both sides must be in the shown form: "01.30" beats "01.23", but a raw "0130" would count as
    // 130.
    return devlink::NumberValue(availableText) > devlink::NumberValue(installedText);
}

} // namespace firmware
