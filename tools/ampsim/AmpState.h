#pragma once
// The simulated amplifier's live state, its faults and its start-up options.
// Plain values: the engine changes them as the amplifier would when it
// receives set commands and front-panel keys, and tests read or overwrite
// them through the simulator's control API.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

namespace ampsim {

enum class FirmwareMode { Main, BootLoader };

// Eleven bands in the amplifier's order (160 m .. 6 m); 11 is AUX.
inline constexpr int kBandCount = 11;
inline constexpr int kAuxBand = 11;

struct AmpState {
    // Identification.
    QByteArray version = "01.60";   // "^rv;" reply value: two digits, a point, two digits
    int serialNumber = 12345;       // "^sn;" reply: five digits

    // Live state, one field per poll reply.
    int power = 1;                  // "^ON": 1 on, 0 off
    int antenna = 1;                // "^AN": 1 or 2
    int band = 5;                   // "^BN": 0..10, 11 = AUX
    int atuInline = 1;              // "^AI": 1 in line, 0 bypassed
    char atuMode = 'I';             // "^AM": 'I' in-line mode, 'B' bypass mode
    quint8 capacitor = 0x00;        // "^CR": capacitor relay mask
    quint8 inductor = 0x00;         // "^LR": inductor relay mask (bits 0..6)
    int fault = 0;                  // "^FL": fault code, 0 = none
    int frequencyKHz = 14200;       // "^FQ": five digits
    int paVoltageMv = 53125;        // "^VMH": six digits
    char side = 'T';                // "^SI": 'T' transmitter side, 'A' antenna side
    int paCurrentA = 0;             // "^PC": three digits
    char mode = '0';                // "^OS": '1' operate, '0' standby
    int swr = 10;                   // "^SW": SWR x 10
    int swrBypass = 10;             // "^SB": SWR with the tuner bypassed, x 10
    int temperatureC = 32;          // "^TM": degrees Celsius
    int overdrive = 0;              // "^OC": 0 = none
    int powerDissipated = 0;        // "^PWD", W
    int powerForward = 0;           // "^PWF", W
    int powerInput = 0;             // "^PWI", W
    int powerReflected = 0;         // "^PWR", W
    // "^TP": '0' idle; tuning shows '1' for tuneDurationMs after an ATU TUNE key.
    int tuneDurationMs = 500;
    // Front-panel display text (two lines split by a line feed). Empty: the
    // engine composes one from the state.
    QByteArray display;

    // What the front panel and the tool commands did, for tests to check.
    QByteArray lastKey;             // e.g. "bpt09" or "bph18"
    int atuStoreCount = 0;          // "^sm;" received
    int factoryResetCount = 0;      // "^ecplonk;" received
    QList<QByteArray> atuErasures;  // band field + antenna digit of each "^em", e.g. "AB1", "032"
    qint64 clockOffsetSecs = 0;     // amplifier clock minus the host's UTC clock

    // Configuration settings, by command word (lower case, e.g. "aeab",
    // "ip", "pf1"): the value as the amplifier reports it after the letters.
    QMap<QByteArray, QByteArray> settings;
};

// A count of commands of one kind (its command word, lower case, e.g. "ds",
// "er"; empty = any command). Zero count = off.
struct Trigger {
    QByteArray kind;
    int count = 0;
};

// Faults of the replies to one kind of the main firmware's commands (the
// configuration editor's settings, the name, version, serial-number and
// clock questions, the polls), keyed by its word in Faults::replyFaults.
struct ReplyFault {
    bool silentFromHere = false;    // from the first command of this kind on, nothing at all is answered
    bool silent = false;            // commands of this kind are never answered
    int answerFrom = 0;             // only the Nth query of this kind and later are answered (0 or 1: all)
    int delayMs = 0;                // each reply of this kind that much later
    bool split = false;             // each reply in two pieces, splitGapMs apart
    int shortBy = 0;                // that many characters missing before the ";"
    int garbleAt = 0;               // the value's Nth character (from 1) comes as "#", as line noise leaves it (0: none)
    QByteArray replyWord;           // the reply carries this word instead of its own
    bool unterminated = false;      // the reply lacks its ";"
    bool late = false;              // the reply is held back and sent ahead of the next command's reply
    bool twice = false;             // the reply comes twice, in one piece
    bool noBlank = false;           // the blank after the reply's letters is left out ("^IP192.0.2.10;")
    int times = 0;                  // only the first N replies of this kind are bent, later ones come as usual (0: all)
    int at = 0;                     // the bending begins at the Nth reply of this kind (0 or 1: the first); `times` counts from there
    QByteArray value;               // the reply carries this value after its letters instead of its own (empty: its own)
    bool refuse = false;            // "ew": the write is taken as one whose checksum arrived wrong: memory untouched, answered "^EW?;"
};

struct Faults {
    bool silent = false;            // answer nothing at all
    Trigger silentAfter;            // answer nothing once `count` commands of `kind` were answered
    int delayMs = 0;                // extra delay before every reply
    bool splitReplies = false;      // send every reply in two pieces, splitGapMs apart
    int splitGapMs = 30;
    bool garbage = false;           // replace each reply by noise of the same length, still ending in ";"
    bool wrongChecksum = false;     // memory-read replies carry a checksum one off
    bool wrongIdentity = false;     // "^I;" answers an identity that is not the amplifier's
    Trigger dropAfter;              // drop the TCP connection when the `count`th command of `kind` arrives (it gets no reply)
    bool dropOnce = false;          // ... once only: the trigger is spent when it drops
    // Command word (lower case) -> how many commands of that kind are
    // answered; the later ones are not (0: never answered). Others as usual.
    QMap<QByteArray, int> answerLimit;
    bool wrongEchoAddress = false;  // memory-read replies echo an address one digit off (checksum right)
    bool shortReadReply = false;    // memory-read replies lack one character before the ";"
    bool longReadReply = false;     // memory-read replies carry one character more before the ";"
    bool lowerCaseReadReply = false; // memory-read replies give their hex digits in lower case
    bool shortClockReply = false;   // "^cc;" answers 20 characters: the last digit of the seconds is missing
    bool echoEraseCommand = false;  // "^em" answers "^EM" + its field and digit + ";" (7 characters)
    // Command word (lower case, e.g. "aeab", "stnab") -> its reply faults.
    QMap<QByteArray, ReplyFault> replyFaults;
    // Settings (command words, lower case) whose set commands the amplifier
    // does not take: the stored value stays, and the query answers it.
    QList<QByteArray> setsIgnored;
};

struct Options {
    int speed = 38400;              // the only serial speed the amplifier answers at, bit/s
    bool garbageAtWrongSpeed = false; // at a wrong speed send noise instead of staying silent
    bool pty = true;
    // A symbolic link that names the pseudo-terminal, whichever it is: the
    // serial port's one name across unplugging and plugging in again.
    QString ptyLink;
    bool tcp = true;
    quint16 tcpPort = 0;            // 0 = any free port
    bool pacing = false;            // send at speed/10 bytes per second on the pseudo-terminal
    int latencyMs = 0;              // processing time per command
    FirmwareMode mode = FirmwareMode::Main;
};

} // namespace ampsim
