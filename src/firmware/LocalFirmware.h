#pragma once
// The local firmware folder: where the firmware files live by default,
// which file in it is the newest, and how its version is shown. Pure
// functions over names and paths; the main window's local-file check uses
// them and owns what is shown.

#include <QString>
#include <QStringList>

namespace VersionedFilename {
// File name (no folder) of the newest local firmware file; "-" when the
// last check found none, empty before the first check.
extern QString m_mstrPath;
} // namespace VersionedFilename

namespace firmware {

// "Vantorel" under the user's application-data folder, and the default
// firmware and configuration folders inside it. Empty when the system
// gives no application-data folder.
QString VantorelFolder();
QString DefaultFirmwareFolder();
QString DefaultConfigFolder();

// A folder path as stored: absolute and ending in "/", so that a file's
// path is the folder path followed directly by its name.
QString StoredFolderPath(const QString& folder);

// The names of the regular files in `folder` (a link to one counts), by
// name. Only such a file can be a firmware file: not a folder named like
// one, nor a FIFO, socket, device or broken link, which a read would hang
// on or fail.
QStringList RegularFileNames(const QString& folder);

// How a firmware file's name is read, by the local-file check and the
// download alike: `prefix`, the version part, ".hex" (prefix and extension
// in any letter case). VersionPart is the text between the two, or a null
// string when `name` is not of that shape.
QString VersionPart(const QString& name, const QString& prefix);
// The version a version part stands for, as 100 x major + minor: the
// number the part begins with (blanks before it skipped; digits, then
// optionally a point and more digits). "0130" and "130" are both 130,
// " 0160" is 160; a part that begins with no number is 0, which is no
// firmware version.
double VersionNumber(const QString& versionPart);

// Among `names`, those that begin with `prefix` and end in ".hex" (letter
// case ignored), the one whose version part (between the two) has the
// greatest version number; the first listed wins a tie and a number of 0
// is never chosen. Returns that version part, with its position in
// `index`; "" (and `index` untouched) when none qualifies.
QString GetNewestVersion(const QString& prefix, const QStringList& names, int& index);

// Creating the folder a user typed: "/" and "\" separate its parts,
// empty parts are skipped, and each missing part is made as a folder from
// the root down. Only an absolute path names a place: a relative one's
// first part is no volume.
enum class TypedFolder { Created, NoVolume, Failed };
// On Created, `folder` is the stored form of the last folder; on NoVolume,
// `firstPart` is the part that named no volume.
TypedFolder CreateTypedFolder(const QString& typed, QString& folder, QString& firstPart);

// A version part as shown: "0130" -> "01.30", "123" -> "01.23".
QString ShownVersion(const QString& versionPart);

// True when the available version is newer than the installed one, both
// as shown in the Firmware tab's labels. An installed "N/A" or "---" (no
// version read) never has anything newer.
bool IsNewer(const QString& availableText, const QString& installedText);

} // namespace firmware
