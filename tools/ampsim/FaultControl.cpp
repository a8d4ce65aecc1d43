/*
 * Sets the simulator's faults and held settings from two sources: options at program start and
 * lines typed while it runs. Both use the same small parsers and mostly the same names.
 * ApplyControlCommand() edits a copy of the current faults, hands it over only when the line could
 * be read, and answers with the resulting list from DescribeFaults(). Direct actions such as
 * "drop" or "speed" return at once, and lines unknown here are offered to the boot loader's
 * commands. Setting values pass through an escape form that can carry any byte on a typed line.
 */
#include "ampsim/FaultControl.h"

#include "ampsim/BootLoaderControl.h"
#include "ampsim/Simulator.h"
#include "ampsim/ProtocolEngine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

namespace ampsim {

namespace {

// These names serve as command-line options and, apart from the two for split replies, also as
// control commands and in the fault list. Changing one changes it in all these places.
const QString kSilent = QStringLiteral("silent");
const QString kSilentAfter = QStringLiteral("silent-after");
const QString kDelay = QStringLiteral("delay");
const QString kSplit = QStringLiteral("split-replies");
const QString kSplitGap = QStringLiteral("split-gap");
const QString kGarbage = QStringLiteral("garbage");
const QString kWrongChecksum = QStringLiteral("wrong-checksum");
const QString kWrongIdentity = QStringLiteral("wrong-identity");
const QString kDropAfter = QStringLiteral("drop-after");
const QString kDropOnceAfter = QStringLiteral("drop-once-after");

// Accepts 0 to 600000 ms, ten minutes at most. On failure ms keeps its value, so a default or an
// earlier setting survives a bad entry.
bool ParseMs(const QString& text, int& ms)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 600000)
        return false;
    ms = value;
    return true;
}

// Compares in lower case only, so the callers lower the word first. The flag is left alone when
// the word is neither.
bool ParseSwitch(const QString& text, bool& on)
{
    if (text == QLatin1String("on")) {
        on = true;
        return true;
    }
    if (text == QLatin1String("off")) {
        on = false;
        return true;
    }
    return false;
}

// The reverse of ParseTrigger(): an empty kind, which matches any command, is written as "*". Kind
// "ds" with count 10 gives "ds:10".
QString TriggerText(const Trigger& t)
{
    return (t.kind.isEmpty() ? QStringLiteral("*") : QString::fromLatin1(t.kind)) + QLatin1Char(':') +
           QString::number(t.count);
}

const char* kControlHelp =
    "commands: silent on|off, silent-after KIND:N, delay MS, split on|off [MS], garbage on|off, "
    "wrong-checksum on|off, wrong-identity on|off, drop-after KIND:N, drop-once-after KIND:N, drop, unplug, plug, speed BPS, clear, faults, help, "
    "ignore-set WORD on|off, setting WORD [VALUE], "
    "reply WORD silent|silent-from|from N|delay MS|split|short N|garble N|word OTHER|unterminated|late|twice|times N|at N|value TEXT|refuse|clear";

// "reply WORD FAULT [N]": one fault of the replies to WORD.
bool ParseReplyFault(const QStringList& words, Faults& f)
{
    if (words.size() < 3)
        return false;
    const QByteArray word = words[1].toLower().toLatin1();
    const QString what = words[2].toLower();
    const QString arg = words.value(3);
    // Starts from the faults the word already has, so commands add up: "reply bt late" followed by
    // "reply bt twice" leaves both active. "clear" is the way to take them off again.
    ReplyFault r = f.replyFaults.value(word);
    bool ok = true;
    if (what == QLatin1String("clear")) {
        f.replyFaults.remove(word);
        // Returns here because the assignment at the end would put the entry back.
        return true;
    } else if (what == QLatin1String("silent")) {
        r.silent = true;
    } else if (what == QLatin1String("silent-from")) {
        r.silentFromHere = true;
    } else if (what == QLatin1String("from")) {
        // A missing number is an empty string, which toInt() reports as unreadable, so the command
        // is refused.
        r.answerFrom = arg.toInt(&ok);
    } else if (what == QLatin1String("delay")) {
        ok = ParseMs(arg, r.delayMs);
    } else if (what == QLatin1String("split")) {
        r.split = true;
    } else if (what == QLatin1String("short")) {
        r.shortBy = arg.toInt(&ok);
    } else if (what == QLatin1String("garble")) {
        r.garbleAt = arg.toInt(&ok);
        ok = ok && r.garbleAt > 0;
    } else if (what == QLatin1String("word")) {
        r.replyWord = arg.toLower().toLatin1();
        ok = !r.replyWord.isEmpty();
    } else if (what == QLatin1String("unterminated")) {
        r.unterminated = true;
    } else if (what == QLatin1String("late")) {
        r.late = true;
    } else if (what == QLatin1String("twice")) {
        r.twice = true;
    } else if (what == QLatin1String("times")) {
        r.times = arg.toInt(&ok);
        ok = ok && r.times >= 0;
    } else if (what == QLatin1String("at")) {
        r.at = arg.toInt(&ok);
        ok = ok && r.at >= 0;
    } else if (what == QLatin1String("value")) {
        // One word only, since the line was split at blanks; its letters keep the case in which
        // they were typed.
        r.value = arg.toLatin1();
        ok = !r.value.isEmpty();
    } else if (what == QLatin1String("refuse")) {
        r.refuse = true;
    } else {
        ok = false;
    }
    // Stored only when readable; a bad argument leaves the word's earlier faults in force.
    if (ok)
        f.replyFaults[word] = r;
    return ok;
}

// Lists what departs from normal, in the words that ParseReplyFault() reads. A delay of 200
// together with "twice" for bt gives "reply bt delay 200 twice".
QString ReplyFaultText(const QByteArray& word, const ReplyFault& r)
{
    QStringList on;
    if (r.silent)
        on << QStringLiteral("silent");
    if (r.silentFromHere)
        on << QStringLiteral("silent-from");
    // An answer from the first command on is the normal case, so 1 is not listed; the same holds
    // for "at" below.
    if (r.answerFrom > 1)
        on << QStringLiteral("from %1").arg(r.answerFrom);
    if (r.delayMs > 0)
        on << QStringLiteral("delay %1").arg(r.delayMs);
    if (r.split)
        on << QStringLiteral("split");
    if (r.shortBy > 0)
        on << QStringLiteral("short %1").arg(r.shortBy);
    if (r.garbleAt > 0)
        on << QStringLiteral("garble %1").arg(r.garbleAt);
    if (!r.replyWord.isEmpty())
        on << QStringLiteral("word ") + QString::fromLatin1(r.replyWord);
    if (r.unterminated)
        on << QStringLiteral("unterminated");
    if (r.late)
        on << QStringLiteral("late");
    if (r.twice)
        on << QStringLiteral("twice");
    if (r.times > 0)
        on << QStringLiteral("times %1").arg(r.times);
    if (r.at > 1)
        on << QStringLiteral("at %1").arg(r.at);
    if (!r.value.isEmpty())
        on << QStringLiteral("value ") + QString::fromLatin1(r.value);
    if (r.refuse)
        on << QStringLiteral("refuse");
    return QStringLiteral("reply ") + QString::fromLatin1(word) + QLatin1Char(' ') + on.join(QLatin1Char(' '));
}

// "ignore-set WORD on|off": the amplifier takes no set command of WORD.
bool ParseIgnoredSet(const QStringList& words, Faults& f)
{
    bool on = false;
    if (words.size() != 3 || !ParseSwitch(words[2].toLower(), on))
        return false;
    const QByteArray word = words[1].toLower().toLatin1();
    // Removed first in either case, so that a repeated "on" does not list the word twice and "off"
    // needs no step of its own.
    f.setsIgnored.removeAll(word);
    if (on)
        f.setsIgnored.append(word);
    return true;
}

QString IgnoredSetsText(const Faults& f)
{
    QStringList words;
    for (const QByteArray& word : f.setsIgnored)
        words << QString::fromLatin1(word);
    return QStringLiteral("ignore-set ") + words.join(QLatin1Char(' '));
}

// The value of a setting as written for a person: "\n", "\xHH", "\\".
std::optional<QByteArray> Unescaped(const QString& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Each character becomes one byte, so anything beyond Latin-1 cannot be held and the whole
        // text is refused.
        if (c.unicode() > 0xFF)
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            bytes.append(char(c.unicode()));
            continue;
        }
        // A backslash at the very end gets a null character here, matches no escape and is
        // refused.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (next == QLatin1Char('\\')) {
            bytes.append('\\');
            ++i;
        } else if (next == QLatin1Char('n')) {
            bytes.append('\n');
            ++i;
        } else if (next == QLatin1Char('x') || next == QLatin1Char('X')) {
            // Exactly two digits belong to the escape: "\xB0C" is the byte B0 followed by the
            // letter C. Near the end mid() returns fewer characters, which the size test catches
            // before they are indexed.
            const QString hex = text.mid(i + 2, 2);
            const auto isHex = [](QChar h) { return QStringLiteral("0123456789abcdefABCDEF").contains(h); };
            if (hex.size() != 2 || !isHex(hex[0]) || !isHex(hex[1]))
                return std::nullopt;
            const uint byte = hex.toUInt(nullptr, 16);
            bytes.append(char(byte));
            // Moves to the second digit; the loop's own step then goes past it.
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

QString SettingText(const QByteArray& word, const QByteArray& value)
{
    return QStringLiteral("setting ") + QString::fromLatin1(word) + QLatin1Char(' ') + EscapedValue(value);
}

} // namespace

// The reverse of Unescaped(): what it writes is plain ASCII and reads back to the same bytes. The
// value 73, B0 (one byte), line feed is written as "73\xB0\n".
QString EscapedValue(const QByteArray& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char byte = value[i];
        // Through unsigned char, because a plain char may be negative from 0x80 on and would then
        // print the wrong hex digits.
        const auto b = static_cast<unsigned char>(byte);
        // A blank at either end would be lost from a typed line.
        const bool end = i == 0 || i == value.size() - 1;
        // The backslash needs its own escape, or a stored backslash followed by "n" would read
        // back as a line feed.
        if (b == '\\')
            text += QStringLiteral("\\\\");
        else if (b == '\n')
            text += QStringLiteral("\\n");
        else if (b < 0x20 || b >= 0x7F || (b == 0x20 && end))
            text += QStringLiteral("\\x") + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            text += QLatin1Char(byte);
    }
    return text;
}

// Splits "WORD=VALUE" or "WORD VALUE" and undoes the escapes. Only words among the engine's
// default settings are accepted. word is overwritten even when the result is false, value only on
// success.
bool HeldSetting(const QString& text, QByteArray& word, QByteArray& value)
{
    qsizetype split = text.indexOf(QLatin1Char('='));
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // Whichever separator comes first counts, so the other may appear in the value: "bt=73 QRV"
    // gives "73 QRV" and "bt a=b" gives "a=b".
    if (split < 0 || (blank >= 0 && blank < split))
        split = blank;
    word = (split < 0 ? text : text.left(split)).trimmed().toLower().toLatin1();
    if (!ProtocolEngine::defaultSettings().contains(word))
        return false;
    // Without a separator the value is empty and the call still succeeds; the control command uses
    // this to show a setting.
    const auto bytes = Unescaped(split < 0 ? QString() : text.mid(split + 1));
    if (!bytes)
        return false;
    value = *bytes;
    return true;
}

QCommandLineOption SettingOption()
{
    return {QStringLiteral("setting"),
            QStringLiteral("A configuration setting as the amplifier holds it, as its query answers it after the "
                           "letters: \\n a line feed, \\xHH any byte (e.g. \"bt=73 \\xB0C\\nQRV\" a banner with a "
                           "degree sign, \"gw=\\x20\" no gateway). Any number of times."),
            QStringLiteral("WORD=VALUE")};
}

// Built from the same constants that FaultsFromOptions() looks up. An entry with a third string
// takes a value, the others are plain switches.
QList<QCommandLineOption> FaultOptions()
{
    return {
        {kSilent, QStringLiteral("Fault: answer nothing at all.")},
        {kSilentAfter, QStringLiteral("Fault: answer nothing once N commands of KIND (e.g. ds:10; *:N any) were answered."),
         QStringLiteral("KIND:N")},
        {kDelay, QStringLiteral("Fault: extra delay before every reply, ms."), QStringLiteral("ms")},
        {kSplit, QStringLiteral("Fault: send every reply in two pieces.")},
        {kSplitGap, QStringLiteral("Time between the two pieces of a split reply, ms (default 30)."),
         QStringLiteral("ms")},
        {kGarbage, QStringLiteral("Fault: replace every reply by noise of its length, still ending in \";\".")},
        {kWrongChecksum, QStringLiteral("Fault: memory-read replies carry a checksum one off.")},
        {kWrongIdentity, QStringLiteral("Fault: \"^I;\" answers an identity that is not the amplifier's.")},
        {kDropAfter, QStringLiteral("Fault: drop the TCP connection at the Nth command of KIND (it gets no reply)."),
         QStringLiteral("KIND:N")},
        {kDropOnceAfter, QStringLiteral("Fault: as --drop-after, but once only."), QStringLiteral("KIND:N")},
    };
}

// Splits at the last colon, so the count is what follows it: "ds:10" gives kind "ds" and count 10,
// "*:5" gives an empty kind for any command. The trigger is changed only on success; a count of 0
// is accepted and is listed as no fault.
bool ParseTrigger(const QString& text, Trigger& trigger)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    const int count = text.mid(colon + 1).toInt(&ok);
    if (!ok || count < 0)
        return false;
    const QString kind = text.left(colon).trimmed().toLower();
    trigger.kind = kind == QLatin1String("*") ? QByteArray() : kind.toLatin1();
    trigger.count = count;
    return true;
}

// The plain switches are always overwritten, while times and triggers keep what the caller passed
// in unless their option is given. It stops at the first bad option with a message, and faults may
// then be partly filled in.
bool FaultsFromOptions(const QCommandLineParser& parser, Faults& faults, QString& error)
{
    faults.silent = parser.isSet(kSilent);
    faults.splitReplies = parser.isSet(kSplit);
    faults.garbage = parser.isSet(kGarbage);
    faults.wrongChecksum = parser.isSet(kWrongChecksum);
    faults.wrongIdentity = parser.isSet(kWrongIdentity);
    if (parser.isSet(kDelay) && !ParseMs(parser.value(kDelay), faults.delayMs)) {
        error = QStringLiteral("invalid --delay");
        return false;
    }
    if (parser.isSet(kSplitGap) && !ParseMs(parser.value(kSplitGap), faults.splitGapMs)) {
        error = QStringLiteral("invalid --split-gap");
        return false;
    }
    if (parser.isSet(kSilentAfter) && !ParseTrigger(parser.value(kSilentAfter), faults.silentAfter)) {
        error = QStringLiteral("invalid --silent-after (KIND:N)");
        return false;
    }
    if (parser.isSet(kDropAfter) && !ParseTrigger(parser.value(kDropAfter), faults.dropAfter)) {
        error = QStringLiteral("invalid --drop-after (KIND:N)");
        return false;
    }
    // Shares dropAfter with --drop-after. Being read later, it wins when both options are given.
    if (parser.isSet(kDropOnceAfter)) {
        faults.dropOnce = true;
        if (!ParseTrigger(parser.value(kDropOnceAfter), faults.dropAfter)) {
            error = QStringLiteral("invalid --drop-once-after (KIND:N)");
            return false;
        }
    }
    return true;
}

// Serves as the answer to "faults" and to each fault change, so the user sees the whole state and
// not just the last step. Triggers count as set from 1 upward.
QString DescribeFaults(const Faults& f)
{
    QStringList on;
    if (f.silent)
        on << kSilent;
    if (f.silentAfter.count > 0)
        on << kSilentAfter + QLatin1Char(' ') + TriggerText(f.silentAfter);
    if (f.delayMs > 0)
        on << kDelay + QLatin1Char(' ') + QString::number(f.delayMs);
    if (f.splitReplies)
        on << QStringLiteral("split ") + QString::number(f.splitGapMs);
    if (f.garbage)
        on << kGarbage;
    if (f.wrongChecksum)
        on << kWrongChecksum;
    if (f.wrongIdentity)
        on << kWrongIdentity;
    if (f.dropAfter.count > 0)
        on << (f.dropOnce ? kDropOnceAfter : kDropAfter) + QLatin1Char(' ') + TriggerText(f.dropAfter);
    for (auto it = f.replyFaults.begin(); it != f.replyFaults.end(); ++it)
        on << ReplyFaultText(it.key(), it.value());
    if (!f.setsIgnored.isEmpty())
        on << IgnoredSetsText(f);
    return on.isEmpty() ? QStringLiteral("no faults") : on.join(QStringLiteral(", "));
}

QString ApplyControlCommand(Simulator& sim, const QString& line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString command = words[0].toLower();
    // Handled before the general path, because the word list comes from simplified(), which merges
    // runs of blanks and would alter a banner.
    if (command == QLatin1String("setting")) {
        // The value is the rest of the line as typed: its blanks count.
        QString rest = line.trimmed().mid(words[0].size());
        while (rest.startsWith(QLatin1Char(' ')))
            rest.remove(0, 1);
        QByteArray word;
        QByteArray value;
        if (!HeldSetting(rest, word, value))
            return QStringLiteral("error: setting WORD [VALUE] (\\n a line feed, \\xHH a byte)");
        // Stores only when a separator was given. "setting gw" merely shows the value, "setting
        // gw=" stores an empty one. A blank at the end of the line is trimmed away, so "gw " also
        // counts as a query.
        if (rest.contains(QLatin1Char('=')) || rest.trimmed().contains(QLatin1Char(' ')))
            sim.updateState([&](AmpState& s) { s.settings[word] = value; });
        // Read back from the simulator's state, so a query and a change are answered by the same
        // line.
        return QStringLiteral("ok: ") + SettingText(word, sim.state().settings.value(word));
    }
    // Lower case is fine for switches, numbers and triggers. Commands that need the original
    // spelling take it from words or from the line.
    const QString arg = words.value(1).toLower();
    // The branches below change this copy; it reaches the simulator only through setFaults() at
    // the end.
    Faults f = sim.faults();
    bool ok = true;
    if (command == QLatin1String("help")) {
        return QString::fromLatin1(kControlHelp) + QStringLiteral("; ") + BootLoaderCommandHelp();
    } else if (command == QLatin1String("faults")) {
        return QStringLiteral("ok: ") + DescribeFaults(f);
    } else if (command == QLatin1String("drop")) {
        sim.dropConnection();
        return QStringLiteral("ok: connection dropped");
    } else if (command == QLatin1String("speed")) {
        bool isNumber = false;
        const int bps = arg.toInt(&isNumber);
        if (!isNumber || bps <= 0)
            return QStringLiteral("error: speed BPS");
        sim.setSpeed(bps);
        return QStringLiteral("ok: answers at ") + QString::number(bps) + QStringLiteral(" bit/s");
    } else if (command == QLatin1String("unplug")) {
        sim.unplugSerial();
        return QStringLiteral("ok: serial unplugged");
    } else if (command == QLatin1String("plug")) {
        return sim.plugSerial() ? QStringLiteral("ok: serial plugged in at ") + sim.ptyPath()
                                : QStringLiteral("error: ") + sim.error();
    } else if (command == QLatin1String("clear")) {
        // Resets the faults kept in Faults. Those of the boot loader are a separate set with its
        // own command, boot-clear.
        f = Faults();
    } else if (command == kSilent) {
        ok = ParseSwitch(arg, f.silent);
    } else if (command == kSilentAfter) {
        ok = ParseTrigger(arg, f.silentAfter);
    } else if (command == kDelay) {
        ok = ParseMs(arg, f.delayMs);
    } else if (command == QLatin1String("split")) {
        // The time is optional; without it the present gap stays in force.
        ok = ParseSwitch(arg, f.splitReplies) && (words.size() < 3 || ParseMs(words[2], f.splitGapMs));
    } else if (command == kGarbage) {
        ok = ParseSwitch(arg, f.garbage);
    } else if (command == kWrongChecksum) {
        ok = ParseSwitch(arg, f.wrongChecksum);
    } else if (command == kWrongIdentity) {
        ok = ParseSwitch(arg, f.wrongIdentity);
    } else if (command == kDropAfter || command == kDropOnceAfter) {
        ok = ParseTrigger(arg, f.dropAfter);
        // Both commands set the one trigger, so the later of them replaces the earlier and decides
        // whether it repeats.
        f.dropOnce = command == kDropOnceAfter;
    } else if (command == QLatin1String("reply")) {
        ok = ParseReplyFault(words, f);
    } else if (command == QLatin1String("ignore-set")) {
        ok = ParseIgnoredSet(words, f);
    } else if (const QString answer = ApplyBootLoaderCommand(sim, line); !answer.isEmpty()) {
        // Passed on as it came: the boot loader's commands do their own reporting and have already
        // stored their changes, so the faults here need no update.
        return answer;
    } else {
        return QStringLiteral("error: unknown command; ") + QString::fromLatin1(kControlHelp);
    }
    if (!ok)
        return QStringLiteral("error: cannot read \"") + line.simplified() + QStringLiteral("\"; ") +
               QString::fromLatin1(kControlHelp);
    sim.setFaults(f);
    return QStringLiteral("ok: ") + DescribeFaults(f);
}

} // namespace ampsim
