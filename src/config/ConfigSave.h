#pragma once
// Saving the amplifier's whole configuration memory to a configuration
// file, and what the save and the restore share: one of them at a time,
// the file chooser's filter, the progress sheet's placement.

#include <QString>

class QWidget;

namespace SaveRestoreConfig {

// The save step under way (or last run), for the failure status line.
extern QString m_ErrorText;

// Asks for a file (suggesting a time-stamped name), reads the 4096 memory
// blocks behind a progress sheet with Cancel and writes the file. The
// file appears, whole, only when every block was read and written: a
// failure or Cancel leaves any file of that name as it was. One status
// line tells the outcome. `mainWindow` parents the dialogs and the sheet.
bool Save(QWidget* mainWindow);

// "SN" + serial number + "." (main firmware only) + local date and time +
// ".VLA2200Config", e.g. SN01234.20240302T140509.VLA2200Config. May send
// "^sn;".
QString CreateTimeStampedFilename();

// True while a save or a restore asks the amplifier (the main window must
// not close); not while the user chooses a file or reads its messages.
bool IsBusy();

// For the save and the restore: holds the busy flag while it lives. It is
// let go before anything is told: under a message the main window may
// close, and the link is free for the look-out.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace SaveRestoreConfig
