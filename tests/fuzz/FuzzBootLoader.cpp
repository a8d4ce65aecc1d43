// The boot loader's replies, arbitrary: "A", "N", "D", "B", the version
// reply and the answers to filler bytes come from a scripted boot loader
// that answers each burst the loader writes with the input's next line.
// The first byte chooses the part: the whole road (entry, blocks, end
// block, exit), one block alone, or a resynchronisation. Whatever the
// answers, each part ends, and its verdict and counts agree with what was
// answered.

#include "FuzzPeer.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "firmware/MCULoader.h"
#include "link/Globals.h"
#include "link/RadioState.h"


using fuzzsupport::Check;

namespace {

// A small image of `blocks` blocks, as the image pass leaves it.
void SmallImage(int blocks)
{
    MCULoader::m_firmwareBuffer.assign(size_t(MCULoader::kFlashSize), 0xFF);
    for (int i = 0; i < blocks * MCULoader::kBlockData; ++i)
        MCULoader::m_firmwareBuffer[size_t(i)] = uint8_t(i * 7);
    MCULoader::m_dwAddressLimitLow = MCULoader::kFlashBase;
    MCULoader::m_dwAddressHighestUsed = MCULoader::kFlashBase + uint32_t(blocks * MCULoader::kBlockData);
    MCULoader::m_dwLoadAddress = MCULoader::kFlashBase;
}

void CheckRetries()
{
    Check(MCULoader::m_dwCurrentBlockRetries <= 10);
    Check(MCULoader::m_dwHighestBlockRetries >= MCULoader::m_dwCurrentBlockRetries);
    Check(MCULoader::m_dwTotalBlockRetries >= MCULoader::m_dwHighestBlockRetries);
}

bool SendBlocks()
{
    while (MCULoader::ComposeBlock()) {
        const bool sent = MCULoader::WriteBlockToRadio(MCULoader::m_blockBuffer.data(), MCULoader::kBlockSize,
                                                       QStringLiteral("A"));
        CheckRetries();
        if (!sent)
            return false;
    }
    return true;
}

void WholeRoad(bool fromMain)
{
    Globals::m_FirmwareStatus = fromMain ? QStringLiteral("Main") : QStringLiteral("BootLoader");
    if (!MCULoader::EnterDownloadMode())
        return;
    // Download mode only on the boot loader's echo.
    Check(MCULoader::tcResponse.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0);
    devlink::Telling told;
    if (!SendBlocks() || !MCULoader::ComposePostLoadReset(told))
        return;
    const bool verified = MCULoader::ExitDownloadMode(told);
    Check(!verified || Globals::m_strMcuVersion == QLatin1String("01.30"));
}

void OneBlock()
{
    const bool acknowledged =
        MCULoader::WriteBlockToRadio(MCULoader::m_blockBuffer.data(), MCULoader::kBlockSize, QStringLiteral("A"));
    CheckRetries();
    // Ten sends at most: an acknowledgement after the tenth resend is none.
    Check(!acknowledged || MCULoader::m_dwCurrentBlockRetries < 10);
}

void Resynchronise(uint32_t count)
{
    uint32_t sent = 0;
    QString reply;
    const bool regained = MCULoader::SynchronizeToBlockBoundary(count, sent, reply);
    Check(sent <= count);
    Check(regained == !reply.isEmpty());
    Check(!regained || sent >= 1);
}

} // namespace

int FuzzInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApp(argc, argv);
    fuzzsupport::Host().available = QStringLiteral("01.30");
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    Globals::Reset();
    RadioState::Reset();
    MCULoader::Reset();
    // The amplifier's pauses are seconds; a scripted boot loader answers at
    // once. A short pause keeps the command before it a burst of its own.
    MCULoader::m_timing.handOverPauseMs = 20;
    MCULoader::m_timing.resetPauseMs = 20;
    MCULoader::m_timing.blockReplyTicks = 2;
    MCULoader::m_timing.fillerReplyTicks = 1;
    Globals::m_dwBaudRate = 38400;
    Globals::m_Verbose = (data[0] & 8) != 0;
    Globals::m_loadingfirmware = true;
    SmallImage(1 + (data[0] >> 6));
    const uint8_t part = data[0];
    fuzzsupport::WithPeer(fuzzsupport::ScriptedPeer::Route::Tcp, fuzzsupport::Replies(bytes, 12), true, [part] {
        switch (part & 3) {
        case 0:
        case 1:
            WholeRoad((part & 1) != 0);
            break;
        case 2:
            MCULoader::ComposeBlock();
            OneBlock();
            break;
        default:
            Resynchronise(uint32_t(part >> 2) * 9);
            break;
        }
    });
    MCULoader::Reset();
    fuzzsupport::ClearPrompts();
    return 0;
}
