#pragma once
// Where the tests find the desktop's accessibility programs (the registry,
// the accessibility bus's launcher): one place, so that every desktop test
// looks in the same folders in the same order.

#include <QFile>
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

} // namespace testsupport
