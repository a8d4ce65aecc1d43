// Directory listings on arbitrary text: each line reads into a record, and
// a whole listing given to the tree builder either is refused whole or
// adds only nodes whose paths are the listed directory plus one safe name.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "ftp/FTPDirList.h"

#include <QStringDecoder>

using fuzzsupport::Check;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const QString listing = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : listing.split(QStringLiteral("\r\n"))) {
        ftp::ParseDirListLine(line);
        ftp::Squeeze(line, QStringLiteral(" \t"));
    }

    const QString cwd = QStringLiteral("/top");
    std::vector<ftp::FTPDirectoryClass> tree;
    tree.emplace_back(cwd, QString());
    const ftp::DirListingOutcome outcome = ftp::ParseDirectoryList(listing, tree, 0, cwd);
    if (outcome.refused) {
        Check(tree.size() == 1 && tree[0].GetFileCount() == -1 && tree[0].GetSubDirectoryCount() == -1);
        return 0;
    }
    for (size_t i = 1; i < tree.size(); ++i) {
        const QString name = tree[i].GetName();
        Check(name.startsWith(cwd + QLatin1Char('/')));
        Check(ftp::IsSafeListedName(name.mid(cwd.size() + 1)));
        Check(tree[i].GetParentDirectoryName() == cwd);
    }
    // Every file handed out is a safe name, each once.
    ftp::FTPDirectoryClass& top = tree[0];
    for (qint64 left = top.GetFileCount(); left >= 0; --left) {
        const QString file = top.GetNextFileName();
        Check(ftp::IsSafeListedName(file));
        top.DeleteFile(file);
        Check(top.GetFileCount() == left - 1);
    }
    // And every subdirectory's path, then an empty text.
    for (size_t i = 1; i < tree.size(); ++i)
        Check(!top.GetNextSubDirectoryName().isEmpty());
    Check(top.GetNextSubDirectoryName().isEmpty());
    // An index outside the tree changes nothing.
    const size_t nodes = tree.size();
    ftp::ParseDirectoryList(listing, tree, qint64(nodes), cwd);
    Check(tree.size() == nodes);
    return 0;
}
