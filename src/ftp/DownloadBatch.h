#pragma once
// The files of a tree download on their way into place. Each is written
// under a temporary name beside its target; a batch of them is made durable
// with one flush, then each is moved over its target, then the moves are
// made durable. A crash at any point leaves every target with its old
// content or its whole new one; what a failed or abandoned batch wrote goes.
// One flush per batch, not one per file: a file's own sync costs
// milliseconds, more than fetching a small file takes.

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace ftp {

class DownloadBatch {
public:
    DownloadBatch() = default;
    ~DownloadBatch();
    DownloadBatch(const DownloadBatch&) = delete;
    DownloadBatch& operator=(const DownloadBatch&) = delete;

    // A new file for `target`, open for writing; null when it cannot be made.
    QFile* Open(const QString& target);
    // The file opened last is whole: it waits for the batch's commit.
    // False (and the file gone) when its last bytes cannot be written.
    bool Finish();
    // The file opened last goes.
    void Abandon();
    // Every finished file into place that can go; one that cannot (a
    // folder took its name meanwhile) loses only its own temporary. With
    // `failed`, the names of all files that could not go since the last
    // such report, refused ones too, are handed over there (", " between
    // them) and false returned when there are any; without it they wait
    // and the result says whether this commit placed every file.
    bool Commit(QString* failed = nullptr);
    // True when `target` can take a fetched file, as a single download
    // checks: no folder in its place, not a file that may not be written,
    // a name the folder takes.
    static bool CanReplace(const QString& target);
    // A file the walk did not fetch because its target cannot take it.
    void Refuse(const QString& name) { m_failed << name; }
    // Every file of the batch goes, the open one too.
    void Discard();
    // Finished files waiting for the commit, and their bytes.
    int Pending() const { return static_cast<int>(m_done.size()); }
    qint64 PendingBytes() const { return m_doneBytes; }

private:
    struct Entry {
        QString temporary;
        QString target;
    };
    std::unique_ptr<QFile> m_open;
    QString m_openTarget;
    std::vector<Entry> m_done;
    qint64 m_doneBytes = 0;
    QStringList m_failed; // names not put in place, not yet reported
};

} // namespace ftp
