#pragma once
// The amplifier's command interpreter, without any transport: bytes in,
// replies out, state changed as the amplifier would change it.
//
// Main firmware
//   A command is "^", its letters, an optional value and ";"; replies repeat
//   the letters in upper case, then the value and ";". Letters are matched
//   without regard to case, the longest known command word first (so "^sit;"
//   is the side command with value "t", "^ip 1.2.3.4;" the address setting).
//   Bytes before the first "^" of a command are line noise and dropped (a
//   value may hold carets: the function keys store commands).
//   - ";" alone (the speed probe; ";;;" is three of them) answers ";".
//   - "^I;" answers "^VLA2200;"; "^rv;" "^RV" + version; "^sn;" "^SN" + five digits.
//   - Poll queries ("^an;" ... "^pwr;") answer their reply with the live state.
//   - Set commands and keys answer nothing: "^on0;"/"^on1;", "^sit;"/"^sia;",
//     "^cr" + 2 hex, "^lr" + 2 hex (7 relays: bit 7 is dropped), "^sm;",
//     "^bpt" + code, "^bph" + code, "^cf;", "^ecplonk;" (factory reset:
//     settings and the configuration memory back to their defaults, see
//     ConfigMemory.h), "^ld;" (hand over to the boot loader), and the
//     clock set "^ccYY-MM-DDThh:mm:ss;". "^em" + band field + antenna (ATU
//     memory erase, recorded) answers "^EM;", shorter than a version reply.
//     Keys as on the front panel: ANTENNA (tap 01) swaps the antenna, MODE
//     (tap 18) toggles operate and standby while powered, the band keys select
//     their band and a frequency in it (tap 20: AUX, band 11), ATU TUNE (tap
//     09) puts the tuner in line and reports tuning for tuneDurationMs, ATU
//     MODE (hold 09) toggles in-line and bypass mode, RESET (tap 10) clears the
//     fault; the rest (STATUS, MENU, UP, DN, PF1, PF2, INFO, EDIT) are only
//     recorded in lastKey. Switched off ("^on0;") the amplifier goes to
//     standby with no power flowing, and still answers queries.
//   - "^cc;" answers "^CCYY-MM-DDThh:mm:ss;" from the amplifier's clock.
//   - "^er" reads up to 64 bytes of the 256 KiB memory; a read that runs
//     past its end gets no reply. "^EW" writes them (bytes past the end are dropped) and
//     answers "^EW" + address + count + checksum + ";". A request whose
//     checksum or form is wrong gets no reply.
//   - Configuration settings ("^aeab;", "^stsab;", "^ip;", "^pf1;" ...)
//     answer "^" + their word in upper case + the stored value; the same word
//     with a value stores it silently (the banner's first "\n" is kept as a
//     line feed, a later one as the two characters), so a set and its query
//     in one write get the query's reply.
//     A set whose value has not the setting's form is ignored (antennas:
//     eleven codes 0 to 2; thresholds: eleven blank-led three-digit values).
//     "^wl", "^pf1" and "^pf2" exist from firmware 1.53, "^abab" from 1.54;
//     below that they get no reply and store nothing.
//     Faults::replyFaults bends the replies of one kind (see ReplyFault);
//     Faults::setsIgnored leaves a setting as it is whatever is set.
//   - Anything else (unknown words, a value where none belongs, malformed
//     values) gets no reply.
//   - An unterminated command longer than kMaxCommand bytes is discarded up
//     to the next ";".
//   "^ld;" hands over to the boot loader after BootLoaderTiming::handOverMs;
//   bytes that come meanwhile find nobody listening.
// Boot loader
//   Answers ";" to the probe and "^vla2200;" to "^I;"; its single-letter
//   commands and firmware blocks are BootLoader's (BootLoader.h). "R"
//   restarts after BootLoaderTiming::restartMs, into the main firmware only
//   after an erase and a whole download (which then reports the version its
//   flash names), else into the boot loader again.

#include "ampsim/AmpState.h"
#include "ampsim/BootLoader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <array>

namespace ampsim {

enum class Channel { Pty = 0, Tcp = 1 };

class ProtocolEngine {
public:
    static constexpr qsizetype kMaxCommand = 4096;

    ProtocolEngine();

    // Interpret bytes that arrived on a channel (each channel frames its own
    // commands); returns the replies in order. `nowMs` is a steady clock in
    // milliseconds, for timed state such as tuning.
    QList<QByteArray> feed(Channel channel, QByteArrayView bytes, qint64 nowMs);

    // Forget a channel's unterminated input (a new connection).
    void resetInput(Channel channel);

    // True once after the drop-connection fault fired.
    bool takeDropRequest();

    // How each reply of the last feed() is to be sent.
    struct ReplyTiming {
        int delayMs = 0;
        bool split = false;
    };
    QList<ReplyTiming> takeTimings();

    AmpState& state() { return m_state; }
    const AmpState& state() const { return m_state; }
    const Faults& faults() const { return m_faults; }
    void setFaults(const Faults& faults);
    QByteArray& memory() { return m_memory; }
    const QByteArray& memory() const { return m_memory; }
    FirmwareMode mode() const { return m_mode; }
    // The mode at `nowMs`, counting a hand-over or restart under way.
    FirmwareMode modeAt(qint64 nowMs) const;
    void setMode(FirmwareMode mode);
    // Finishes a hand-over or restart whose time has come.
    void advance(qint64 nowMs);
    // Power off and on: the main firmware when the flash holds a whole
    // image, else the boot loader.
    void powerCycle();
    BootLoader& bootLoader() { return m_boot; }
    const BootLoader& bootLoader() const { return m_boot; }
    // For each reply of the last feed, how long after its cause it is due
    // (the boot loader's erase takes time).
    QList<int> takeReplyDelays() { return std::exchange(m_replyDelays, {}); }

    // Settings as the amplifier has them after a factory reset.
    static QMap<QByteArray, QByteArray> defaultSettings();

private:
    struct Input {
        QByteArray pending;
        bool discarding = false;   // overflowed: drop bytes up to the next ";"
    };

    void execute(QByteArrayView segment, qint64 nowMs, QList<QByteArray>& out);
    void executeMain(QByteArrayView segment, qint64 nowMs, QList<QByteArray>& out);
    void executeBootLoader(QByteArrayView segment, QList<QByteArray>& out);
    // Counts the command for the fault triggers; false when it must not be answered.
    bool mayAnswer(const QByteArray& kind);
    // Whether a set command of `word` is taken (Faults::setsIgnored).
    bool takesSet(const QByteArray& word) const;
    QByteArray disguise(QByteArray reply);
    QByteArray pollReply(const QByteArray& word, qint64 nowMs) const;
    QByteArray display() const;
    void pressKey(bool hold, int code, qint64 nowMs);

    AmpState m_state;
    Faults m_faults;
    QByteArray m_memory;
    FirmwareMode m_mode = FirmwareMode::Main;
    std::array<Input, 2> m_input;
    qint64 m_tuneUntilMs = 0;
    int m_silentCount = 0;
    int m_dropCount = 0;
    QMap<QByteArray, int> m_answeredByKind;   // for Faults::answerLimit
    QMap<QByteArray, int> m_queriesByKind;    // for ReplyFault::answerFrom
    QMap<QByteArray, int> m_bentByKind;       // for ReplyFault::at and ReplyFault::times
    bool m_silencedFromHere = false;          // ReplyFault::silentFromHere fired
    QByteArray m_lateReply;                   // ReplyFault::late: sent ahead of the next reply
    QList<ReplyTiming> m_timings;
    // Applies the reply faults of `word` to `reply` and appends what is to
    // be sent; false when nothing is.
    void sendReply(const QByteArray& word, QByteArray reply, QList<QByteArray>& out);
    // The fault that bends this reply of `word` (its `at` and `times`
    // counted), nullptr when it comes as usual.
    const ReplyFault* replyFault(const QByteArray& word);
    // sendReply with the fault already chosen.
    void bendReply(const ReplyFault* fault, const QByteArray& word, QByteArray reply, QList<QByteArray>& out);
    void appendReply(QList<QByteArray>& out, const QByteArray& reply, ReplyTiming timing);
    void appendReply(QList<QByteArray>& out, const QByteArray& reply) { appendReply(out, reply, ReplyTiming{}); }
    bool m_dropRequest = false;
    quint32 m_noise = 0x2545F491u;
    BootLoader m_boot;
    qint64 m_switchAtMs = -1;          // a hand-over or restart ends then
    FirmwareMode m_switchTo = FirmwareMode::Main;
    QList<int> m_replyDelays;
    void switchLater(qint64 atMs, FirmwareMode to);
};

} // namespace ampsim
