#pragma once
// The firmware loader: module state with no object, used by one load at a
// time on the UI thread.
//
// A firmware file is Intel HEX. It is read twice: a validation pass
// (Verify) that checks every record before anything reaches the
// amplifier, and an image pass (FillFirmwareBuffer) that copies the data
// records into a 512 KiB image of the program flash, device addresses
// 0x1D000000 to 0x1D07FFFF. The boot loader then takes that image in
// 517-byte blocks (address, 512 bytes, checksum) answered by one letter.

#include "link/Telling.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace MCULoader {

// Module state, in declaration order.
extern QString tcResponse;                    // reply text of the entry and exit exchanges
extern std::unique_ptr<QFile> bs;             // the open firmware file of the pass
extern uint16_t m_wCheckSum;                  // running byte sum of the record being read
extern bool m_fIsReadOK;                      // cleared by every failure of the pass
extern uint8_t m_bcb;                         // byte count of the record being read
extern std::array<uint8_t, 256> m_abData;     // its data bytes, then its checksum byte
extern uint32_t m_dwOffset;                   // base address of the image pass
extern bool m_fIsEndOfFile;                   // an end-of-file record was read
extern uint32_t m_dwCurrentBlockRetries;      // resends of the block being sent
extern uint32_t m_dwHighestBlockRetries;      // most resends any block of this load needed
extern uint32_t m_dwTotalBlockRetries;        // resends of all blocks of this load
extern uint32_t m_dwLoadAddress;              // address of the next block to compose
extern std::vector<uint8_t> m_firmwareBuffer; // the flash image, index 0 = 0x1D000000
extern int64_t m_pbEnd;                       // last image index a record may fill
extern int64_t m_pbStart;                     // first image index
extern uint32_t m_dwAddressLimitLow;          // device address of image index 0
extern uint32_t m_dwAddressLimitHigh;         // highest address a record may start at
extern std::array<uint8_t, 517> m_blockBuffer; // the image block being sent
extern uint32_t m_dwAddressHighestUsed;       // one past the last image byte to send
extern bool m_fWaitReported;                  // the load said it waits for the amplifier to answer
extern bool m_fDownloadRequested;             // "D" went out: the boot loader may be in download mode

// The program flash as the boot loader sees it.
inline constexpr uint32_t kFlashBase = 0x1D000000;
inline constexpr uint32_t kFlashSize = 0x80000; // 512 KiB
inline constexpr int kBlockSize = 517;
inline constexpr int kBlockData = 512;

// --- Intel HEX readers (shared by both passes) ---

// The next byte that is neither CR nor LF; "" at the end of the file.
QString ReadChar();
// One hexadecimal digit; anything else is a bad character (0).
uint8_t NibbleToBin(const QString& digit);
// Two digits, high nibble first, added to m_wCheckSum.
uint8_t ReadByte();
// Two bytes, high byte first.
uint16_t ReadWord();
// Validation pass: the records up to and including the next data or
// end-of-file record. Returns m_fIsReadOK.
bool ReadNext();
// Image pass: skips anything up to the next ":". "" when the file ends.
QString SkipToColon();
// The whole file validates and ends with an end-of-file record.
bool Verify(const QString& path);
// What the last pass over a file met that the user is to be told in a
// message of its own: a bad character, or the file ending inside a record
// (the first of them); "" when neither.
QString ReadProblem();
// Verify the file `name` of the firmware folder, logging the verdict.
bool ValidateIntelHex(const QString& name);

// --- The image ---

// Builds the image from the newest local firmware file.
bool FillFirmwareBuffer();
// Builds the image from the file at `path`.
bool FillFirmwareBufferFrom(const QString& path);
// Image pass: the records up to and including the next data or
// end-of-file record, applied to the image. Returns m_fIsReadOK.
bool ReadLine();
// 0: the image may be sent; 1: its reconciliation word (image bytes 0
// and 1) is zero; 2: the image does not reconcile with its word. No image
// sum is defined for this amplifier, so only a zero word is refused.
uint8_t FixupChecksum();
// One past the highest image byte that is not 0xFF; m_dwAddressLimitLow
// when every byte is 0xFF (an image with nothing to send).
uint32_t GetHighestUsedAddress();

// --- Blocks ---

// (0 - the sum of the first `count` bytes) modulo 256.
uint8_t ComputeBlockChecksum(const uint8_t* bytes, size_t count);
// The block at m_dwLoadAddress into m_blockBuffer, and m_dwLoadAddress
// advanced by 512; false, with nothing changed, at the highest used address.
bool ComposeBlock();
// The end-of-download block: 0x8FFFFFFF, 512 x 0xFF, checksum 0x74.
std::array<uint8_t, 517> PostLoadResetBlock();
// Sends `count` bytes of `block` and waits for `expected`, resynchronising
// and resending up to ten sends in all. True when the reply was `expected`.
bool WriteBlockToRadio(const uint8_t* block, uint32_t count, const QString& expected);
// Filler bytes (0xAA), one at a time, until the boot loader answers or
// `count` went out. True when it answered.
bool SynchronizeToBlockBoundary(uint32_t count, uint32_t& bytesSent, QString& reply);
bool SynchronizeCommon(uint8_t filler, uint32_t count, uint32_t& bytesSent, QString& reply);
// Sends the end-of-download block; true when the boot loader answered "B"
// (a failure is reported here, its message in `told`).
bool ComposePostLoadReset(devlink::Telling& told);

// True when the transport no longer leads to the amplifier (the serial
// port failed and was closed, or the TCP peer went away). Every wait of the
// load ends at once then: no amount of resending reaches it.
bool LinkLost();

// --- Boot loader entry and exit ---

bool EnterDownloadMode();
// A revision other than the file's is reported in `told`.
bool ExitDownloadMode(devlink::Telling& told);

// --- The load ---

// The steps of a load, in the order a successful one takes them; it ends
// at Complete, at Refused (nothing was written to the amplifier) or at
// Failed (something was).
enum class LoadStep {
    ValidateFile,  // "Verifying file ...", the validation pass
    BuildImage,    // "Preparing ...", the image pass
    CheckImage,    // reconciliation word, something to send
    HoldLink,      // the link held for the load, in the preferences file first
    EnterDownload, // hand-over, unlock, erase, download mode
    SendBlocks,    // every block up to the highest used address
    EndBlock,      // the end-of-download block, answered "B"
    ExitDownload,  // version query, restart, identification, version check
    Complete,
    Refused,
    Failed,
};
QString LoadStepName(LoadStep step);
// The steps the last load took, each with the time it began (the
// microsecond clock), its last step included.
struct LoadTraceEntry {
    LoadStep step;
    qint64 atUs;
};
extern std::vector<LoadTraceEntry> m_loadTrace;

// The load window's progress bar, as the load drives it.
struct LoadProgress {
    std::function<void(int)> setMaximum; // bytes to send; the value starts at 0
    std::function<void(int)> advance;    // a block went out: add its bytes
};

// Loads the newest local firmware file into the amplifier. True only when
// every block was acknowledged, the end block answered "B" and the
// restarted amplifier runs the file's version. The link is held for the
// user (devlink::HoldForLoad) before the first byte; a load that ends with
// the boot loader perhaps in download mode leaves it held.
bool Load(const LoadProgress& progress = {});

// The verbose reply line: Response "<reply>"   <ms> msec.
QString ResponseLine(const QString& reply, qint64 elapsedUs, int blanks);

// --- Timing ---

// Time limits and pauses of the boot-loader exchanges. The amplifier's
// own; tests that drive a simulator which answers at once may shorten
// the filler wait, the fixed pauses and the silence a block may meet.
struct Timing {
    int handOverPauseMs = 4000;  // after "^ld;"
    int resetPauseMs = 3000;     // after "R"
    qint64 blockReplyTicks = 150;
    qint64 fillerReplyTicks = 10;
    // A block's exchange (its sends, the acknowledgement waits and the
    // filler between them) is given up once the boot loader has said
    // nothing at all for this long. It covers the acknowledgement wait and
    // about a hundred filler bytes: a block that lost more on the line, or a
    // boot loader that has stopped, ends the load instead of holding the
    // window for the ninety-odd seconds a whole block of filler takes.
    int silenceLimitMs = 20000;
};
// The silence limit in words, as the load window states it: "20 seconds".
QString SilenceLimitText();
extern Timing m_timing;

// Forget everything a previous load left (tests).
void Reset();

} // namespace MCULoader
