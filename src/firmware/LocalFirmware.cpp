#include "firmware/LocalFirmware.h"

#include "link/Protocol.h"

#include <QDir>
#include <QStandardPaths>

namespace VersionedFilename {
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
    QString path = QDir(folder).absolutePath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString GetNewestVersion(const QString& prefix, const QStringList& names, int& index)
{
    QString best;
    double bestNumber = 0;
    static const QString kHex = QStringLiteral(".hex");
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (name.size() < prefix.size() + kHex.size())
            continue;
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(kHex, Qt::CaseInsensitive))
            continue;
        const QString part = name.mid(prefix.size(), name.size() - prefix.size() - kHex.size());
        const double number = devlink::NumberValue(part);
        if (number > bestNumber) {
            bestNumber = number;
            best = part;
            index = i;
        }
    }
    return best;
}

QString ShownVersion(const QString& versionPart)
{
    return devlink::VersionText(devlink::IntegerValue(versionPart));
}

bool IsNewer(const QString& availableText, const QString& installedText)
{
    if (installedText == QLatin1String("N/A") || installedText == QLatin1String("---"))
        return false;
    return devlink::NumberValue(availableText) > devlink::NumberValue(installedText);
}

} // namespace firmware
