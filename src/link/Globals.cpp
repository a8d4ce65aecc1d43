/*
 * Holds the program's shared state as plain variables and writes the status log from it. A line
 * goes from SetStatusText through LogStatusText, which drops unwanted verbose lines, to SetStatus,
 * which hands it to the host's activity log, the load window's log or both. The text and its
 * verbose flag travel in m_StatusMsg and m_ifVerbose, so both must be set before SetStatus runs.
 */
#include "link/Globals.h"

#include "link/LinkHost.h"
#include "platform/Clock.h"
#include "platform/Events.h"

#include <QDateTime>

namespace Globals {

bool m_Networked = false;
QString m_IP;
int m_PortNum = 0;
QString m_FirmwareStatus;
double m_dwBaudRate = 0;
double m_dwMcuVersion = 0;
QString m_strMcuVersion;
int m_SerialNumber = 0;

int m_TabPanel = 0;
bool m_AdvancedMode = false;
bool m_Verbose = false;
bool m_PortCheck = false;
QString m_PortField;

QString m_FolderPath;
QString m_ConfigFolderPath;
QString m_FaultFolderPath;
QString appHelpFolder;
QString fileToDisplay;

QString m_StatusMsg;
bool m_ifVerbose = false;
QString mTIMESTAMP;

bool m_loadingfirmware = false;
bool m_cancelling = false;
QString FTPFile;
bool FTPDone = false;
bool FTPError = false;
bool mRETR = false;
QString m_Data;
quint32 m_dwCrc32 = 0;
QString m_MessageWindowResponse;
QString m_VLATime;

// A variable added above needs its own line here, or its value carries over into the next test
// case.
void Reset()
{
    devlink::ForgetHoldForUser();
    m_Networked = false;
    m_IP.clear();
    m_PortNum = 0;
    m_FirmwareStatus.clear();
    m_dwBaudRate = 0;
    m_dwMcuVersion = 0;
    m_strMcuVersion.clear();
    m_SerialNumber = 0;
    m_TabPanel = 0;
    m_AdvancedMode = false;
    m_Verbose = false;
    m_PortCheck = false;
    m_PortField.clear();
    m_FolderPath.clear();
    m_ConfigFolderPath.clear();
    m_FaultFolderPath.clear();
    appHelpFolder.clear();
    fileToDisplay.clear();
    m_StatusMsg.clear();
    m_ifVerbose = false;
    mTIMESTAMP.clear();
    m_loadingfirmware = false;
    m_cancelling = false;
    FTPFile.clear();
    FTPDone = false;
    FTPError = false;
    mRETR = false;
    m_Data.clear();
    m_dwCrc32 = 0;
    m_MessageWindowResponse.clear();
    m_VLATime.clear();
}

QString TimeStampFor(const QDateTime& local)
{
    return local.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ');
}

void UpdateTimeStamp()
{
    mTIMESTAMP = TimeStampFor(platform::CurrentClock().NowLocal());
}

void SetStatus()
{
    UpdateTimeStamp();
    // While a firmware load runs, verbose lines go to the load window only:
    // they are the loader's block-by-block trace.
    if (!m_loadingfirmware || !m_ifVerbose)
        devlink::host().AppendActivityLog(mTIMESTAMP + m_StatusMsg + QLatin1Char('\n'));
    // During a load a plain line reaches both logs, but the load window's copy has no time stamp.
    if (m_loadingfirmware)
        devlink::host().AppendLoadWindowLog(m_StatusMsg + QLatin1Char('\n'));
}

void LogStatusText(const QString& text, bool verbose)
{
    UpdateTimeStamp();
    m_ifVerbose = verbose;
    // A dropped line has already changed the stamp and m_ifVerbose, while m_StatusMsg keeps the
    // last line let through.
    if (!(verbose && !m_Verbose)) {
        m_StatusMsg = text;
        SetStatus();
    }
}

void SetStatusText(const QString& text, bool verbose)
{
    LogStatusText(text, verbose);
    // Runs even when the line was dropped, so shared state may differ after any call.
    platform::DoEvents();
}

QString Hex2(int n)
{
    const QString digits = QString::number(static_cast<uint>(n), 16).toUpper();
    // A negative n gets no padding: the unsigned cast turns -1 into "FFFFFFFF".
    return n >= 0 && n < 16 ? QLatin1Char('0') + digits : digits;
}

bool IsMain()
{
    return m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0;
}

bool IsBootLoader()
{
    return m_FirmwareStatus.compare(QLatin1String("BootLoader"), Qt::CaseInsensitive) == 0;
}

bool IsUnknown()
{
    // An empty status, as at start, is not "Unknown": all three tests then return false.
    return m_FirmwareStatus.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0;
}

} // namespace Globals
