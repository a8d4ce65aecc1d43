#pragma once
// The amplifier's boot loader, without any transport: the single-letter
// commands and the 517-byte firmware blocks into a 512 KiB program flash.
//
// Command mode (38400 bit/s only; the simulator checks the speed):
//   "U" unlocks the flash for erasing and answers "A".
//   "P" erases the flash (all FF) and answers "A" after the erase time;
//       "N" while the flash is locked.
//   "D" echoes "D" and enters download mode.
//   "V;" answers the boot loader's version text, ending in ";".
//   "R" restarts the amplifier after the restart time: into the main
//       firmware when the flash was erased and a whole download ended with
//       "B" since, else into the boot loader again.
//   ";" (the speed probe) and "^...;" commands are handed back to the
//   protocol engine, which answers ";" and "^vla2200;" to "^I;".
//   Any other byte is ignored.
// Download mode: every 517 bytes are one frame (4 address bytes, most
// significant first, 512 data bytes, a checksum making the sum 0 modulo
// 256), judged at its last byte: a wrong sum "N"; the address 0x8FFFFFFF
// with 512 x FF "B", the download complete, back to command mode; a
// 512-aligned address from 0x1D000000 to 0x1D07FE00 programmed (flash bits
// are only cleared) and "A"; anything else "N".
//
// Quick resynchronisation: after a frame it refused or left unanswered, a
// filler byte (0xAA) at a frame boundary is answered "N" at once and not
// kept, so the program finds the block boundary again in one byte instead
// of a whole block of filler.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

namespace ampsim {

inline constexpr quint32 kFlashBase = 0x1D000000;
inline constexpr int kFlashSize = 0x80000;
inline constexpr int kFrameSize = 517;
inline constexpr quint32 kEndBlockAddress = 0x8FFFFFFF;

// What a boot-loader command letter's tries get: silence or "N" for the
// first tries, or for every try.
struct LetterFault {
    int silentFirst = 0;     // the first N tries get no answer
    int nackFirst = 0;       // the next N tries get "N"
    bool silentAlways = false;
    bool nackAlways = false; // after the silent tries, every try gets "N"
};

// What happens to one block (the frame at kFlashBase + 512 x block; -1 is
// the end-of-download block), the first time it arrives or every time.
// Hang: from the block's address on, the boot loader takes every byte and
// answers nothing, filler included, until it starts again (power).
struct BlockFault {
    enum class Kind { Silent, Nack, Drop, Corrupt, LowerCaseA, AN, Hang };
    int block = 0;
    Kind kind = Kind::Nack;
    int bytes = 0;           // Drop: how many of its data bytes are lost
    bool always = false;
};

struct BootLoaderFaults {
    QMap<char, LetterFault> letters;   // 'U', 'P', 'D', 'V'
    QList<BlockFault> blocks;
    bool xBeforeD = false;             // "X" comes before the "D" echo
    bool xInsteadOfD = false;          // "X" and no echo
    bool ignoreHandOver = false;       // the main firmware ignores "^ld;"
    bool quickResync = true;
    QByteArray versionAfterRestart;    // the main firmware's version after a restart, whatever the flash says
};

struct BootLoaderTiming {
    int handOverMs = 1000;   // "^ld;" until the boot loader runs
    int restartMs = 1000;    // "R" until the restart is done
    int eraseMs = 300;       // "P" until its answer
};

// One judged frame: its address and the answer it got ("" = none).
struct FrameRecord {
    quint32 address = 0;
    QByteArray reply;
};

class BootLoader {
public:
    BootLoader();

    // One answer and how long after the byte that caused it it is due.
    struct Reply {
        QByteArray bytes;
        int delayMs = 0;
    };

    // The boot loader starts (after the hand-over, a restart or power on):
    // command mode, locked.
    void start();

    // The byte at `at` of `bytes` and on: consumes what the boot loader
    // takes and returns false at a "^" or ";" of command mode, which the
    // protocol engine handles (it then calls again after that command).
    // `index` advances past what was consumed.
    void feed(QByteArrayView bytes, qsizetype& index, QList<Reply>& out);
    bool inDownload() const { return m_download; }
    // A Hang fault struck: nothing is answered until start().
    bool hung() const { return m_hung; }

    // After "R": true when the restart leads into the main firmware.
    bool restartIntoMain() const { return m_erased && m_complete; }
    // At power on: the flash holds a whole image.
    bool flashValid() const { return m_flashValid; }
    // The version the main firmware reports after a restart; empty: keep.
    QByteArray versionAfterRestart() const;
    // "R" arrived since the last call.
    bool takeRestart();

    const QByteArray& flash() const { return m_flash; }
    void setFlash(const QByteArray& image);
    const QList<FrameRecord>& frames() const { return m_frames; }
    void clearFrames() { m_frames.clear(); }

    BootLoaderFaults faults;
    BootLoaderTiming timing;

private:
    void command(char c, QList<Reply>& out);
    void frameByte(char c, QList<Reply>& out);
    QByteArray judge();
    QByteArray letterAnswer(char letter, const QByteArray& normal);
    const BlockFault* blockFault(quint32 address, bool firstTime) const;

    QByteArray m_flash;
    bool m_unlocked = false;
    bool m_erased = false;
    bool m_complete = false;
    bool m_flashValid = true;
    bool m_download = false;
    bool m_versionAsked = false;       // "V" seen, ";" awaited
    bool m_restart = false;
    QMap<char, int> m_tries;           // command letter -> tries so far
    QMap<quint32, int> m_arrivals;     // block address -> frames so far
    QByteArray m_frame;
    int m_dropLeft = 0;
    bool m_corruptThis = false;
    bool m_resyncPending = false;
    bool m_hung = false;
    QList<FrameRecord> m_frames;
};

} // namespace ampsim
