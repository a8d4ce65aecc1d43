/*
 * Keeps two file-type records in file-local storage, filled by _Initialize and handed out by
 * reference. Until that call their strings are empty: All gives just ";;" and ChooserFilter
 * matches no name.
 */
#include "app/FileTypes1.h"

namespace FileTypes1 {
namespace {

FileType g_config;
FileType g_windows;

} // namespace

void _Initialize()
{
    g_config = {QStringLiteral("VLA2200 Configuration File"), QStringLiteral("VLA2200Config"), QStringLiteral("ttxt"),
                QStringLiteral("VLU1")};
    g_windows = {QStringLiteral("Windows VLA2200 Config File"), QStringLiteral("VLA2200Config"), QStringLiteral("????"),
                 QStringLiteral("VLU1")};
}

const FileType& VLA2200ConfigFile()
{
    return g_config;
}

const FileType& WindowsVLA2200Config()
{
    return g_windows;
}

QString All()
{
    return g_config.Name + QLatin1Char(';') + g_windows.Name + QLatin1Char(';');
}

QString ChooserFilter(const QString& names)
{
    QStringList filters;
    // Skipping empty parts drops the piece after All's closing semicolon. A name that matches
    // neither type adds no filter; one given twice adds its filter twice.
    for (const QString& name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const FileType* type : {&g_config, &g_windows})
            if (type->Name == name)
                filters << QStringLiteral("%1 (*.%2)").arg(type->Name, type->Extensions);
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace FileTypes1
