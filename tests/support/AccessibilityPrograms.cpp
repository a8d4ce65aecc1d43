/*
 * Finds the accessibility programs on disk and makes the environments they run in.
 * AccessibilityServiceFile gets the path it writes from AccessibilityProgram, and both environment
 * functions finish in WithUnpackedLibraries. What cannot be found gives an empty result.
 */
#include "AccessibilityPrograms.h"

#include "FtpServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace testsupport {

QString AccessibilityProgram(const QString& name)
{
    for (const QString& folder : {QStringLiteral(VLA_A11Y_DEFAULT_PREFIX "/usr/libexec/"),
                                  QStringLiteral("/usr/libexec/"), QStringLiteral("/usr/lib/at-spi2-core/")}) {
        const QString path = folder + name;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QByteArray AccessibilityServiceFile(const QString& name)
{
    for (const QString& folder : {QStringLiteral(VLA_A11Y_DEFAULT_PREFIX "/usr/share/dbus-1/accessibility-services/"),
                                  QStringLiteral("/usr/share/dbus-1/accessibility-services/")}) {
        QFile file(folder + name + ".service");
        // Only a file that cannot be opened sends the search on; once one is read, a missing Exec
        // line or program ends it with an empty result.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        // "Exec=/usr/libexec/at-spi2-registryd --use-gnome-session": the
        // program where this machine has it, the arguments as shipped.
        static const QRegularExpression exec(QStringLiteral("(?m)^Exec=(\\S+)"));
        const QRegularExpressionMatch m = exec.match(text);
        const QString program = m.hasMatch() ? AccessibilityProgram(QFileInfo(m.captured(1)).fileName()) : QString();
        if (program.isEmpty())
            return {};
        // Only the captured path is replaced: "/usr/libexec/at-spi2-registryd" gives way to the
        // path found for "at-spi2-registryd", and "--use-gnome-session" after it stays.
        return text.replace(m.capturedStart(1), m.capturedLength(1), program).toUtf8();
    }
    return {};
}

QProcessEnvironment AccessibilityEnvironment(QProcessEnvironment env)
{
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return WithUnpackedLibraries(QStringLiteral(VLA_A11Y_DEFAULT_PREFIX), std::move(env));
}

QString ScreenReaderScript()
{
    const QString script = QStringLiteral(VLA_ORCA_DEFAULT_PREFIX "/usr/bin/orca");
    return QFile::exists(script) ? script : QString();
}

QProcessEnvironment ScreenReaderEnvironment(QProcessEnvironment env)
{
    const QString prefix = QStringLiteral(VLA_ORCA_DEFAULT_PREFIX);
    QStringList typelibs;
    // The folder is named after the processor, as in x86_64-linux-gnu, so it is matched by
    // pattern.
    for (const QString& multiarch : QDir(prefix + "/usr/lib").entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
        typelibs << prefix + "/usr/lib/" + multiarch + "/girepository-1.0";
    env.insert(QStringLiteral("GI_TYPELIB_PATH"), typelibs.join(QLatin1Char(':')));
    env.insert(QStringLiteral("PYTHONPATH"), prefix + "/usr/lib/python3/dist-packages");
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // The memory backend replaces only the stored values; GSettings still needs the schemas and
    // aborts a program that asks for one it cannot find.
    env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), prefix + "/usr/share/glib-2.0/schemas");
    return WithUnpackedLibraries(prefix, std::move(env));
}

} // namespace testsupport
