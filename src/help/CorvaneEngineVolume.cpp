// Unpacking a help book packed in one file (a ustar archive) into a new
// temporary help folder.
#include "help/CorvaneEngine.h"
#include "help/UstarReader.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

const char* const kFolderText = "A temporary help folder for extracting the VirtualVolume files could not be created.";
const char* const kCopyText = "One or more VirtualVolume files could not be copied to the temporary help folder.";

void report(const char* text)
{
    CorvaneGlobals::CVError(QString::fromLatin1(text));
}

} // namespace

void CorvaneEngine::VVInitialize(const QString& name)
{
    // The volume is an ordinary file, so the help windows on the old
    // folder go and the folder is forgotten until the new one is made.
    for (CorvaneViewer* viewer : CorvaneGlobals::OpenViewers())
        viewer->close();
    HelpFolder.clear();

    // "Help", day of the year, hour, minute and second, then a unique tail:
    // always a new folder that only this user can read (mkdtemp makes it
    // 0700), so nothing another user placed there is ever written into.
    const QDateTime now = platform::CurrentClock().NowLocal();
    const QString stem = QStringLiteral("Help%1%2%3%4")
                             .arg(now.date().dayOfYear())
                             .arg(now.time().hour())
                             .arg(now.time().minute())
                             .arg(now.time().second());
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(stem + QStringLiteral("XXXXXX")));
    const char* made = mkdtemp(pattern.data());
    if (!made) {
        report(kFolderText);
        return;
    }
    HelpFolder = QFile::decodeName(made);

    help::UstarReader volume;
    if (!volume.Open(QFileInfo(name).absoluteFilePath())) {
        report(kFolderText);
        return;
    }
    for (const help::UstarEntry& entry : volume.Entries()) {
        if (!help::IsSafeEntryName(entry.name)) {
            // Nothing is written outside the new folder.
            report(kCopyText);
            continue;
        }
        VVExtract(volume, entry, QDir(HelpFolder).filePath(entry.name));
    }
}

void CorvaneEngine::VVExtract(const help::UstarReader& volume, const help::UstarEntry& source, const QString& target)
{
    if (source.folder) {
        QDir().mkpath(target);
        if (!QFileInfo(target).isDir())
            report(kFolderText);
        return;
    }
    const QString parent = QFileInfo(target).path();
    QDir().mkpath(parent);
    if (source.truncated || !QFileInfo(parent).isDir()) {
        report(kCopyText);
        return;
    }
    QFile out(target);
    const QByteArray data = volume.Data(source);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(data) != data.size() || !out.flush()) {
        const bool made = out.isOpen();
        out.close();
        if (made)
            out.remove(); // no half-written page is left behind
        report(kCopyText);
    }
}
