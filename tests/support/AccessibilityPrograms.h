#pragma once
// Where the tests find the desktop's accessibility programs (the registry,
// the accessibility bus's launcher): one place, so that every desktop test
// looks in the same folders in the same order.

#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// The path of an accessibility program by its file name
// ("at-spi2-registryd"), or an empty text where none is found.
inline QString AccessibilityProgram(const QString& name)
{
    for (const char* folder : {"/usr/libexec/", "/usr/lib/at-spi2-core/"}) {
        const QString path = QString::fromLatin1(folder) + name;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// The environment an accessibility program runs in, made from `base`: one
// place for a registry a test starts itself and for one a bus starts on
// demand (the bus passes its own environment on). No desktop's settings
// store: its settings are kept in memory.
inline QProcessEnvironment AccessibilityEnvironment(QProcessEnvironment base)
{
    base.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return base;
}

} // namespace testsupport
