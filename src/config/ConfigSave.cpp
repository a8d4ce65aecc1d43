#include "config/ConfigSave.h"

#include "config/ConfigFile.h"
#include "dialogs/ProgressWin.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "link/Telling.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <optional>

namespace SaveRestoreConfig {

QString m_ErrorText;

namespace {

bool g_busy = false;

const QString kExtension = QStringLiteral(".VLA2200Config");

void Status(const QString& text)
{
    Globals::SetStatusText(text, false);
}

QString NotSavedBecauseSilent()
{
    return QStringLiteral("Configuration was not saved - ") + devlink::LinkLossAdvice();
}

// The amplifier said nothing: the user is told over the window they are
// at, not only in the Firmware tab's log, and as of when: the link may be
// back long before the message is closed.
void TellNotSavedBecauseSilent(devlink::Telling& told)
{
    Status(NotSavedBecauseSilent());
    told.Tell(QStringLiteral("Configuration was not saved."), LinkLossAdviceAsOfNow());
}

// One save: the file being written and the sheet that shows it.
class SaveJob {
public:
    SaveJob(QSaveFile& file, dialogs::ProgressWin* sheet, devlink::Telling& told)
        : m_file(file), m_sheet(sheet), m_told(told)
    {
    }

    bool Run();
    // Told once the sheet has closed: why the save stopped, in a message
    // of its own, when the step that failed has one.
    bool Told() const { return !m_told.Empty(); }

private:
    bool Cancelled() const { return !m_sheet || m_sheet->m_CancelRequested; }
    bool WriteLine(const QString& text);
    bool SaveCreationTime();
    bool SaveVLA2200UtilVersionInfo();
    bool SaveFirmwareRevisionInfo();
    bool SaveVLA2200SerialNumber();
    bool SaveEEPROMData();

    QSaveFile& m_file;
    QPointer<dialogs::ProgressWin> m_sheet;
    devlink::Telling& m_told;
};

bool SaveJob::WriteLine(const QString& text)
{
    CalcCrc32(text);
    const QByteArray line = text.toLatin1() + "\r\n";
    return m_file.write(line) == line.size();
}

bool SaveJob::SaveCreationTime()
{
    m_ErrorText = QStringLiteral("Error saving creation time.");
    const QDateTime now = platform::CurrentClock().NowLocal();
    const bool ok = WriteLine(CreationLine(now)) && WriteLine(QLatin1String(kDoNotEditLine)) &&
                    WriteLine(QLatin1String(kMakeChangesLine));
    return ok && !Cancelled();
}

bool SaveJob::SaveVLA2200UtilVersionInfo()
{
    m_ErrorText = QStringLiteral("Error writing VLA2200 Utility Revision");
    const bool ok = WriteLine(UtilityRevisionLine(devlink::host().ShortVersion()));
    return ok && !Cancelled();
}

bool SaveJob::SaveFirmwareRevisionInfo()
{
    m_ErrorText = QStringLiteral("Error writing MCU Revision.");
    if (Cancelled())
        return false;
    return WriteLine(FirmwareRevisionLine(Globals::m_strMcuVersion));
}

bool SaveJob::SaveVLA2200SerialNumber()
{
    m_ErrorText = QStringLiteral("Error writing Serial Number.");
    if (!Globals::IsMain())
        return !Cancelled();
    // A serial number that did not come would be written as 00000, which
    // this amplifier's restore then refuses: the step fails instead.
    // Nor is a cut or garbled one written as some other number.
    const std::optional<int> number = ReadSerialNumber();
    if (!number)
        return false;
    devlink::AdoptSerialNumber(*number);
    return WriteLine(SerialNumberLine(*number));
}

bool SaveJob::SaveEEPROMData()
{
    m_ErrorText = QStringLiteral("Error writing EEPROM Data.");
    if (m_sheet)
        m_sheet->ProgressBar1()->setMaximum(int(kMemorySize));
    int progress = 0;
    for (quint32 address = 0; address < kMemorySize; address += kBlockSize) {
        if (Cancelled())
            return false;
        const QString request = FormatERCommand(address, kBlockSize);
        const QString reply = SendCommandGetResponse(request);
        if (!IsGoodERReply(request, reply, kBlockSize)) {
            // Nothing at all came back: say so, and what to do about it.
            m_told.Tell(QStringLiteral("*Unable to read EEPROM address ") + Hex32(address),
                        devlink::Transport().LastRequestUnanswered() ? LinkLossAdviceAsOfNow() : QString());
            return false;
        }
        if (!WriteLine(MemLine(address, ERReplyData(reply, kBlockSize))))
            return false;
        progress += kBlockSize;
        if (m_sheet) {
            m_sheet->ProgressBar1()->SetValue(progress);
            m_sheet->ProgressBar1()->repaint();
        }
    }
    return WriteLine(CrcLine(Globals::m_dwCrc32));
}

bool SaveJob::Run()
{
    bool ok = SaveCreationTime();
    if (ok) {
        devlink::Transport().Write(QStringLiteral("^cf;"));
        platform::DoEvents(200);
    }
    ok = ok && SaveVLA2200UtilVersionInfo() && SaveFirmwareRevisionInfo() && SaveVLA2200SerialNumber() &&
         SaveEEPROMData();
    return ok;
}

} // namespace

BusyScope::BusyScope()
{
    g_busy = true;
}

BusyScope::~BusyScope()
{
    g_busy = false;
}

bool IsBusy()
{
    return g_busy;
}

QString CreateTimeStampedFilename()
{
    QString name;
    if (Globals::IsMain()) {
        // A number not read whole names the file SN00000, and is never
        // taken for the amplifier's.
        const std::optional<int> number = ReadSerialNumber();
        if (number)
            devlink::AdoptSerialNumber(*number);
        name = QStringLiteral("SN%1.").arg(number.value_or(0), 5, 10, QLatin1Char('0'));
    }
    return name + platform::CurrentClock().NowLocal().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + kExtension;
}

namespace {

bool ReplaceConfirmed(const QString& path, QWidget* parent)
{
    const QString question =
        QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(QFileInfo(path).fileName());
    return platform::prompts().Ask(question, {}, {QStringLiteral("Yes"), QStringLiteral("No")}, 1, 1, parent) == 0;
}

} // namespace

bool Save(QWidget* mainWindow)
{
    if (g_busy)
        return false;
    // Busy while the amplifier is asked, not while the user reads or
    // chooses: under a message or the file chooser the link is free.
    std::optional<BusyScope> busy(std::in_place);
    devlink::Telling told;
    Globals::m_dwCrc32 = 0;
    const QString suggested = CreateTimeStampedFilename();
    // The serial number's request went unanswered and the amplifier does
    // not give its name either: no file to choose.
    const bool silent = Globals::IsMain() && devlink::ConcludeIfSilent();
    busy.reset();
    if (silent) {
        TellNotSavedBecauseSilent(told);
        told.TellNow(mainWindow);
        return false;
    }
    QString path = platform::prompts().ChooseSaveFile(
        QStringLiteral("Save As"), Globals::m_ConfigFolderPath, suggested,
        QStringLiteral("VLA2200 Configuration File (*.VLA2200Config)"), mainWindow);
    if (path.isEmpty())
        return false;
    if (!path.endsWith(kExtension, Qt::CaseInsensitive)) {
        path += kExtension;
        // The chooser asked only about the name as typed; the completed
        // name may be an earlier save.
        if (QFileInfo::exists(path) && !ReplaceConfirmed(path, mainWindow))
            return false;
    }
    Globals::m_ConfigFolderPath = QFileInfo(path).absolutePath();

    // Nothing is created, and no file replaced, unless main firmware can
    // answer the reads.
    if (Globals::IsUnknown()) {
        TellNotSavedBecauseSilent(told);
        told.TellNow(mainWindow);
        return false;
    }
    if (!Globals::IsMain()) {
        Status(QStringLiteral("Configuration was not saved - The VLA2200 is not running its main firmware."));
        return false;
    }
    // Written beside the chosen name and put in its place only when whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Status(QStringLiteral("Configuration was not saved - Cannot create the file: ") + file.errorString());
        return false;
    }

    busy.emplace();
    Status(QStringLiteral("Saving VLA2200 Configuration"));
    QPointer<dialogs::ProgressWin> sheet = &dialogs::ProgressWin::Instance();
    sheet->StaticText1()->setText(QStringLiteral("Saving VLA2200 Configuration"));
    sheet->ProgressBar1()->SetValue(0);
    if (mainWindow)
        sheet->PlaceOver(*mainWindow);
    sheet->ShowWithin(mainWindow);

    SaveJob job(file, sheet, told);
    bool ok = job.Run();
    if (ok && !file.commit()) {
        ok = false;
        m_ErrorText = QStringLiteral("Error writing EEPROM Data.");
    }
    if (ok) {
        Status(QStringLiteral("Configuration was saved"));
    } else {
        file.cancelWriting();
        if (!sheet || sheet->m_CancelRequested) {
            Status(QStringLiteral("Configuration Save was canceled"));
        } else if (devlink::Transport().LastRequestUnanswered() && devlink::ConcludeIfSilent()) {
            // A step with no message of its own says why here.
            if (job.Told())
                Status(NotSavedBecauseSilent());
            else
                TellNotSavedBecauseSilent(told);
        } else {
            Status(QStringLiteral("Configuration was not saved - ") + m_ErrorText);
        }
    }
    if (sheet)
        sheet->close();
    // Over the main window, which nothing that happens to the link closes:
    // a message on the sheet would go with it.
    busy.reset();
    told.TellNow(mainWindow);
    return ok;
}

} // namespace SaveRestoreConfig
