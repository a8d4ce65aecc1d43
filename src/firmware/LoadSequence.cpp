// The firmware load from file to verified version, as one step machine:
// each step does its work and names the next, and every step taken is
// traced (for the tests and the benchmark) so a load can be read from its
// trace alone.

#include "firmware/MCULoader.h"

#include "firmware/LocalFirmware.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "platform/Events.h"
#include "platform/Prompts.h"


namespace MCULoader {

std::vector<LoadTraceEntry> m_loadTrace;

namespace {

constexpr const char* kStepNames[] = {
    "ValidateFile", "BuildImage", "CheckImage", "HoldLink", "EnterDownload",
    "SendBlocks",   "EndBlock",   "ExitDownload", "Complete", "Refused",
    "Failed",
};
static_assert(std::size(kStepNames) == size_t(LoadStep::Failed) + 1);

const QString kLinkLost = QStringLiteral("The link to the VLA2200 is lost: check its cable or network connection");

void log(const QString& text, bool verbose = false)
{
    Globals::SetStatusText(text, verbose);
}

// A line the load window shows itself, without a time stamp.
void windowLine(const QString& text)
{
    devlink::host().AppendLoadWindowLog(text + QLatin1Char('\n'));
    platform::DoEvents(-1);
}

LoadStep transition(LoadStep step, const LoadProgress& progress, devlink::Telling& told)
{
    const QString& name = VersionedFilename::m_mstrPath;
    switch (step) {
    case LoadStep::ValidateFile:
        windowLine(QStringLiteral("Verifying file \"") + name + QLatin1Char('"'));
        if (ValidateIntelHex(name))
            return LoadStep::BuildImage;
        told.Tell(ReadProblem());
        return LoadStep::Refused;

    case LoadStep::BuildImage:
        windowLine(QStringLiteral("Preparing VLA2200 for firmware download"));
        if (FillFirmwareBuffer())
            return LoadStep::CheckImage;
        told.Tell(ReadProblem());
        return LoadStep::Refused;

    case LoadStep::CheckImage:
        switch (FixupChecksum()) {
        case 1:
            log(QStringLiteral("The computed checksum reconciliation word is zero"));
            return LoadStep::Refused;
        case 2:
            log(QStringLiteral("Input hex file is corrupt, check sum is not zero"));
            return LoadStep::Refused;
        default:
            break;
        }
        // An image of erased bytes only would erase the amplifier's program
        // and put nothing in its place.
        m_dwAddressHighestUsed = GetHighestUsedAddress();
        if (m_dwAddressHighestUsed <= m_dwAddressLimitLow) {
            log(QStringLiteral("Input hex file holds no data for the VLA2200 program flash"));
            return LoadStep::Refused;
        }
        return LoadStep::HoldLink;

    case LoadStep::HoldLink:
        if (LinkLost()) {
            log(kLinkLost);
            return LoadStep::Refused;
        }
        // From the hand-over on, anything sent may land in the boot loader's
        // blocks. The hold is on the disk before the first byte, so that a
        // program killed, crashed or cut from power at any point of the load
        // sends nothing at its next start; a hold that cannot be kept there
        // would not survive such an end, and the load does not start.
        if (!devlink::HoldForLoad()) {
            log(devlink::HoldNotWrittenText());
            return LoadStep::Refused;
        }
        return LoadStep::EnterDownload;

    case LoadStep::EnterDownload:
        if (!EnterDownloadMode())
            return LoadStep::Failed;
        if (progress.setMaximum)
            progress.setMaximum(int(m_dwAddressHighestUsed - m_dwAddressLimitLow));
        devlink::host().SetInstalledVersionText(QStringLiteral("Loading"));
        log(QStringLiteral("Sending firmware file \"") + name + QStringLiteral("\" to VLA2200"));
        m_dwLoadAddress = m_dwAddressLimitLow;
        return LoadStep::SendBlocks;

    case LoadStep::SendBlocks:
        while (ComposeBlock()) {
            if (!WriteBlockToRadio(m_blockBuffer.data(), uint32_t(kBlockSize), QStringLiteral("A"))) {
                log(QStringLiteral("Firmware Block write failed at address: ") +
                    QString::number(m_dwLoadAddress - uint32_t(kBlockData)));
                return LoadStep::Failed;
            }
            if (progress.advance)
                progress.advance(kBlockData);
            platform::DoEvents(-1);
        }
        return LoadStep::EndBlock;

    case LoadStep::EndBlock: {
        // The whole image must have been taken: without "B" the boot loader
        // has not finished, and restarting it would not run the new version.
        const bool acknowledged = ComposePostLoadReset(told);
        m_firmwareBuffer.clear();
        m_firmwareBuffer.shrink_to_fit();
        return acknowledged ? LoadStep::ExitDownload : LoadStep::Failed;
    }

    case LoadStep::ExitDownload:
        if (!ExitDownloadMode(told))
            return LoadStep::Failed;
        log(QStringLiteral("Firmware load is complete"));
        return LoadStep::Complete;

    case LoadStep::Complete:
    case LoadStep::Refused:
    case LoadStep::Failed:
        break;
    }
    return step;
}

bool finished(LoadStep step)
{
    return step == LoadStep::Complete || step == LoadStep::Refused || step == LoadStep::Failed;
}

// The load itself, one exchange: nothing else asks, and the transport opens
// no failed port again, until it has ended.
LoadStep run(const LoadProgress& progress, devlink::Telling& told)
{
    const devlink::ExchangeScope exchange;
    m_loadTrace.clear();
    // The statistics tell of this load only.
    m_dwTotalBlockRetries = 0;
    m_dwHighestBlockRetries = 0;
    m_fWaitReported = false;
    m_fDownloadRequested = false;

    LoadStep step = LoadStep::ValidateFile;
    LoadStep before = step;
    for (;;) {
        m_loadTrace.push_back({step, platform::Microseconds()});
        if (finished(step))
            break;
        before = step;
        step = transition(step, progress, told);
    }

    bs.reset();
    m_firmwareBuffer.clear();
    if (m_dwTotalBlockRetries > 0) {
        log(QStringLiteral("Total number of block retries was ") + QString::number(m_dwTotalBlockRetries), true);
        log(QStringLiteral("Greatest number of retries for any block was ") + QString::number(m_dwHighestBlockRetries),
            true);
    }
    if (step == LoadStep::Failed) {
        if (LinkLost())
            log(kLinkLost);
        // Cut between "D" and the end-of-download block's answer: the boot
        // loader may be waiting for block bytes, and would take any
        // question for some. Nothing more is sent until the user acts.
        const bool inDownload = before == LoadStep::SendBlocks || before == LoadStep::EndBlock ||
                                (before == LoadStep::EnterDownload && m_fDownloadRequested);
        if (inDownload) {
            // The hold the load took stays until the user acts.
            devlink::MarkNotAnswering();
            // A "D" not echoed has said so already.
            if (before != LoadStep::EnterDownload)
                log(QStringLiteral("Remove power and retry firmware load"));
        } else {
            // Out of download mode, or never in it: questions are safe again.
            devlink::HoldForUser(false, told);
            // The amplifier may be anywhere between its main firmware and
            // its boot loader: find out, so that the state, the speed, the
            // labels and the send button tell the truth.
            devlink::CheckVLA2200Version(told);
            if (Globals::IsUnknown())
                log(QStringLiteral("Remove power and retry firmware load"));
        }
    }
    // Questions are safe again.
    if (step == LoadStep::Complete)
        devlink::HoldForUser(false, told);
    devlink::host().SetInstalledVersionText(Globals::m_strMcuVersion);
    return step;
}

} // namespace

QString LoadStepName(LoadStep step)
{
    return QString::fromLatin1(kStepNames[size_t(step)]);
}

bool Load(const LoadProgress& progress)
{
    // What the load has to tell waits for its end: the window says what
    // was found before the message, and the link is free under it.
    devlink::Telling told;
    const LoadStep step = run(progress, told);
    told.TellNow();
    return step == LoadStep::Complete;
}

} // namespace MCULoader
