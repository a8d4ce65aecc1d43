#pragma once
// The state the whole program shares, and the status log. Plain module
// state: every value is owned by whoever sets it; the UI thread and the
// cooperative threads use it without locks because they never run at the
// same time.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace Globals {

// Link and device state.
extern bool m_Networked;          // True: the amplifier is reached over TCP
extern QString m_IP;              // address of the amplifier's network server
// The amplifier's network address until the user chooses one.
inline const QString kDefaultIP = QStringLiteral("192.168.1.10");
extern int m_PortNum;             // TCP port of the amplifier's network server
extern QString m_FirmwareStatus;  // "Unknown", "Main" or "BootLoader"/"Bootloader" (compare without case)
extern double m_dwBaudRate;       // sensed serial speed in bit/s, 0 = not sensed
extern double m_dwMcuVersion;     // 100 x major + minor, 0 = not read
extern QString m_strMcuVersion;   // "NN.NN", "N/A" or "---"
extern int m_SerialNumber;        // 0 = not read

// User-interface state.
extern int m_TabPanel;            // 0 Port, 1 Firmware, 2 Operate, 3 Configuration, 4 Command Tester
extern bool m_AdvancedMode;
extern bool m_Verbose;            // verbose status lines are shown
extern bool m_PortCheck;
extern QString m_PortField;

// Folders and documents.
extern QString m_FolderPath;
extern QString m_ConfigFolderPath;
extern QString m_FaultFolderPath;
extern QString appHelpFolder;
extern QString fileToDisplay;

// The line being logged.
extern QString m_StatusMsg;
extern bool m_ifVerbose;
extern QString mTIMESTAMP;        // "HH:MM:SS "

// Firmware update, download and the tools.
extern bool m_loadingfirmware;    // the firmware load window is open
extern bool m_cancelling;
extern QString FTPFile;
extern bool FTPDone;
extern bool FTPError;
extern bool mRETR;
extern QString m_Data;
extern quint32 m_dwCrc32;
extern QString m_MessageWindowResponse;
extern QString m_VLATime;         // last amplifier clock reading, "YY-MM-DD hh:mm:ss"

// The one entry point of the status log. A verbose line is dropped unless
// m_Verbose is on. Lets the event loop run once before returning, so any
// pending timer, receive event or user action may run inside the call.
void SetStatusText(const QString& text, bool verbose);

// The same line written and shown at once, without running the event loop:
// for reports from inside a handler of a server line, which must not take
// a user's action (or delete its own object) while it runs.
void LogStatusText(const QString& text, bool verbose);

// n in upper-case hex, at least two digits: 10 -> "0A", 256 -> "100".
QString Hex2(int n);

// Time stamp of a status line for a given local time: "HH:MM:SS ".
QString TimeStampFor(const QDateTime& local);

// Sets mTIMESTAMP from the clock.
void UpdateTimeStamp();

// Writes the line held in m_StatusMsg / m_ifVerbose to the log or logs.
void SetStatus();

// Puts every value back to its start value (empty, 0, False). The program
// never does this as a whole; tests do between cases.
void Reset();

// The firmware state compared without regard to letter case.
bool IsMain();
bool IsBootLoader();
bool IsUnknown();

} // namespace Globals
