#pragma once
// What several fuzz targets need: a check that ends the run as a finding,
// an application object (offscreen), the recording prompts in place of
// message boxes, a private temporary folder and the input as a file in it.

#include "platform/Prompts.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace fuzzsupport {

// Ends the run as a finding when a property does not hold.
inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// A target's application object, made once for the whole run and never
// destroyed. A run ends by exit (libFuzzer's too), and an application
// object that is a static would be destroyed there after Qt's own static
// objects made since, which its end still reaches: Qt 6.8's TLS back end
// is cleaned up when the application is destroyed.
template <typename App>
App& ImmortalApp(int* argc, char*** argv)
{
    static int appArgc = 1;
    static char* appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    static App& app = *new App(appArgc, appArgv);
    return app;
}

// A widgets application (offscreen unless told otherwise) and prompts that
// only record, made once for the whole run.
inline void StartApp(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ImmortalApp<QApplication>(argc, argv);
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
}

// The prompts recorded so far, dropped between inputs so that a long run
// does not pile them up.
inline void ClearPrompts()
{
    if (auto* scripted = dynamic_cast<platform::ScriptedPrompts*>(&platform::prompts()))
        scripted->Clear();
}

// The run's own temporary folder, removed at exit.
inline QString TempFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

// `bytes` written to the file `name` of the run's folder; its path.
inline QString PutFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(TempFolder()).filePath(name);
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(bytes) == bytes.size());
    return path;
}

// Every path below `root`, links included and not followed.
inline QStringList AllBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// Whether `path` is `folder` itself or lies inside it (by their texts).
inline bool Inside(const QString& folder, const QString& path)
{
    const QString relative = QDir(folder).relativeFilePath(path);
    return relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../")) &&
           !QDir::isAbsolutePath(relative);
}

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace fuzzsupport
