// The boot-loader side of a load: the 517-byte blocks with their
// acknowledgement, resynchronisation and resends; entry into the boot
// loader (hand-over, unlock, erase, download mode) and the exit (version
// query, restart, identification, version check).
//
// The boot loader speaks only at 38400 bit/s. It answers an image block
// "A", the end-of-download block "B", anything else "N" or nothing; a
// block it lost bytes of is completed by filler bytes, after which it
// answers again.

#include "firmware/MCULoader.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "platform/Events.h"

#include <cmath>
#include <optional>

namespace MCULoader {

namespace {

constexpr uint8_t kFiller = 0xAA;
constexpr int kBootLoaderBaudCode = 12; // 38400 bit/s
constexpr int kMaxSends = 10;

void log(const QString& text, bool verbose = false)
{
    Globals::SetStatusText(text, verbose);
}

DataIO& io()
{
    return devlink::Transport();
}

uint32_t blockAddress(const uint8_t* block)
{
    return uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
}

bool isReply(const QString& reply, const char* expected)
{
    return reply.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// One command of the entry or exit: flush, the verbose send line, the
// write; the tick count and microsecond clock just after it.
struct Sent {
    qint64 ticks = 0;
    qint64 us = 0;
};

Sent sendCommand(const QString& command, bool flushFirst = true)
{
    if (flushFirst)
        io().Flush();
    log(QStringLiteral("Send \"") + command + QLatin1Char('"'), true);
    io().Write(command);
    return {platform::Ticks(), platform::Microseconds()};
}

// How a wait pass reads the reply.
enum class Collect { Replace, OneCharacter, Append };

// Waits in passes of `passMs` (the event loop running) until `done` holds
// or more than `tickLimit` ticks have passed; then logs the reply line.
template <class Done>
void awaitReply(const Sent& sent, int passMs, qint64 tickLimit, Collect collect, Done done)
{
    tcResponse.clear();
    for (;;) {
        platform::DoEvents(passMs);
        switch (collect) {
        case Collect::Replace:
            tcResponse = io().ReadAll();
            break;
        case Collect::OneCharacter:
            tcResponse = io().Read(1);
            break;
        case Collect::Append:
            tcResponse += io().ReadAll();
            break;
        }
        if (done() || platform::Ticks() - sent.ticks > tickLimit || LinkLost())
            break;
    }
    log(ResponseLine(tcResponse, platform::Microseconds() - sent.us, 3), true);
}

// A silent boot loader is waited for block after block: the load window
// says so once, and how long it waits, so that a still bar is not taken
// for a hang.
void reportWaiting()
{
    if (m_fWaitReported)
        return;
    m_fWaitReported = true;
    log(QStringLiteral("Waiting for the VLA2200 to answer (the load is given up after ") + SilenceLimitText() +
        QStringLiteral(" of silence)..."));
}

// When the boot loader last said anything during the exchange of the
// block being sent; unset outside it.
std::optional<qint64> g_heardAtUs;

// A block's exchange: the silence is counted from its first send.
class BlockExchange {
public:
    BlockExchange() { g_heardAtUs = platform::Microseconds(); }
    ~BlockExchange() { g_heardAtUs.reset(); }
    BlockExchange(const BlockExchange&) = delete;
    BlockExchange& operator=(const BlockExchange&) = delete;
};

void heard(const QString& reply)
{
    if (g_heardAtUs && !reply.isEmpty())
        g_heardAtUs = platform::Microseconds();
}

// The boot loader has said nothing for the silence limit in this block's
// exchange: no resend or filler will bring it back.
bool silentTooLong()
{
    return g_heardAtUs && platform::Microseconds() - *g_heardAtUs > qint64(m_timing.silenceLimitMs) * 1000;
}

} // namespace

QString SilenceLimitText()
{
    const double seconds = m_timing.silenceLimitMs / 1000.0;
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

bool LinkLost()
{
    return !io().LinkOpen();
}

QString ResponseLine(const QString& reply, qint64 elapsedUs, int blanks)
{
    const qint64 ms = std::llround(double(std::max<qint64>(0, elapsedUs)) / 1000.0);
    return QStringLiteral("Response \"") + reply + QLatin1Char('"') + QString(blanks, QLatin1Char(' ')) +
           QString::number(ms) + QStringLiteral(" msec");
}

uint8_t ComputeBlockChecksum(const uint8_t* bytes, size_t count)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = uint8_t(sum + bytes[i]);
    return uint8_t(0 - sum);
}

bool ComposeBlock()
{
    if (m_dwLoadAddress >= m_dwAddressHighestUsed)
        return false;
    const uint32_t first = m_dwLoadAddress - m_dwAddressLimitLow;
    for (int i = 0; i < kBlockData; ++i) {
        const size_t index = size_t(first) + size_t(i);
        m_blockBuffer[size_t(i) + 4] = index < m_firmwareBuffer.size() ? m_firmwareBuffer[index] : 0xFF;
    }
    m_blockBuffer[0] = uint8_t(m_dwLoadAddress >> 24);
    m_blockBuffer[1] = uint8_t(m_dwLoadAddress >> 16);
    m_blockBuffer[2] = uint8_t(m_dwLoadAddress >> 8);
    m_blockBuffer[3] = uint8_t(m_dwLoadAddress);
    m_blockBuffer[516] = ComputeBlockChecksum(m_blockBuffer.data(), 516);
    m_dwLoadAddress += kBlockData;
    return true;
}

std::array<uint8_t, 517> PostLoadResetBlock()
{
    std::array<uint8_t, 517> block;
    block.fill(0xFF);
    block[0] = 0x8F;
    block[516] = ComputeBlockChecksum(block.data(), 516);
    return block;
}

bool WriteBlockToRadio(const uint8_t* block, uint32_t count, const QString& expected)
{
    const QByteArray data(reinterpret_cast<const char*>(block), qsizetype(count));
    QString hex;
    if (Globals::m_Verbose && Globals::m_loadingfirmware)
        hex = QString::fromLatin1(data.toHex().toUpper());
    log(QStringLiteral("Send ") + QString::number(count) + QStringLiteral(" bytes 0x") + hex, true);

    m_dwCurrentBlockRetries = 0;
    bool result = false;
    const BlockExchange exchange;
    for (;;) {
        if (m_dwCurrentBlockRetries >= kMaxSends || LinkLost() || silentTooLong())
            break;
        io().Flush();
        io().WriteBytes(data);
        const qint64 ticks = platform::Ticks();
        const qint64 us = platform::Microseconds();
        QString reply;
        // The windows repaint while the boot loader takes its time, but no
        // click may start anything on the link meanwhile: the user's keys and
        // clicks stay queued by the window system, not dropped, and run at
        // the first full event pass after the wait (the reply's status line
        // runs one).
        bool lost = false;
        do {
            platform::DoEventsWithoutInput(5);
            reply = io().ReadAll();
            lost = reply.isEmpty() && LinkLost();
        } while (reply.isEmpty() && !lost && platform::Ticks() - ticks <= m_timing.blockReplyTicks &&
                 !silentTooLong());
        log(ResponseLine(reply, platform::Microseconds() - us, 4), true);
        if (lost)
            break;
        heard(reply);

        if (reply.compare(expected, Qt::CaseInsensitive) == 0) {
            result = true;
            if (m_dwCurrentBlockRetries != 0)
                log(QStringLiteral("Retry ") + QString::number(m_dwCurrentBlockRetries) +
                    QStringLiteral(" successful at address ") +
                    QString::number(blockAddress(block), 16).toUpper());
            break;
        }
        if (reply.isEmpty())
            reportWaiting();
        uint32_t sentFiller = 0;
        QString syncReply;
        if (!SynchronizeToBlockBoundary(count, sentFiller, syncReply))
            break;
        ++m_dwCurrentBlockRetries;
    }
    if (!result && !LinkLost() && silentTooLong())
        log(QStringLiteral("The VLA2200 has not answered for ") + SilenceLimitText() +
            QStringLiteral(": the firmware load is given up"));
    m_dwHighestBlockRetries = std::max(m_dwHighestBlockRetries, m_dwCurrentBlockRetries);
    m_dwTotalBlockRetries += m_dwCurrentBlockRetries;
    return result;
}

bool SynchronizeToBlockBoundary(uint32_t count, uint32_t& bytesSent, QString& reply)
{
    return SynchronizeCommon(kFiller, count, bytesSent, reply);
}

bool SynchronizeCommon(uint8_t filler, uint32_t count, uint32_t& bytesSent, QString& reply)
{
    bytesSent = 0;
    reply.clear();
    io().Flush();
    const QByteArray one(1, char(filler));
    for (uint32_t i = 0; i < count; ++i) {
        if (LinkLost() || silentTooLong())
            return false;
        io().WriteBytes(one);
        bytesSent = i + 1;
        reply.clear();
        const qint64 ticks = platform::Ticks();
        do {
            platform::DoEvents(5);
            reply = io().Read(1);
        } while (reply.isEmpty() && platform::Ticks() - ticks <= m_timing.fillerReplyTicks && !LinkLost());
        if (!reply.isEmpty()) {
            heard(reply);
            if (Globals::m_Verbose)
                log(QStringLiteral("Regained synchronization with ") + reply + QStringLiteral(" after ") +
                    QString::number(bytesSent) + QStringLiteral(" bytes"));
            return true;
        }
    }
    if (Globals::m_Verbose)
        log(QStringLiteral("Did not resynchronize... Resending Block"), true);
    return false;
}

bool ComposePostLoadReset(devlink::Telling& told)
{
    const std::array<uint8_t, 517> block = PostLoadResetBlock();
    if (WriteBlockToRadio(block.data(), kBlockSize, QStringLiteral("B")))
        return true;
    // Nothing could answer: the load reports the lost link instead.
    if (LinkLost())
        return false;
    log(QStringLiteral("VLA2200 did not acknowledge end of download"));
    log(QStringLiteral("Firmware load failed. Verify file source."));
    told.Tell(QStringLiteral(
        "VLA2200 did not acknowledge end of download.  Firmware load failed. Verify file source and revision."));
    return false;
}

bool EnterDownloadMode()
{
    if (!Globals::IsBootLoader()) {
        io().Write(QStringLiteral("^ld;"));
        io().XmitWait();
        platform::DoEvents(m_timing.handOverPauseMs);
    }
    if (Globals::m_dwBaudRate != 38400) {
        io().Baud = kBootLoaderBaudCode;
        io().Reset();
    }

    bool unlocked = false;
    for (int attempt = 0; attempt < 6 && !unlocked && !LinkLost(); ++attempt) {
        const Sent sent = sendCommand(QStringLiteral("U"));
        awaitReply(sent, 5, 30, Collect::Replace, [] { return !tcResponse.isEmpty(); });
        unlocked = isReply(tcResponse, "A");
    }
    if (!unlocked) {
        log(isReply(tcResponse, "N") ? QStringLiteral("NACK response to Boot ROM Erase Unlock command")
                                     : QStringLiteral("No response to Boot ROM Program Erase Unlock command"));
        return false;
    }

    io().Flush();
    log(QStringLiteral("Send \"P\""), true);
    log(QStringLiteral("Erasing flash memory"));
    io().Write(QStringLiteral("P"));
    const Sent erase{platform::Ticks(), platform::Microseconds()};
    awaitReply(erase, 10, 900, Collect::Replace, [] { return !tcResponse.isEmpty(); });
    if (!isReply(tcResponse, "A")) {
        log(isReply(tcResponse, "N") ? QStringLiteral("NACK response to Boot ROM Erase Program Flash command")
                                     : QStringLiteral("No response to Boot ROM Erase Program Flash command"));
        return false;
    }

    m_fDownloadRequested = true;
    const Sent download = sendCommand(QStringLiteral("D"));
    awaitReply(download, 5, 300, Collect::OneCharacter, [] { return isReply(tcResponse, "D"); });
    if (isReply(tcResponse, "D"))
        return true;
    log(QStringLiteral("VLA2200 Bootstrap Loader did not echo \"D\""));
    log(QStringLiteral("Remove power and retry firmware load"));
    return false;
}

bool ExitDownloadMode(devlink::Telling& told)
{
    bool answered = false;
    for (int attempt = 0; attempt < 6 && !answered && !LinkLost(); ++attempt) {
        const Sent sent = sendCommand(QStringLiteral("V;"));
        awaitReply(sent, 5, 30, Collect::Append, [] { return tcResponse.contains(QLatin1Char(';')); });
        answered = !tcResponse.isEmpty();
    }
    if (!answered) {
        log(QStringLiteral("No Response to boot ROM query version command"));
        return false;
    }

    devlink::host().AppendLoadWindowLog(QStringLiteral("Waiting 3 seconds for reset to complete\n"));
    platform::DoEvents(-1);
    log(QStringLiteral("Send \"R\""), true);
    io().Write(QStringLiteral("R"));
    platform::DoEvents(m_timing.resetPauseMs);

    // The title still names what the boot loader told (no serial number,
    // its own speed): the restarted firmware says what is there now.
    if (devlink::Reidentify(10) && Globals::IsMain())
        devlink::host().SetTitle(devlink::IdentifiedTitleNow());
    log(QStringLiteral("Verifying firmware load"), true);
    const QString running = devlink::VersionText(int(std::lround(Globals::m_dwMcuVersion)));
    const QString loaded = devlink::host().AvailableVersionText();
    if (running.compare(loaded, Qt::CaseInsensitive) != 0) {
        log(QStringLiteral("Firmware verification failed"));
        told.Tell(QStringLiteral("Loaded firmware revision \"") + loaded +
                      QStringLiteral("\". VLA2200 responded with revision \"") + running + QLatin1Char('"'),
                  {}, true);
        return false;
    }
    log(QStringLiteral("Loaded firmware revision ") + loaded + QLatin1Char('\n') +
        QStringLiteral("VLA2200 responded with revision ") + running);
    log(QStringLiteral("VLA2200 verification succeeded"));
    return true;
}

} // namespace MCULoader
