#pragma once
// The program's preferences: named values kept in memory as text and
// stored as one small file in the user's preferences folder, a key line
// and then a value line for every entry. Read once at start, written whole
// at exit; the setters never touch the file.

#include <QString>
#include <QStringList>

namespace TavoEasyPrefs {

// The file and the entries. Index 0 of both lists is an empty element that
// is never matched, read or written; entries occupy 1 to the last.
extern QString prefFile;
extern QStringList prefNames;
extern QStringList prefItems;

// Bind the file `name` in the preferences folder and load its entries
// after those already in memory, or create it empty when it is missing.
void InitPrefFile(const QString& name);

QString GetPrefString(const QString& key, const QString& defaultValue);
int GetPrefNumber(const QString& key, int defaultValue);
bool GetPrefBoolean(const QString& key, bool defaultValue);

void SetPrefString(const QString& key, const QString& value);
void SetPrefNumber(const QString& key, int value);
void SetPrefBoolean(const QString& key, bool value);

// Replace the file with all entries. The new file is written beside the
// old one ("<file>.tmp"), synced and renamed over it, and the folder is
// synced, so a failed write leaves the old file whole and a true return
// survives a power cut; the failure is logged and false returned. A temporary
// file left by an exit killed in the middle of a write is removed first.
bool WritePrefsFile();

// Back to the unbound state with no entries (for tests).
void Reset();

} // namespace TavoEasyPrefs
