#include "AccessibilityPrograms.h"

#include "FtpServers.h"

#include <QFile>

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

QProcessEnvironment AccessibilityEnvironment(QProcessEnvironment env)
{
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return WithUnpackedLibraries(QStringLiteral(VLA_A11Y_DEFAULT_PREFIX), std::move(env));
}

} // namespace testsupport
