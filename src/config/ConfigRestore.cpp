#include "config/ConfigRestore.h"

#include "config/ConfigFile.h"
#include "config/ConfigSave.h"
#include "config/ResetMcu.h"
#include "dialogs/ProgressWin.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "link/Telling.h"
#include "platform/Events.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <optional>

namespace SaveRestoreConfig {

namespace {

const QString kAltered = QStringLiteral("The configuration file has been altered after it was saved.\n\n"
                                        "Cannot restore from a modified configuration file.");

// A saved file is 4103 lines of at most about 150 bytes, some 600 KB; a
// file several times that size is no saved configuration, and reading it
// whole would only hold the window up.
constexpr qint64 kMaxFileSize = 2 * 1024 * 1024;

void Message(const QString& text, QWidget* parent, const QString& explanation = {})
{
    platform::prompts().Message(text, explanation, parent);
}

const QString kPartial = QStringLiteral("The VLA2200 now holds part of this configuration file. "
                                        "Restoring the file again completes it.");

// How often a block the amplifier does not hold is written before the
// restore gives up on it.
constexpr int kWriteTries = 3;

// What writing one block came to.
enum class Block { Held, NotHeld, Silent };

// Whether the amplifier's memory at `address` reads back whole as `data`.
// A read-back garbled, cut short or of another block shows nothing held.
bool HoldsBlock(quint32 address, const QByteArray& data)
{
    const QString request = FormatERCommand(address, quint8(data.size()));
    const QString reply = SendCommandGetResponse(request);
    return IsGoodERReply(request, reply, int(data.size())) &&
           QByteArray::fromHex(devlink::AmpBytes(ERReplyData(reply, int(data.size()))).value_or(QByteArray())) == data;
}

// Writes one block until the amplifier holds it. The amplifier's echo of
// the write's address and count is the confirmation; any other answer (a
// refusal "^EW?;", a garbled echo, another block's echo, none) has the
// block read back and compared with the file, and written again while it
// differs.
Block WriteBlock(quint32 address, const QByteArray& data)
{
    // The write and its read-back are one exchange: nothing else asks the
    // amplifier between them. Nothing is told inside it.
    const devlink::ExchangeScope exchange;
    const QString write = FormatEWCommand(address, quint8(data.size()), data);
    DataIO& io = devlink::Transport();
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        if (devlink::ConfirmsWrite(devlink::AmpBytes(write).value_or(QByteArray()),
                                   devlink::AmpBytes(SendCommandGetResponse(write)).value_or(QByteArray())))
            return Block::Held;
        // A link that closed meanwhile reads nothing back.
        if (io.ClosedNotByUs())
            return Block::Silent;
        if (HoldsBlock(address, data))
            return Block::Held;
        // Not even the read-back was answered: the amplifier fell silent.
        if (io.LastRequestUnanswered())
            return Block::Silent;
    }
    return Block::NotHeld;
}

// What the restore has to tell at its end goes over the main window once
// the sheet has closed: a message that stood on the sheet would go with it.

// One restore: the file's one copy in memory, the sheet, and the state the
// line handlers share across a pass.
class RestoreJob {
public:
    // `busy` is held while the job asks the amplifier; the job lets it go
    // while the user answers its question.
    RestoreJob(QByteArray file, dialogs::ProgressWin* sheet, std::optional<BusyScope>& busy, devlink::Telling& told)
        : m_file(std::move(file)), m_sheet(sheet), m_busy(busy), m_told(told)
    {
    }

    // One pass over the file from its start; fWrite false sends nothing.
    bool RestoreData(bool fWrite);

    bool Cancelled() const { return !m_sheet || m_sheet->m_CancelRequested; }
    // Blocks the amplifier has taken.
    int Written() const { return m_written; }

    // Keeps a message for the end of the restore.
    void Tell(const QString& text, const QString& explanation = {}) { m_told.Tell(text, explanation); }

    qint64 m_wLines = 0;
    bool m_fCrcLineFound = false;
    bool m_fCrcVerified = false;
    bool m_fErrorStop = false;
    bool m_SerialNumberMismatch = false;

private:
    enum class MemResult { Done, Refused, NotWritten };
    MemResult DoMemLine(const QString& line, bool fWrite);
    bool DoSerialNumberLine(const QString& line);
    bool DoCrcLine(const QString& line);
    void Step();

    QByteArray m_file;
    QPointer<dialogs::ProgressWin> m_sheet;
    std::optional<BusyScope>& m_busy;
    int m_progress = 0;
    int m_written = 0;
    devlink::Telling& m_told;

public:
    // A write, or the serial-number question, went unanswered: the
    // amplifier fell silent.
    bool m_silent = false;

private:
    bool m_amplifierAsked = false;
    std::optional<int> m_amplifierSerial;
};

void RestoreJob::Step()
{
    ++m_progress;
    if (m_sheet) {
        m_sheet->ProgressBar1()->SetValue(m_progress);
        m_sheet->ProgressBar1()->repaint();
    }
}

bool RestoreJob::DoSerialNumberLine(const QString& line)
{
    const int fileSerial = SerialNumberOf(line);
    m_fErrorStop = false;
    m_SerialNumberMismatch = false;
    // Compared with what the amplifier says now, asked once per restore:
    // the number kept from the identification may not have been read
    // whole, or may be another amplifier's that was plugged in since.
    if (!m_amplifierAsked) {
        m_amplifierAsked = true;
        m_amplifierSerial = ReadSerialNumber();
        if (m_amplifierSerial)
            devlink::AdoptSerialNumber(*m_amplifierSerial);
        else
            m_silent = devlink::Transport().LastRequestUnanswered();
    }
    if (!m_amplifierSerial) {
        Tell(QStringLiteral("The Serial Number of your VLA2200 could not be read.\nRestore cannot continue."),
             m_silent ? LinkLossAdviceAsOfNow() : QString());
        m_fErrorStop = true;
        return true;
    }
    if (fileSerial == *m_amplifierSerial)
        return true;
    const QString mismatch = QStringLiteral("The Serial Number within the restore file\n"
                                            "does not match the Serial Number of your VLA2200.");
    if (!Globals::m_AdvancedMode) {
        Tell(mismatch + QStringLiteral("\nRestore cannot continue."));
        m_fErrorStop = true;
        return true;
    }
    // The user reads and answers with the link free: the look-out goes on,
    // and a loss meanwhile is concluded at once.
    m_busy.reset();
    const int answer = platform::prompts().Ask(
        mismatch, QStringLiteral("Press No to abandon restore\nPress Yes to continue anyway."),
        {QStringLiteral("No"), QStringLiteral("Yes")}, 0, 0, m_sheet);
    m_busy.emplace();
    if (answer != 1) {
        m_fErrorStop = true;
        return true;
    }
    // The answer is about the amplifier that was asked: one lost, or found
    // again (perhaps another), while the question stood is written nothing.
    if (!Globals::IsMain()) {
        Tell(QStringLiteral("The link to the VLA2200 was lost while the question was open.\nRestore cannot continue."),
             Globals::IsUnknown() ? LinkLossAdviceAsOfNow() : QString());
        m_fErrorStop = true;
        return true;
    }
    if (Globals::m_SerialNumber != *m_amplifierSerial) {
        const QString other = Globals::m_SerialNumber > 0
                                  ? QStringLiteral("S/N %1").arg(Globals::m_SerialNumber, 5, 10, QLatin1Char('0'))
                                  : QStringLiteral("one whose serial number could not be read");
        Tell(QStringLiteral("While the question was open, the VLA2200 S/N %1 was replaced by another: %2.\n"
                            "Restore cannot continue.")
                 .arg(*m_amplifierSerial, 5, 10, QLatin1Char('0'))
                 .arg(other));
        m_fErrorStop = true;
        return true;
    }
    m_SerialNumberMismatch = true;
    return true;
}

bool RestoreJob::DoCrcLine(const QString& line)
{
    m_fCrcVerified = false;
    m_fCrcLineFound = false;
    quint32 value = 0;
    if (!ParseCrcLine(line, value))
        return false;
    m_fCrcLineFound = true;
    if (value == ~Globals::m_dwCrc32) {
        m_fCrcVerified = true;
        return true;
    }
    Tell(CrcCompareMessage(value, Globals::m_dwCrc32));
    return false;
}

RestoreJob::MemResult RestoreJob::DoMemLine(const QString& line, bool fWrite)
{
    quint32 address = 0;
    QByteArray data;
    if (!ParseMemLine(line, address, data))
        return MemResult::Refused;
    if (!fWrite || address >= kFaultRingStart)
        return MemResult::Done;
    int count = kBlockSize;
    if (address == 0 && !m_SerialNumberMismatch) {
        // The line's bytes 16 to 63; the first 16 stay in the amplifier.
        address = kProtectedBytes;
        count = kBlockSize - int(kProtectedBytes);
    } else if (address < 0x100 && m_SerialNumberMismatch) {
        // Another amplifier's identity block stays out.
        return MemResult::Done;
    }
    Step();
    const Block block = WriteBlock(address, data.left(count));
    if (block != Block::Held) {
        m_silent = block == Block::Silent;
        QStringList why;
        if (m_silent)
            why << LinkLossAdviceAsOfNow();
        else
            why << QStringLiteral("The VLA2200 did not take this block: written %1 times, it never "
                                  "read back as the file has it.")
                       .arg(kWriteTries);
        // The blocks before this one are in the amplifier already.
        if (m_written > 0)
            why << kPartial;
        Tell(QStringLiteral("*Unable to write EEPROM address ") + Hex32(address), why.join(QStringLiteral("\n\n")));
        return MemResult::NotWritten;
    }
    ++m_written;
    return MemResult::Done;
}

bool RestoreJob::RestoreData(bool fWrite)
{
    bool result = true;
    m_wLines = 0;
    Globals::m_dwCrc32 = 0;
    LineReader reader(m_file);
    QString line;
    while (reader.GetLine(line)) {
        ++m_wLines;
        if (IsSerialNumber(line)) {
            result = DoSerialNumberLine(line);
            if (!result || m_fErrorStop)
                return false;
        } else if (IsCrc32(line)) {
            result = DoCrcLine(line);
            if (!result) {
                Tell(m_fCrcLineFound ? QStringLiteral("The configuration file has been altered after it\n"
                                                      "was saved. Cannot restore from a modified \n"
                                                      "configuration file.")
                                     : QStringLiteral("The configuration file is incomplete.\n"
                                                      "Cannot restore from an incomplete \n"
                                                      "configuration file."));
                break;
            }
        } else if (IsMem(line)) {
            m_fCrcVerified = false;
            switch (DoMemLine(line, fWrite)) {
            case MemResult::Done:
                result = true;
                break;
            case MemResult::Refused:
                // A line no save writes: the file was changed by hand.
                Tell(kAltered);
                return false;
            case MemResult::NotWritten:
                return false;
            }
        }
        platform::DoEvents(-1);
        if (Cancelled()) {
            result = false;
            break;
        }
    }
    if (result && fWrite) {
        if (m_sheet) {
            m_sheet->ProgressBar1()->setMaximum(0);
            m_sheet->StaticText1()->setText(QStringLiteral("Resetting MCU"));
            m_sheet->repaint();
        }
        ResetMcu();
        platform::DoEvents(100);
        devlink::Transport().Flush();
    }
    return result;
}

} // namespace

bool Restore(QWidget* mainWindow)
{
    if (IsBusy())
        return false;
    // Busy while the amplifier is asked, not while the user chooses or
    // reads: under the file chooser and the refusals the link is free.
    const QString path = platform::prompts().ChooseOpenFile(
        QStringLiteral("Select VLA2200Config file"), Globals::m_ConfigFolderPath,
        QStringLiteral("VLA2200 Configuration File (*.VLA2200Config);;Windows VLA2200 Config File (*.VLA2200Config)"),
        mainWindow);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    Globals::m_ConfigFolderPath = info.absolutePath();
    if (info.fileName().right(13).compare(QLatin1String("VLA2200Config"), Qt::CaseInsensitive) != 0) {
        Message(QStringLiteral("This is not a valid VLA2200Config file!\nRestore canceled."), mainWindow);
        return false;
    }
    // Read once: both passes work on this copy, so what is written is
    // exactly what was verified. Never more than a saved file can be: a
    // file that grows while it is read is refused as well.
    QFile file(path);
    QByteArray content;
    bool opened = file.open(QIODevice::ReadOnly);
    if (opened && file.size() <= kMaxFileSize) {
        content = file.read(kMaxFileSize + 1);
        opened = file.error() == QFileDevice::NoError;
    }
    const bool tooLarge = opened && (file.size() > kMaxFileSize || content.size() > kMaxFileSize);
    file.close();
    if (tooLarge) {
        Message(QStringLiteral("The file is far larger than a saved configuration can be.\n\n"
                               "Cannot restore from this file."),
                mainWindow);
        opened = false;
    }

    bool result = false;
    QPointer<dialogs::ProgressWin> sheet;
    std::unique_ptr<RestoreJob> job;
    std::optional<BusyScope> busy;
    devlink::Telling told;
    // The amplifier may have been lost, or replaced by its boot loader,
    // while the user chose: the restore does not start, and says why.
    if (opened && !Globals::IsMain())
        told.Tell(QStringLiteral("Configuration was not restored."),
                  Globals::IsUnknown() ? LinkLossAdviceAsOfNow()
                                       : QStringLiteral("The VLA2200 is not running its main firmware."));
    else if (!opened && !tooLarge)
        told.Tell(QStringLiteral("Configuration was not restored."),
                  QStringLiteral("The file could not be read: ") + file.errorString());
    if (Globals::IsMain() && opened) {
        busy.emplace();
        Globals::SetStatusText(QStringLiteral("Verifying configuration file"), true);
        sheet = &dialogs::ProgressWin::Instance();
        sheet->StaticText1()->setText(QStringLiteral("Verifying configuration file"));
        sheet->ProgressBar1()->SetValue(0);
        if (mainWindow)
            sheet->PlaceOver(*mainWindow);
        sheet->ShowWithin(mainWindow);
        sheet->repaint();
        platform::DoEvents(-1);

        job = std::make_unique<RestoreJob>(content, sheet, busy, told);
        result = job->RestoreData(false);
        if (result && !job->m_fCrcLineFound) {
            job->Tell(QStringLiteral("The configuration file is incomplete.\n\n"
                                     "Cannot restore from an incomplete configuration file."));
            result = false;
        }
        if (result && !job->m_fCrcVerified) {
            job->Tell(kAltered);
            result = false;
        }
        if (result) {
            devlink::Transport().Write(QStringLiteral("^cf;"));
            platform::DoEvents(200);
        }
        if (result && !job->Cancelled()) {
            Globals::SetStatusText(QStringLiteral("Restoring configuration"), false);
            if (sheet) {
                sheet->ProgressBar1()->SetValue(0);
                sheet->StaticText1()->setText(QStringLiteral("Restoring configuration"));
                sheet->StaticText1()->repaint();
                // One step per block; a value past the maximum shows full.
                sheet->ProgressBar1()->setMaximum(int(qMax<qint64>(job->m_wLines - 520, 1)));
            }
            result = job->RestoreData(true);
        } else if (result) {
            result = false;
        }
    }

    // The sheet goes first: what is told stands over the main window, which
    // nothing that happens to the link closes.
    const bool cancelled = sheet && sheet->m_CancelRequested;
    if (sheet)
        sheet->close();
    // A restore that stopped after blocks were written says so in the log
    // as well as in its message.
    const QString partial = !result && job && job->Written() > 0 ? QLatin1Char(' ') + kPartial : QString();
    // A link that went silent or closed is concluded before anything is
    // told, as the save does: while the message stands, the title and the
    // tabs already say the amplifier is lost, and why.
    const bool silent = !result && !cancelled && job && job->m_silent;
    if (silent)
        devlink::ConcludeIfSilent();
    if (result)
        Globals::SetStatusText(QStringLiteral("Configuration was restored"), false);
    else if (cancelled)
        Globals::SetStatusText(QStringLiteral("Configuration Restore was canceled") + partial, false);
    else if (silent)
        Globals::SetStatusText(QStringLiteral("Configuration was not restored - ") + devlink::LinkLossAdvice() + partial,
                               false);
    else
        Globals::SetStatusText(QStringLiteral("Configuration was not restored") + partial, false);
    busy.reset();
    told.TellNow(mainWindow);
    return result;
}

} // namespace SaveRestoreConfig
