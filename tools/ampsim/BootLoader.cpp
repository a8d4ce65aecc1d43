/*
 * Plays the amplifier's side of a firmware update as a state machine fed byte by byte, with a
 * flash image in memory. feed() passes each byte to command() in command mode or to frameByte() in
 * download mode; frameByte() collects a frame and judge() decides its answer and programs the
 * flash. An accepted "D" switches to download mode and an accepted end block switches back.
 * Answers are appended to the caller's list with a delay, not sent. The public faults are looked
 * up at each step, so a test can change them between bytes.
 */
#include "ampsim/BootLoader.h"

namespace ampsim {

namespace {

constexpr char kFiller = char(0xAA);

// Needs at least four bytes in the frame. The casts to quint8 keep a byte of 0x80 or more from
// being sign-extended into the higher bytes. 1D 00 02 00 gives 0x1D000200, the start of block 1.
quint32 AddressOf(const QByteArray& frame)
{
    return quint32(quint8(frame[0])) << 24 | quint32(quint8(frame[1])) << 16 | quint32(quint8(frame[2])) << 8 |
           quint8(frame[3]);
}

} // namespace

BootLoader::BootLoader()
    : m_flash(kFlashSize, char(0xFF))
{
}

// The flash, m_flashValid, the recorded frames and m_arrivals outlive a start. A block fault set
// for the first arrival therefore stays spent after a restart, while the tries of the command
// letters count from zero again.
void BootLoader::start()
{
    m_unlocked = false;
    m_erased = false;
    m_complete = false;
    m_download = false;
    m_versionAsked = false;
    m_restart = false;
    m_tries.clear();
    m_frame.clear();
    m_dropLeft = 0;
    m_corruptThis = false;
    m_resyncPending = false;
    m_hung = false;
}

// Leaves the flash at exactly kFlashSize bytes, which the indexing in judge() relies on: a longer
// image is cut, a shorter one filled with FF like erased flash. m_flashValid is not touched.
void BootLoader::setFlash(const QByteArray& image)
{
    m_flash = image.left(kFlashSize);
    if (m_flash.size() < kFlashSize)
        m_flash.append(QByteArray(kFlashSize - m_flash.size(), char(0xFF)));
}

QByteArray BootLoader::versionAfterRestart() const
{
    if (!faults.versionAfterRestart.isEmpty())
        return faults.versionAfterRestart;
    // The firmware names its version as "VER=MM.mm" somewhere in its image.
    const qsizetype at = m_flash.indexOf("VER=");
    // 9 is the four characters of the mark plus the five of the version, so a mark too close to
    // the end of the flash gives no version. Only the first mark is looked at.
    if (at >= 0 && at + 9 <= m_flash.size())
        return m_flash.mid(at + 4, 5);
    return {};
}

bool BootLoader::takeRestart()
{
    return std::exchange(m_restart, false);
}

// On return, index points at the first byte not consumed.
void BootLoader::feed(QByteArrayView bytes, qsizetype& index, QList<Reply>& out)
{
    while (index < bytes.size()) {
        const char c = bytes[index];
        // Tested for each byte, since a "D" or an end block can change the mode in the middle of
        // the buffer. In download mode "^" and ";" are plain frame data.
        if (m_download) {
            ++index;
            frameByte(c, out);
            continue;
        }
        // Must come before the test for the engine's characters, or the ";" that completes "V;"
        // would be handed back as a speed probe.
        if (c == ';' && m_versionAsked) {
            ++index;
            m_versionAsked = false;
            const QByteArray answer = letterAnswer('V', "VLA2200 BOOT 01.02;");
            if (!answer.isEmpty())
                out.append({answer, 0});
            continue;
        }
        if (c == '^' || c == ';')
            return; // an ASCII command or the speed probe: the engine's
        ++index;
        command(c, out);
        // Bytes behind the "R" stay unconsumed, so the caller can carry out the restart before
        // they are read.
        if (m_restart)
            return;
    }
}

// Counts the try first, so numbers start at 1. With silentFirst 2 and nackFirst 1, tries 1 and 2
// give nothing, try 3 gives "N" and try 4 the normal answer. An empty result means no reply at
// all.
QByteArray BootLoader::letterAnswer(char letter, const QByteArray& normal)
{
    const int tryNumber = ++m_tries[letter];
    const LetterFault f = faults.letters.value(letter);
    if (f.silentAlways || tryNumber <= f.silentFirst)
        return {};
    if (f.nackAlways || tryNumber <= f.silentFirst + f.nackFirst)
        return "N";
    return normal;
}

void BootLoader::command(char c, QList<Reply>& out)
{
    // Any byte between "V" and ";" cancels the version query, even one that is otherwise ignored.
    m_versionAsked = false;
    switch (c) {
    case 'U': {
        const QByteArray answer = letterAnswer('U', "A");
        if (answer == "A")
            m_unlocked = true;
        if (!answer.isEmpty())
            out.append({answer, 0});
        break;
    }
    case 'P': {
        // The erase happens only when "A" is really the answer; a locked flash or a letter fault
        // leaves the contents alone and gets its answer without the erase time.
        QByteArray answer = letterAnswer('P', m_unlocked ? "A" : "N");
        if (answer == "A") {
            m_flash.fill(char(0xFF));
            m_erased = true;
            m_complete = false;
            // Stays false until an end block is accepted, so a download broken off half-way leaves
            // a flash that does not count as a whole image.
            m_flashValid = false;
        }
        if (!answer.isEmpty())
            out.append({answer, answer == "A" ? timing.eraseMs : 0});
        break;
    }
    case 'D': {
        const QByteArray answer = letterAnswer('D', "D");
        if (answer != "D") {
            if (!answer.isEmpty())
                out.append({answer, 0});
            break;
        }
        if (faults.xBeforeD || faults.xInsteadOfD)
            out.append({"X", 0});
        if (faults.xInsteadOfD)
            break;
        out.append({"D", 0});
        m_download = true;
        m_frame.clear();
        // The first byte of a new download is always frame data, even if it is a filler.
        m_resyncPending = false;
        break;
    }
    case 'V':
        m_versionAsked = true;
        break;
    case 'R':
        m_restart = true;
        break;
    default:
        break; // not a boot-loader command: ignored
    }
}

const BlockFault* BootLoader::blockFault(quint32 address, bool firstTime) const
{
    // -2 marks an address that is neither the end block nor the start of a block. 0x1D000400 lies
    // 1024 bytes above the base and gives block 2. The first entry that matches wins.
    int block = -2;
    if (address == kEndBlockAddress)
        block = -1;
    else if (address >= kFlashBase && (address - kFlashBase) % 512 == 0)
        block = int((address - kFlashBase) / 512);
    for (const BlockFault& f : faults.blocks)
        if (f.block == block && (f.always || firstTime))
            return &f;
    return nullptr;
}

void BootLoader::frameByte(char c, QList<Reply>& out)
{
    if (m_hung)
        return;
    if (m_frame.isEmpty()) {
        // Works only between frames; within a frame 0xAA is ordinary data. The flag goes off with
        // the first byte, so a second filler in a row would begin a new frame.
        if (m_resyncPending && faults.quickResync && c == kFiller) {
            m_resyncPending = false;
            out.append({"N", 0});
            return;
        }
        m_resyncPending = false;
    }
    // The lost bytes are the first ones after the address. The frame still waits for 517 bytes, so
    // with 3 dropped it ends 3 bytes into whatever is sent next.
    if (m_frame.size() >= 4 && m_dropLeft > 0) {
        --m_dropLeft;
        return; // lost on the line
    }
    // Flipping the lowest bit of the first data byte shifts the sum by one, so a frame that was
    // right is refused by judge().
    m_frame.append(m_corruptThis && m_frame.size() == 4 ? char(c ^ 0x01) : c);
    if (m_frame.size() == 4) {
        const quint32 address = AddressOf(m_frame);
        // The count before this arrival is compared, hence 0 for the first. judge() runs after the
        // increment and compares with 1 for the same frame.
        const bool first = m_arrivals[address]++ == 0;
        m_dropLeft = 0;
        m_corruptThis = false;
        if (const BlockFault* f = blockFault(address, first)) {
            if (f->kind == BlockFault::Kind::Hang) {
                m_hung = true;
                m_frame.clear();
                return;
            }
            if (f->kind == BlockFault::Kind::Drop)
                m_dropLeft = f->bytes;
            else if (f->kind == BlockFault::Kind::Corrupt)
                m_corruptThis = true;
        }
    }
    if (m_frame.size() < kFrameSize)
        return;
    const QByteArray reply = judge();
    m_frame.clear();
    m_corruptThis = false;
    if (!reply.isEmpty())
        out.append({reply, 0});
}

QByteArray BootLoader::judge()
{
    const quint32 address = AddressOf(m_frame);
    FrameRecord record{address, {}};
    quint8 sum = 0;
    // The sum runs over address, data and checksum together; a right frame gives 0 in eight bits.
    for (const char b : m_frame)
        sum = quint8(sum + quint8(b));
    const QByteArray data = m_frame.mid(4, 512);
    // The fault of this arrival, if any (Drop and Corrupt acted on the bytes).
    const BlockFault* f = blockFault(address, m_arrivals.value(address) == 1);
    QByteArray reply;
    if (sum != 0) {
        reply = "N";
    } else if (address == kEndBlockAddress && data.count(char(0xFF)) == 512) {
        reply = "B";
    } else if (address >= kFlashBase && address <= kFlashBase + kFlashSize - 512 && (address - kFlashBase) % 512 == 0) {
        reply = "A";
    } else {
        reply = "N";
    }
    // Applied before programming, so a block silenced or refused here is not written. A frame
    // already refused for its own content keeps its "N", even under a Silent fault.
    if (f && (f->kind == BlockFault::Kind::Silent || f->kind == BlockFault::Kind::Nack) && reply != "N")
        reply = f->kind == BlockFault::Kind::Silent ? QByteArray() : QByteArray("N");
    if (reply == "A") {
        const qsizetype first = qsizetype(address - kFlashBase);
        // Old 0xF0 and new 0x3C leave 0x30, so a block reads back as sent only over erased flash.
        // The "a" and "AN" faults below spoil just the answer: the data is programmed by then.
        for (qsizetype i = 0; i < 512; ++i)
            m_flash[first + i] = char(m_flash[first + i] & data[i]); // flash bits are only cleared
        if (f && f->kind == BlockFault::Kind::LowerCaseA)
            reply = "a";
        else if (f && f->kind == BlockFault::Kind::AN)
            reply = "AN";
    } else if (reply == "B") {
        m_complete = true;
        // A download without an erase since the last start() does not make the flash valid,
        // because old bits may still be mixed in.
        m_flashValid = m_erased;
        m_download = false;
    }
    m_resyncPending = reply.isEmpty() || reply == "N" || reply == "AN";
    record.reply = reply;
    m_frames.append(record);
    return reply;
}

} // namespace ampsim
