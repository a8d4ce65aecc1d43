/*
 * Picks the system's version text, reduces it to three numbers with ParseVersion() and formats
 * them for display with VersionLine().
 */
#include "mainwindow/OSVersionInfo.h"

#include "link/Protocol.h"

#include <QStringList>
#include <QSysInfo>

namespace OSXVersionInfo {

OSVersionInfo ParseVersion(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // Missing parts and negative values both become 0, so "11" gives 11, 0, 0.
    auto number = [&parts](int i) { return i < parts.size() ? qMax(0, devlink::IntegerValue(parts[i])) : 0; };
    return {number(0), number(1), number(2)};
}

OSVersionInfo OSVersion()
{
    if (QSysInfo::kernelType() == QLatin1String("linux"))
        return ParseVersion(QSysInfo::kernelVersion());
    const QString product = QSysInfo::productVersion();
    // Qt answers "unknown" when it cannot tell the product version; the kernel's then stands in,
    // instead of 0.0.0.
    return ParseVersion(product == QLatin1String("unknown") ? QSysInfo::kernelVersion() : product);
}

QString VersionLine(const QString& platformName, const OSVersionInfo& version)
{
    return QStringLiteral("%1 Version %2.%3.%4").arg(platformName).arg(version.Major).arg(version.Minor).arg(version.Patch);
}

} // namespace OSXVersionInfo
