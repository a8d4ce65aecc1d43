#pragma once
// The text of the identification, version, serial-number and clock
// exchanges, built and read by small pure functions. The code that waits
// for the amplifier lives in RadioState, SaveRestoreConfig and
// GetTimeThread; nothing here touches the transport.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace devlink {

// The amplifier's text is its bytes: one byte is one character, the
// byte's value the character's code (ISO Latin-1), both ways, on every
// road that writes or reads the amplifier. A degree sign typed goes out as
// the one byte 0xB0, and that byte comes back as the degree sign.
QString AmpText(QByteArrayView bytes);
// `text` with every letter and the accents typed after it composed into
// the one sign where Unicode has one (NFC): "e" and U+0301, as pasted text
// and some input methods give it, are "\u00e9". Text of the amplifier's own
// signs is unchanged.
QString ComposedSigns(QStringView text);
// The bytes of `text`, its signs composed first; nothing when a sign of it
// has no byte there (a code above 0xFF, such as the euro sign): it is
// never sent as something else.
std::optional<QByteArray> AmpBytes(QStringView text);
// One sign of a text as the user typed it: a letter with the accents
// typed after it, a line break, a surrogate pair whole. It stands at
// `from`, `size` characters long, and goes as `composed`.
struct TypedSign {
    qsizetype from = 0;
    qsizetype size = 0;
    QString composed;
    // Whether the amplifier has a byte for each character it goes as.
    bool HasByte() const;
};
// The signs of `text` in order. The composition of each is what the whole
// text's composition holds there: the one place every road that sends
// the user's text composes it, before its own rule looks at it.
QList<TypedSign> TypedSigns(QStringView text);
// The signs of `text`, composed, that have no byte (the euro sign; a
// surrogate pair whole; an accent with the letter it stands on), each
// named once, in order; empty when every sign has one.
QStringList SignsWithoutByte(QStringView text);
// "U+037E": the code of each character of `typed`, for a sign named to
// the user that looks like another or that a font may not draw (a
// full-width ";" is an empty box in many).
QString CodePoints(QStringView typed);
// Words for the user when `text` holds signs with no byte: they name every
// one of them, say they were not taken and what the amplifier can hold.
// Empty when every sign has one.
QString NoByteRefusal(QStringView text);
// Words for the user when `text`, sent as the user's own commands (the
// Command Tester's line, a macro), cannot go as it is: a sign with no byte
// (NoByteRefusal), or a sign that only looks like the "^" that starts a
// command or the ";" that ends one and goes as it once composed (U+037E,
// the Greek question mark, is ";"): it would cut a command where the user
// typed none. Empty words when the text goes as typed; `named` holds the
// signs the words name, wherever they stand, in order.
struct CommandRefusal {
    QString words;
    QList<TypedSign> named;
};
CommandRefusal RefuseCommandText(QStringView text);
// RefuseCommandText's words alone.
QString CommandTextRefusal(QStringView text);
// `text` without `signs` (TypedSigns of it, in order): what a road keeps of
// a text it refused signs of.
QString WithoutSigns(QStringView text, const QList<TypedSign>& signs);

// The number value of a text: its leading decimal number (blanks before
// it, a sign and a fraction allowed), 0 when there is none.
double NumberValue(const QString& text);

// NumberValue truncated toward zero and held within the range of int.
int IntegerValue(const QString& text);

// The serial port's speed codes (6 = 4800 ... 15 = 230400 bit/s). Code 0,
// what the transport holds before the first sensing, runs the port at
// 38400 bit/s: a rate of 0 would hang the line up.
int BaudRateForCode(int code);
// The code for a speed in bit/s; 12 (38400) for a speed without a code.
int BaudCodeForRate(double rate);

// The speeds that baud sensing tries, in order.
inline constexpr int kSensedRates[] = {230400, 115200, 57600, 38400, 19200, 9600, 4800};

// How many answers to the speed probe ";;;" the collected input holds.
// The amplifier answers each ";" with a ";" of its own, line ends allowed
// around it; a ";" that ends other text ends a reply, or the tail of one,
// that came late, and answers no probe. What follows the last ";" is
// unfinished and counts for nothing. So a late byte cannot make a wrong
// speed look right, and late replies at the right speed do not hide the
// answers after them.
int ProbeAnswers(const QByteArray& collected);

// What answered the identification request "^I;".
enum class Identity { Unknown, Main, BootLoader };

// Loose test of collected input: the boot loader names itself in lower
// case, the main firmware in upper case; bytes compared exactly.
Identity IdentityInReply(const QByteArray& collected);

// Strict test: the first eight bytes must be "^vla2200" or "^VLA2200".
Identity IdentityAtStart(const QByteArray& collected);

// Which reply answers which question. The main firmware answers a read
// command with the command's letters in upper case, its value and ";"
// ("^sn;" -> "^SN12345;", "^rv;" -> "^RV01.23;"), and the name question
// "^I;" with its name ("^VLA2200;", the boot loader "^vla2200;"). A reply
// in the form of another question asked on the link is a late reply to
// that question: it answers nothing now.

// The command word of a question as the amplifier reads it: the longest
// word of its command set that the text after the "^" begins with, in
// lower case ("^sn;" -> "sn", "^er0000000A02F4;" -> "er", "^I;" -> "i",
// "^btVLA2200\n73;" -> "bt", "^sia;" -> "si"); for a word the program does
// not know, the lower-case letters after the "^". Empty for text that
// carries no command (the speed probe ";").
QByteArray CommandWord(QByteArrayView question);

// The command words asked on a link, the most recent last: the forms a
// late reply can take.
class AskedWords {
public:
    // Notes the command word of every command in bytes written: each runs
    // to its ";" and is read from its first "^".
    void Note(QByteArrayView written);
    const QList<QByteArray>& Words() const { return m_words; }

private:
    QList<QByteArray> m_words;
};

// What the input collected since a question was asked holds for it.
struct Answer {
    // The whole reply ("^", its text, ";") that answers the question;
    // empty while none has come.
    QByteArray reply;
    // Whole replies in the form of another question asked: set aside.
    int lateReplies = 0;
    // Anything else before the answer: pieces of a reply, noise, a reply
    // not yet ended, or a whole reply in no form asked while a read
    // command is out.
    bool otherInput = false;
    // The question's own reply came whole, but a field of it does not read
    // as its form (a digit garbled, a date cut short): the amplifier
    // answered and said nothing that can be shown. `reply` stays empty.
    bool unreadable = false;
    // The amplifier has answered the question, readably or not: nothing
    // more is waited for.
    bool Came() const { return !reply.isEmpty() || unreadable; }
};

// Whether `value`, what a reply in the form of `word` carries between
// its letters and its ";", reads as that word's value: digits where a
// number is, of the width the amplifier sends (a sign only where the
// value may be below zero, a point where a version has one), hexadecimal
// digits where a mask or a code is, one of its letters where a choice
// is, a real date and time for the clock, eleven codes or values where a
// setting has one a band. A word whose value is free text (the display,
// the banner, the function keys, the name) or that the program does not
// know (a user's own command) reads whatever it holds.
bool ValueReads(QByteArrayView word, QByteArrayView value);

// The words whose values have a form of their own (ValueReads checks it),
// in lower case: every other word's value reads whatever it holds.
QList<QByteArray> FormedWords();

// Whether `reply` ("^", letters, value, its ";" optional) carries the
// letters of `word` (any letter case) and a value that reads as its own
// (ValueReads): a reply that reads whole.
bool ReadsAs(QByteArrayView reply, QByteArrayView word);

// Whether `reply` is the amplifier's confirmation of the memory write
// `write` ("^EW", address, count, data, checksum, ";"): "^EW" with the
// write's address and count echoed, their checksum (the five bytes and it
// add up to 0 mod 256) and ";", hex digits of either case. A refusal
// ("^EW?;"), a garbled echo or another write's echo confirms nothing.
bool ConfirmsWrite(QByteArrayView write, QByteArrayView reply);

// The one matching rule. The input is cut at each ";"; probe answers
// (";" alone) and line ends are passed over, and a reply runs from its
// first "^" that carries the letters of a question asked, whatever its
// value holds (a banner's carets, a function key's commands); what stands
// before that "^" is noise, and a piece of the question's own reply cut
// short before a whole one is passed over. A read command's answer is the
// first whole reply in its form; when a field of it does not read as its form, the answer is
// unreadable and nothing is taken. The name question's answer is the
// first whole reply that is not in the form of another question asked: a
// name, or whatever another device says.
Answer AnswerTo(QByteArrayView question, QByteArrayView collected, const AskedWords& asked);

// A read command's reply cut to its value: up to the first ";", trimmed,
// less as many leading characters as the command has before its ";".
// "^rv;" with "^RV01.23;" gives "01.23".
QString CutReply(const QString& command, const QString& reply);

// A cut version reply "NN.NN". Anything else is malformed: ok false,
// number 0 and text "N/A", so that no version-gated feature is enabled by
// a reply that could not be read.
struct Version {
    bool ok = false;
    double number = 0; // 100 x major + minor
    QString text;      // "01.23", or "N/A"
};
Version ParseVersion(const QString& cut);

// 100 x major + minor as "MM.mm" with leading zeros: 123 -> "01.23".
QString VersionText(int number);

// The serial number in a whole "^SN12345;" reply (blanks and line ends
// around it allowed); anything else, cut or garbled, gives 0: not read.
int SerialNumberFromReply(const QString& reply);
// The same, with no value for anything but a whole reply.
std::optional<int> WholeSerialNumber(const QString& reply);

// The clock text from a "^CCYY-MM-DDThh:mm:ss;" reply, cut at fixed
// places; characters missing from a short reply contribute nothing, so an
// empty reply gives "-- ::" (the separators alone).
QString ClockTextFromReply(const QByteArray& reply);

// The main window's title for an identified amplifier; with no serial
// number when it was not read (0).
QString IdentifiedTitle(const QString& shortVersion, int serialNumber, bool networked, const QString& ip,
                        int port, double baudRate);
// The title when the device answers but is not the amplifier.
QString RevisionTitle(const QString& shortVersion);

// The message for a TCP server that cannot be reached.
QString ServerNotFoundMessage(const QString& ip, int port);

// A whole number without grouping: 38400.0 -> "38400".
QString WholeNumber(double value);

} // namespace devlink
