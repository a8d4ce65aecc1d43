#pragma once
// What both firmware downloads (the FTP client's and curl's) share: which
// listed file to fetch, the staging folder that keeps half-fetched files
// away from the firmware folder, and curl's argument lists and output lines.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace firmware {

inline constexpr auto kFirmwarePrefix = "vla2200fw";
inline constexpr auto kReleaseNotes = "vla2200fwnotes.rtf";
inline constexpr auto kServerDirectory = "/VLA2200/firmware";

// A listed name that may become a local file name: not empty, no "/" or
// "\", no control character, not "." or "..".
bool IsSafeListedName(const QString& name);

// The server listing's newest firmware file (entries trimmed) when its
// version is above that of `localVersion` (the newest local file's version
// part); "" when there is none. Versions are read as the local-file check
// reads them (VersionPart, VersionNumber). Only a name the download can
// fetch competes: "vla2200fw", digits, ".hex" (any letter case), safe as a
// local name. A firmware name that fails this is added to `refused`, and
// also to `refusedNewer` when its version is above the local one: a newer
// release the download cannot fetch.
QString ChooseNewerFile(const QStringList& listing, const QString& localVersion, QStringList* refused = nullptr,
                        QStringList* refusedNewer = nullptr);

// A staging folder inside the firmware folder. Files are fetched into it
// and moved to their final names only once they are whole (and, for
// firmware, verified). Whatever an earlier download left there is removed
// when a download starts.
class Staging {
public:
    // `folderPath` is the firmware folder as stored (ending in "/"), read
    // once for the whole download.
    explicit Staging(QString folderPath);
    // Removes leftovers and creates the folder; false, with Error(), when
    // it can't. A staging path that is a symbolic link or no folder is
    // refused and left as it is: nothing outside the firmware folder may be
    // deleted or written.
    bool Prepare();
    QString Error() const { return m_error; }
    // The staging folder, ending in "/".
    QString Path() const;
    QString FolderPath() const { return m_folder; }
    // The staged file `name` as a path.
    QString StagedFile(const QString& name) const { return Path() + name; }
    // Moves the staged file over the firmware folder's file of that name in
    // one step; false (staged file removed) when it can't.
    bool Keep(const QString& name);
    // Removes the staged file.
    void Discard(const QString& name);
    // Removes the staging folder, if it is one.
    void Remove();

private:
    // The staging path is a folder of its own, not a link to one.
    bool IsOwnFolder() const;

    QString m_folder;
    QString m_error;
};

// curl's arguments: the listing of the server's firmware folder, and the
// fetch of the named files into the working directory. No shell is
// involved; the URL names the ftp scheme so curl never guesses.
QStringList CurlListArguments();
QStringList CurlFetchArguments(const QStringList& names);

// Splits curl's output into whole lines (ended by LF or CR) across output
// events: a line cut between two events comes out once, whole, with the
// second. Empty lines come out too; callers skip them.
// A redraw of curl's progress meter, in any of its forms: its animation
// or its bar of "#" with a percentage. curl's connection line carries
// "(#0)", so a "#" alone is no sign.
bool IsProgressBar(const QString& line);

class CurlLines {
public:
    QStringList Feed(const QByteArray& bytes);

private:
    QByteArray m_partial;
};

} // namespace firmware
