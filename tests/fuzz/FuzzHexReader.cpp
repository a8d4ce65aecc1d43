// The firmware file reader (Intel HEX) on arbitrary file contents: both
// passes, the validation and the image, end without a crash; an image is
// the flash's size and its blocks never reach past it. (The image pass
// skips what lies between records by design: the load validates first.)

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "firmware/MCULoader.h"
#include "link/Globals.h"

using fuzzsupport::Check;

int FuzzInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApp(argc, argv);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::ClearPrompts();
    MCULoader::Reset();
    const QString path = fuzzsupport::PutFile(QStringLiteral("firmware.hex"), fuzzsupport::Bytes(data, size));
    MCULoader::Verify(path);
    if (MCULoader::FillFirmwareBufferFrom(path)) {
        Check(MCULoader::m_firmwareBuffer.size() == MCULoader::kFlashSize);
        const uint32_t highest = MCULoader::GetHighestUsedAddress();
        Check(highest >= MCULoader::kFlashBase && highest <= MCULoader::kFlashBase + MCULoader::kFlashSize);
        MCULoader::m_dwAddressHighestUsed = highest;
        MCULoader::m_dwLoadAddress = MCULoader::m_dwAddressLimitLow;
        MCULoader::FixupChecksum();
        // Blocks never reach past the image.
        int blocks = 0;
        while (MCULoader::ComposeBlock())
            Check(++blocks <= int(MCULoader::kFlashSize / MCULoader::kBlockData));
    }
    MCULoader::Reset();
    Globals::Reset();
    return 0;
}
