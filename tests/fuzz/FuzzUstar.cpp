// The packed help book (a ustar archive) on arbitrary bytes, unpacked the
// way the help engine does it, into a new folder under a temporary folder
// of the run's own: nothing may appear anywhere but inside the new folder,
// and every entry the reader lists has its data inside the archive.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "help/CorvaneEngine.h"
#include "help/UstarReader.h"

#include <QFileInfo>

using fuzzsupport::Check;

namespace {

QString g_tempRoot; // what the engine sees as the system's temporary folder

} // namespace

int FuzzInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApp(argc, argv);
    g_tempRoot = QDir(fuzzsupport::TempFolder()).filePath(QStringLiteral("tmp"));
    Check(QDir().mkpath(g_tempRoot));
    qputenv("TMPDIR", QFile::encodeName(g_tempRoot));
    Check(QDir::tempPath() == QFileInfo(g_tempRoot).canonicalFilePath() || QDir::tempPath() == g_tempRoot);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::ClearPrompts();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    const QString archive = fuzzsupport::PutFile(QStringLiteral("book.vv"), bytes);

    help::UstarReader reader;
    if (reader.Open(archive)) {
        for (const help::UstarEntry& entry : reader.Entries()) {
            Check(entry.offset >= 0 && entry.size >= 0);
            if (!entry.folder && !entry.truncated) {
                Check(entry.offset + entry.size <= bytes.size());
                Check(reader.Data(entry) == bytes.mid(entry.offset, entry.size));
            }
        }
    }

    CorvaneEngine engine(QPoint(0, 0));
    engine.VVInitialize(archive);
    const QString folder = engine.HelpFolder;
    for (const QString& path : fuzzsupport::AllBelow(g_tempRoot)) {
        Check(!folder.isEmpty() && fuzzsupport::Inside(folder, path));
    }
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    // A folder made without the archive's help is left by no input.
    Check(fuzzsupport::AllBelow(g_tempRoot).isEmpty());
    return 0;
}
