// The preferences reader on arbitrary file contents: whatever it reads, it
// writes back so that the next start reads the very same entries, and the
// typed getters never fail.

#include "FuzzTarget.h"
#include "link/TavoEasyPrefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

const QString kName = QStringLiteral("VLA2200UtilPrefs");

QString PrefsPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(kName);
}

} // namespace

int FuzzInitialize(int* argc, char*** argv)
{
    static int appArgc = 1;
    static char* appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    static QCoreApplication app(appArgc, appArgv);
    // Preferences of its own, in a folder removed at exit.
    static QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(PrefsPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TavoEasyPrefs::Reset();
    TavoEasyPrefs::InitPrefFile(kName);
    const QStringList names = TavoEasyPrefs::prefNames;
    const QStringList items = TavoEasyPrefs::prefItems;
    if (names.size() != items.size() || names.isEmpty())
        std::abort();
    for (qsizetype i = 1; i < names.size(); ++i) {
        TavoEasyPrefs::GetPrefNumber(names[i], 0);
        TavoEasyPrefs::GetPrefBoolean(names[i], false);
    }

    if (!TavoEasyPrefs::WritePrefsFile())
        std::abort();
    TavoEasyPrefs::Reset();
    TavoEasyPrefs::InitPrefFile(kName);
    if (TavoEasyPrefs::prefNames != names || TavoEasyPrefs::prefItems != items)
        std::abort();
    return 0;
}
