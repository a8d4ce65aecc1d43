/*
 * Plays the amplifier's end of the serial protocol, in main firmware or in boot loader mode.
 * feed() collects the bytes of one channel up to ";" and executes the command; a reply then passes
 * mayAnswer(), which counts commands and may suppress it, disguise(), and in main mode
 * bendReply(), which applies the fault set for that word. Unfinished input is kept per channel,
 * while amplifier state, memory, mode and fault counters are shared by the channels. Mode changes
 * are scheduled and take effect in advance(), which feed() calls first; until then input is
 * dropped. Reply delays and timings describe the latest feed() alone.
 */
#include "ampsim/ProtocolEngine.h"

#include "ampsim/ConfigMemory.h"
#include "ampsim/MemoryCommands.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

namespace ampsim {

namespace {

// Every command word the main firmware knows, longest first so that a
// shorter word never swallows a longer one ("i" vs "ip", "bn" vs "bt").
const QList<QByteArray>& CommandWords()
{
    static const QList<QByteArray> words = [] {
        QList<QByteArray> w = {
            // poll queries (some of them also set)
            "an", "ai", "am", "ds", "bn", "cr", "fl", "fq", "lr", "os", "oc", "pc", "vmh",
            "pwd", "pwf", "pwi", "pwr", "on", "si", "sw", "sb", "tm", "tp",
            // identification
            "i", "rv", "sn",
            // keys and tool commands
            "bpt", "bph", "sm", "cc", "cf", "ec", "em", "ld", "er", "ew",
            // configuration settings
            "aeab", "apab", "hsab", "aa", "xk", "bt", "stsab", "staab", "stbab", "stnab",
            "ip", "cp", "nm", "gw", "ma", "dh", "wl", "pf1", "pf2", "abab",
        };
        // Two different words of equal length cannot both begin the same command, so only the
        // order by length matters.
        std::stable_sort(w.begin(), w.end(),
                         [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
        return w;
    }();
    return words;
}

// Repeats the first group of CommandWords(), and the two must agree: a word found only here is
// never recognised, and one found only there is handled by the later branches of executeMain().
bool IsPollQuery(const QByteArray& word)
{
    static const QList<QByteArray> polls = {
        "an", "ai", "am", "ds", "bn", "cr", "fl", "fq", "lr", "os", "oc", "pc", "vmh",
        "pwd", "pwf", "pwi", "pwr", "on", "si", "sw", "sb", "tm", "tp",
    };
    return polls.contains(word);
}

// Firmware (100 x major + minor) from which a setting exists.
int SettingFromFirmware(const QByteArray& word)
{
    if (word == "wl" || word == "pf1" || word == "pf2")
        return 153;
    if (word == "abab")
        return 154;
    // 0 means any firmware, even one whose version VersionNumber() cannot read.
    return 0;
}

// "1.53" gives 153. Text without exactly one dot gives 0, which hides the settings that need a
// minimum firmware.
int VersionNumber(const QByteArray& version)
{
    const QList<QByteArray> parts = version.split('.');
    return parts.size() == 2 ? parts[0].toInt() * 100 + parts[1].toInt() : 0;
}

// Whether a set command's value has the setting's form; a malformed one
// is ignored, as the amplifier would.
bool ValidSetting(const QByteArray& word, const QByteArray& value)
{
    // One digit per band, without separators.
    if (word == "aeab" || word == "apab") {
        return value.size() == kBandCount
            && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '2'; });
    }
    // A blank stands before every value, so splitting yields an empty first part and then one part
    // per band. A doubled blank yields another empty part and fails the check.
    if (word.startsWith("st") && word.endsWith("ab")) {
        const QList<QByteArray> values = value.split(' ');
        return values.size() == kBandCount + 1 && values[0].isEmpty()
            && std::all_of(values.begin() + 1, values.end(), [](const QByteArray& v) {
                   return v.size() == 3 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
               });
    }
    return true;
}

const QList<QByteArray>& ReadOnlySettings()
{
    static const QList<QByteArray> ro = {"ma"};
    return ro;
}

// Keeps the field width fixed whatever the value: 5 in width 3 gives "005", a negative value gives
// zeros, and a value too wide is cut to its leading digits.
QByteArray Digits(int value, int width)
{
    return QByteArray::number(std::max(0, value)).rightJustified(width, '0', true);
}

QByteArray Hex2(int value)
{
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

// Band of each band-key code of the front panel (tap), in band-list order.
int BandOfKey(int code)
{
    // -1 tells pressKey() that the code is no band key and has to be looked up among the others.
    switch (code) {
    case 7: return 0;
    case 15: return 1;
    case 23: return 2;
    case 6: return 3;
    case 14: return 4;
    case 22: return 5;
    case 5: return 6;
    case 13: return 7;
    case 21: return 8;
    case 4: return 9;
    case 12: return 10;
    case 20: return kAuxBand;
    default: return -1;
    }
}

// A frequency in each band, for the frequency reply after a band change.
constexpr std::array<int, kBandCount> kBandFrequencyKHz = {
    1830, 3650, 5357, 7100, 10120, 14200, 18100, 21200, 24940, 28500, 50150};
// One entry longer than the frequency table, because AUX has a name but no frequency. display()
// indexes it up to kAuxBand.
const std::array<const char*, kBandCount + 1> kBandNames = {
    "160m", "80m", "60m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "AUX"};

// Gives 17 characters with the "T" at index 8. The set form of "cc" is taken apart at these same
// positions, so both must change together.
constexpr const char* kClockFormat = "yy-MM-dd'T'HH:mm:ss";

} // namespace

ProtocolEngine::ProtocolEngine()
    : m_memory(qsizetype(kMemorySize), char(0xFF))
{
    m_state.settings = defaultSettings();
    // An empty fault log: newest slot 0, and that slot's code 0xFF ends it.
    m_memory[kFaultIndexAddress] = 0;
    // The index has two bytes; were this one left at 0xFF, the newest slot would read as 0xFF00.
    m_memory[kFaultIndexAddress + 1] = 0;
}

// The values are held exactly as the reply shows them after the letters, leading blank included:
// "cp" is answered "^CP 1500;". The "ec" reset restores the same set.
QMap<QByteArray, QByteArray> ProtocolEngine::defaultSettings()
{
    return {
        {"aeab", "11111111111"},
        {"apab", "00000000000"},
        {"hsab", "11111111111"},
        {"aa", "0"},
        {"xk", "0"},
        {"bt", "VLA2200\nREADY"},
        {"stsab", " 030 030 030 030 030 030 030 030 030 030 030"},
        {"staab", " 020 020 020 020 020 020 020 020 020 020 020"},
        {"stbab", " 015 015 015 015 015 015 015 015 015 015 015"},
        {"stnab", " 050 050 050 050 050 050 050 050 050 050 050"},
        {"ip", " 192.0.2.10"},
        {"cp", " 1500"},
        {"nm", " 255.255.255.0"},
        {"gw", " 192.0.2.1"},
        {"ma", "00:1E:C0:12:34:56"},
        {"dh", "0"},
        {"wl", "0"},
        {"pf1", ""},
        {"pf2", ""},
        {"abab", " 08 08 08 08 08 08 08 08 08 08 08"},
    };
}

// Starts all fault counters afresh, so "after N commands" counts from this call. A reply still
// held back as late is discarded.
void ProtocolEngine::setFaults(const Faults& faults)
{
    m_faults = faults;
    m_silentCount = 0;
    m_dropCount = 0;
    m_dropRequest = false;
    m_answeredByKind.clear();
    m_queriesByKind.clear();
    m_bentByKind.clear();
    m_silencedFromHere = false;
    m_lateReply.clear();
}

// Takes effect at once and cancels a switch that is still pending.
void ProtocolEngine::setMode(FirmwareMode mode)
{
    m_mode = mode;
    m_switchAtMs = -1;
    // A command begun under the old firmware must not be completed under the new one.
    for (Input& in : m_input)
        in = Input{};
    if (mode == FirmwareMode::BootLoader)
        m_boot.start();
}

// Tells the mode for a given time without performing the switch; m_mode itself changes in
// advance(). A negative m_switchAtMs means that no switch is pending.
FirmwareMode ProtocolEngine::modeAt(qint64 nowMs) const
{
    return m_switchAtMs >= 0 && nowMs >= m_switchAtMs ? m_switchTo : m_mode;
}

// Until the switch is due, feed() ignores its input. A second call replaces the first.
void ProtocolEngine::switchLater(qint64 atMs, FirmwareMode to)
{
    m_switchAtMs = atMs;
    m_switchTo = to;
}

void ProtocolEngine::advance(qint64 nowMs)
{
    if (m_switchAtMs < 0 || nowMs < m_switchAtMs)
        return;
    const FirmwareMode to = m_switchTo;
    if (to == FirmwareMode::Main) {
        // The boot loader may have installed another firmware; an empty version leaves the present
        // one in place.
        if (const QByteArray version = m_boot.versionAfterRestart(); !version.isEmpty())
            m_state.version = version;
    }
    setMode(to);
}

// Restarts without any waiting time. Without a valid flash the amplifier comes up in the boot
// loader and keeps its old version.
void ProtocolEngine::powerCycle()
{
    const bool main = m_boot.flashValid();
    if (main) {
        if (const QByteArray version = m_boot.versionAfterRestart(); !version.isEmpty())
            m_state.version = version;
    }
    setMode(main ? FirmwareMode::Main : FirmwareMode::BootLoader);
}

void ProtocolEngine::resetInput(Channel channel)
{
    m_input[size_t(channel)] = Input{};
}

// Reading the request clears it, so one drop is reported once.
bool ProtocolEngine::takeDropRequest()
{
    return std::exchange(m_dropRequest, false);
}

QList<ProtocolEngine::ReplyTiming> ProtocolEngine::takeTimings()
{
    return std::exchange(m_timings, {});
}

void ProtocolEngine::appendReply(QList<QByteArray>& out, const QByteArray& reply, ReplyTiming timing)
{
    // Keeps the timings at the same index as the replies: entries that were put into the list
    // directly get a default timing first. With two such replies and no timings yet, the new
    // timing lands at index 2.
    while (m_timings.size() < out.size())
        m_timings.append(ReplyTiming{});
    out.append(reply);
    m_timings.append(timing);
}

// Counts the reply as it looks up the fault, so it must be called once per reply. The pointer
// leads into m_faults and must not outlive a change of the reply faults.
const ReplyFault* ProtocolEngine::replyFault(const QByteArray& word)
{
    const auto found = m_faults.replyFaults.constFind(word);
    if (found == m_faults.replyFaults.constEnd())
        return nullptr;
    const int nth = ++m_bentByKind[word];
    const int first = std::max(found->at, 1);
    // With at 3 and times 2 the third and fourth replies are bent, and the fifth is normal again
    // because 5 - 3 reaches 2. A times of 0 sets no end.
    if (nth < first || (found->times > 0 && nth - first >= found->times))
        return nullptr;
    return &found.value();
}

void ProtocolEngine::sendReply(const QByteArray& word, QByteArray reply, QList<QByteArray>& out)
{
    bendReply(replyFault(word), word, std::move(reply), out);
}

void ProtocolEngine::bendReply(const ReplyFault* fault, const QByteArray& word, QByteArray reply,
                               QList<QByteArray>& out)
{
    if (!fault) {
        // A reply held back by a late fault goes out ahead of the next one, whatever word that one
        // answers.
        if (!m_lateReply.isEmpty())
            appendReply(out, std::exchange(m_lateReply, {}));
        appendReply(out, reply);
        return;
    }
    const ReplyFault& f = *fault;
    // With answerFrom 3 the first two queries get nothing and the third is answered. Leaving here
    // keeps a held reply waiting.
    if (f.silent || ++m_queriesByKind[word] < f.answerFrom)
        return;
    // Keeps "^" and the command letters and replaces the rest.
    if (!f.value.isEmpty())
        reply = reply.left(1 + word.size()) + f.value + ";";
    if (!f.replyWord.isEmpty())
        reply = "^" + f.replyWord.toUpper() + reply.mid(1 + word.size());
    if (f.noBlank && reply.size() > word.size() + 1 && reply.at(word.size() + 1) == ' ')
        reply.remove(word.size() + 1, 1);
    // The position counts from 1 within the value, and the limit protects the ";": in "^BN05;"
    // position 2 gives "^BN0#;", while position 3 changes nothing.
    if (f.garbleAt > 0 && 1 + word.size() + f.garbleAt < reply.size())
        reply[word.size() + f.garbleAt] = '#';
    // Cuts from the end of the value but spares "^" and ";". "^BN05;" shortened by 1 becomes
    // "^BN0;", and by 10 it becomes "^;".
    if (f.shortBy > 0)
        reply.remove(std::max<qsizetype>(1, reply.size() - 1 - f.shortBy), std::min<qsizetype>(f.shortBy, reply.size() - 2));
    if (f.unterminated)
        reply.chop(1);
    // Comes after the cuts above, so both copies carry the same damage. They travel as one entry
    // with one timing.
    if (f.twice)
        reply += reply;
    // Emptied before the late case stores its own reply, so that successive late replies each move
    // one place back instead of overwriting one another.
    QByteArray held = std::exchange(m_lateReply, {});
    if (f.late) {
        m_lateReply = reply;
        if (!held.isEmpty())
            appendReply(out, held);
        return;
    }
    if (!held.isEmpty())
        appendReply(out, held);
    appendReply(out, reply, ReplyTiming{f.delayMs, f.split});
}

QList<QByteArray> ProtocolEngine::feed(Channel channel, QByteArrayView bytes, qint64 nowMs)
{
    QList<QByteArray> out;
    m_replyDelays.clear();
    m_timings.clear();
    // A switch that has become due must happen before the bytes are read, or the old firmware
    // would interpret them.
    advance(nowMs);
    if (m_switchAtMs >= 0)
        return out; // handing over or restarting: nothing listens
    Input& in = m_input[size_t(channel)];
    // Stops as soon as a command schedules a switch; the remaining bytes of this call are lost, as
    // nothing listens any more.
    for (qsizetype i = 0; i < bytes.size() && m_switchAtMs < 0;) {
        // The boot loader gets the bytes only between commands. Once a command has begun, its
        // characters are collected below until ";".
        if (m_mode == FirmwareMode::BootLoader && in.pending.isEmpty() && !in.discarding) {
            // The boot loader takes its letters and blocks itself and hands
            // back at a "^" command or the ";" probe.
            QList<BootLoader::Reply> replies;
            m_boot.feed(bytes, i, replies);
            for (const BootLoader::Reply& r : replies) {
                // Fills up for replies added without a delay, so that this delay gets the index of
                // its reply.
                m_replyDelays.resize(out.size());
                m_replyDelays.append(r.delayMs);
                out.append(r.bytes);
            }
            if (m_boot.takeRestart()) {
                switchLater(nowMs + m_boot.timing.restartMs,
                            m_boot.restartIntoMain() ? FirmwareMode::Main : FirmwareMode::BootLoader);
                break;
            }
            if (i >= bytes.size())
                break;
        }
        // Takes one byte itself, so the loop moves on even when the boot loader has handed back
        // without using any.
        const char c = bytes[i++];
        if (c == ';') {
            if (!in.discarding)
                execute(in.pending, nowMs, out);
            in = Input{};
            continue;
        }
        if (in.discarding)
            continue;
        // An overlong command is dropped as a whole, up to and including its ";", so that its tail
        // is not taken for a command of its own.
        if (in.pending.size() >= kMaxCommand) {
            in.pending.clear();
            in.discarding = true;
            continue;
        }
        in.pending.append(c);
    }
    m_replyDelays.resize(out.size());
    return out;
}

// Decides whether a command is answered and advances the fault counters, so it must be called once
// per command. The kind is the lower-case word, or empty for the probe.
bool ProtocolEngine::mayAnswer(const QByteArray& kind)
{
    const auto matches = [&kind](const Trigger& t) {
        return t.count > 0 && (t.kind.isEmpty() || t.kind.toLower() == kind);
    };
    // With a count of 3 the third matching command goes unanswered and asks for the drop. Counting
    // then restarts, so the sixth does the same unless dropOnce removes the trigger.
    if (matches(m_faults.dropAfter) && ++m_dropCount >= m_faults.dropAfter.count) {
        m_dropCount = 0;
        m_dropRequest = true;
        if (m_faults.dropOnce)
            m_faults.dropAfter = {};
        return false;
    }
    // This silence covers all words, begins with this very command and lasts until setFaults().
    if (const auto f = m_faults.replyFaults.constFind(kind); f != m_faults.replyFaults.constEnd() && f->silentFromHere)
        m_silencedFromHere = true;
    bool silent = m_faults.silent || m_silencedFromHere;
    // With a count of 2 the first two matching commands are still answered; after them every
    // command is met with silence, matching or not.
    if (m_faults.silentAfter.count > 0) {
        if (m_silentCount >= m_faults.silentAfter.count)
            silent = true;
        else if (matches(m_faults.silentAfter))
            ++m_silentCount;
    }
    if (silent)
        return false;
    // Checked last, so commands silenced above do not use up the limit.
    if (const auto limit = m_faults.answerLimit.constFind(kind); limit != m_faults.answerLimit.constEnd()) {
        int& answered = m_answeredByKind[kind];
        if (answered >= limit.value())
            return false;
        ++answered;
    }
    return true;
}

QByteArray ProtocolEngine::disguise(QByteArray reply)
{
    if (!m_faults.garbage)
        return reply;
    // Printable noise of the same length, still terminated, so that the
    // program sees a complete reply it cannot make sense of.
    for (qsizetype i = 0; i + 1 < reply.size(); ++i) {
        // A generator with fixed constants instead of a random source makes the noise repeatable
        // from the same starting value. The unsigned arithmetic wraps by design.
        m_noise = m_noise * 1664525u + 1013904223u;
        char c = char('!' + (m_noise >> 24) % 94);
        // Either character would break the frame: ";" would end the reply early and "^" would look
        // like the start of another.
        if (c == ';' || c == '^')
            c = '#';
        reply[i] = c;
    }
    return reply;
}

void ProtocolEngine::execute(QByteArrayView segment, qint64 nowMs, QList<QByteArray>& out)
{
    if (m_mode == FirmwareMode::BootLoader)
        executeBootLoader(segment, out);
    else
        executeMain(segment, nowMs, out);
}

void ProtocolEngine::executeBootLoader(QByteArrayView segment, QList<QByteArray>& out)
{
    // Only the probe and the identification request are answered; the rest
    // waits for the block protocol.
    const QByteArray text = segment.toByteArray().trimmed();
    if (text.isEmpty()) {
        if (mayAnswer(""))
            out.append(disguise(";"));
    } else if (text.endsWith("^I")) {
        // Matching the end tolerates stray characters in front of the request. The answer is in
        // lower case here, in upper case from the main firmware. Faults set for single reply words
        // are not applied in this mode.
        if (mayAnswer("i"))
            out.append(disguise(m_faults.wrongIdentity ? "^amp0000;" : "^vla2200;"));
    }
}

void ProtocolEngine::executeMain(QByteArrayView segment, qint64 nowMs, QList<QByteArray>& out)
{
    const qsizetype caret = segment.indexOf('^');
    if (caret < 0) {
        // The speed probe: a bare terminator (line ends around it allowed).
        // Its answer is a reply like any other: one held back leads it.
        if (segment.toByteArray().trimmed().isEmpty() && mayAnswer("")) {
            if (!m_lateReply.isEmpty())
                appendReply(out, std::exchange(m_lateReply, {}));
            appendReply(out, disguise(";"));
        }
        return;
    }
    // Starts after the first "^", so line ends or noise before it do no harm. The word is matched
    // in lower case, while the value keeps its case for settings such as the banner.
    const QByteArray body = segment.sliced(caret + 1).toByteArray();
    const QByteArray lower = body.toLower();
    QByteArray word;
    for (const QByteArray& w : CommandWords()) {
        if (lower.startsWith(w)) {
            word = w;
            break;
        }
    }
    // An unknown word leaves before mayAnswer() and so does not count towards the faults.
    if (word.isEmpty())
        return;
    const QByteArray value = body.sliced(word.size());
    const QByteArray upper = word.toUpper();

    QByteArray reply;   // empty: nothing to say
    if (IsPollQuery(word)) {
        if (value.isEmpty()) {
            reply = pollReply(word, nowMs);
        } else if (word == "on" && (value == "0" || value == "1")) {
            // Setting sends no reply; the new value shows in the next query. Switching off also
            // means standby and no power readings.
            m_state.power = value.toInt();
            if (m_state.power == 0) {
                m_state.mode = '0';
                m_state.powerForward = m_state.powerReflected = m_state.powerInput = 0;
                m_state.powerDissipated = m_state.paCurrentA = 0;
            }
        } else if (word == "si" && (value.toUpper() == "T" || value.toUpper() == "A")) {
            m_state.side = value.toUpper().at(0);
        } else if ((word == "cr" || word == "lr") && value.size() == 2) {
            if (const auto b = ParseHex(value)) {
                // The inductor value has seven bits: "FF" is stored as 7F, whereas the capacitor
                // keeps all eight.
                if (word == "cr")
                    m_state.capacitor = quint8(b->at(0));
                else
                    m_state.inductor = quint8(b->at(0)) & 0x7F;
            }
        }
    } else if (word == "i") {
        if (value.isEmpty())
            reply = m_faults.wrongIdentity ? "^AMP0000;" : "^VLA2200;";
    } else if (word == "rv") {
        if (value.isEmpty())
            reply = "^RV" + m_state.version + ";";
    } else if (word == "sn") {
        if (value.isEmpty())
            reply = "^SN" + Digits(m_state.serialNumber, 5) + ";";
    } else if (word == "bpt" || word == "bph") {
        bool ok = false;
        const int code = value.toInt(&ok);
        if (ok && value.size() == 2)
            pressKey(word == "bph", code, nowMs);
    } else if (word == "sm") {
        if (value.isEmpty())
            ++m_state.atuStoreCount;
    } else if (word == "cc") {
        // The clock is held as an offset from the host's time, so it keeps running without being
        // updated.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (value.isEmpty()) {
            reply = "^CC" + now.addSecs(m_state.clockOffsetSecs).toString(kClockFormat).toLatin1() + ";";
            // Takes out the last digit of the seconds and leaves the ";" in place.
            if (m_faults.shortClockReply)
                reply.remove(reply.size() - 2, 1);
        } else {
            // Read as UTC from the start: a wall time read as local time
            // first would move when it falls into a daylight-saving gap.
            const QString text = QString::fromLatin1(value);
            const QDate date = QDate::fromString(text.left(8), QStringLiteral("yy-MM-dd"));
            const QTime time = QTime::fromString(text.mid(9), QStringLiteral("HH:mm:ss"));
            if (text.size() == 17 && text[8] == QLatin1Char('T') && date.isValid() && time.isValid()) {
                // Two-digit years are this century's.
                const QDateTime set(date.addYears(100), time, QTimeZone::utc());
                // "yy" is read as a year of the 1900s: 24 becomes 1924 and, with the hundred years
                // added, 2024.
                m_state.clockOffsetSecs = now.secsTo(set);
            }
        }
    } else if (word == "cf") {
        // Announces a whole-memory operation; nothing to do.
    } else if (word == "ec") {
        if (value == "plonk") {
            m_state.settings = defaultSettings();
            ResetConfigurationMemory(m_memory);
            ++m_state.factoryResetCount;
        }
    } else if (word == "em") {
        const QByteArray band = value.left(2).toUpper();
        const QByteArray antenna = value.mid(2);
        bool ok = false;
        const int b = band.toInt(&ok);
        // The value is a two-character band and an antenna digit: "031" is band 03 on antenna 1,
        // and "AB" is accepted in place of a number.
        if (value.size() == 3 && (band == "AB" || (ok && b >= 0 && b < kBandCount))
            && (antenna == "1" || antenna == "2")) {
            m_state.atuErasures.append(band + antenna);
            reply = EraseReply(value, m_faults);
        }
    } else if (word == "ld") {
        // Nothing is sent back, and a fault that silences the command prevents the hand-over too.
        // The return below avoids counting the command twice.
        if (value.isEmpty() && mayAnswer(word) && !m_boot.faults.ignoreHandOver)
            switchLater(nowMs + m_boot.timing.handOverMs, FirmwareMode::BootLoader);
        return;
    } else if (word == "er") {
        if (const auto req = ParseReadRequest(value))
            reply = MemoryReadReply(m_memory, *req, m_faults);
    } else if (word == "ew") {
        if (const auto req = ParseWriteRequest(value)) {
            // Chosen before the write: a refused write changes nothing.
            const ReplyFault* fault = replyFault(word);
            if (fault && fault->refuse) {
                reply = "^EW?;";
            } else {
                for (int i = 0; i < req->count; ++i) {
                    // Added in 64 bits so that an address near 0xFFFFFFFF does not wrap round to
                    // the start of memory. Bytes beyond the end are skipped, yet the write is
                    // still acknowledged.
                    const quint64 a = quint64(req->address) + quint64(i);
                    if (a < kMemorySize)
                        m_memory[qsizetype(a)] = req->data[i];
                }
                // The acknowledgement repeats address and count without the data, under a checksum
                // of its own.
                const QByteArray covered = AddressBytes(req->address) + char(req->count);
                reply = "^EW" + Hex(covered) + Hex(QByteArray(1, char(Checksum(covered)))) + ";";
            }
            // The memory has changed by now, so a suppressed reply looks to the program like a
            // write whose acknowledgement was lost.
            if (mayAnswer(word))
                bendReply(fault, word, disguise(reply), out);
            return;
        }
    } else if (m_state.settings.contains(word)) {
        if (VersionNumber(m_state.version) < SettingFromFirmware(word)) {
            // This firmware has no such setting.
        } else if (value.isEmpty()) {
            reply = "^" + upper + m_state.settings.value(word) + ";";
            if (mayAnswer(word))
                sendReply(word, disguise(reply), out);
            return;
        } else if (!ReadOnlySettings().contains(word) && ValidSetting(word, value) && takesSet(word)) {
            QByteArray stored = value;
            // The banner's set form breaks its two lines at the first "\n";
            // the reply breaks them with a line feed. A "\n" after that
            // first one is two characters of line 2, held as they came.
            if (const qsizetype at = word == "bt" ? stored.indexOf("\\n") : -1; at >= 0)
                stored.replace(at, 2, "\n");
            else if (word == "abab")
                stored = " " + value.simplified();   // reply form: blank, values split by blanks
            m_state.settings[word] = stored;
        }
    }

    if (reply.isEmpty()) {
        mayAnswer(word);   // unanswered commands still count towards the faults
        return;
    }
    // For replies sent here a suppressed one never reaches replyFault(), so "at" and "times" count
    // only those that passed mayAnswer().
    if (mayAnswer(word))
        sendReply(word, disguise(reply), out);
}

// Asked for configuration settings only; the poll words that also set, such as "on" and "si", are
// not affected.
bool ProtocolEngine::takesSet(const QByteArray& word) const
{
    return !m_faults.setsIgnored.contains(word);
}

// Reads the state without changing it. "tp" is worked out from the time, so tuning ends by itself
// once m_tuneUntilMs is reached. Band 3 is answered "^BN03;".
QByteArray ProtocolEngine::pollReply(const QByteArray& w, qint64 nowMs) const
{
    const AmpState& s = m_state;
    const QByteArray u = "^" + w.toUpper();
    QByteArray v;
    if (w == "an") v = Digits(s.antenna, 1);
    else if (w == "ai") v = Digits(s.atuInline, 1);
    else if (w == "am") v = QByteArray(1, s.atuMode);
    else if (w == "ds") v = display();
    else if (w == "bn") v = Digits(s.band, 2);
    else if (w == "cr") v = Hex2(s.capacitor);
    else if (w == "fl") v = Hex2(s.fault);
    else if (w == "fq") v = Digits(s.frequencyKHz, 5);
    else if (w == "lr") v = Hex2(s.inductor);
    else if (w == "os") v = QByteArray(1, s.mode);
    else if (w == "oc") v = Hex2(s.overdrive);
    else if (w == "pc") v = Digits(s.paCurrentA, 3);
    else if (w == "vmh") v = Digits(s.paVoltageMv, 6);
    else if (w == "pwd") v = Digits(s.powerDissipated, 4);
    else if (w == "pwf") v = Digits(s.powerForward, 4);
    else if (w == "pwi") v = Digits(s.powerInput, 4);
    else if (w == "pwr") v = Digits(s.powerReflected, 4);
    else if (w == "on") v = Digits(s.power, 1);
    else if (w == "si") v = QByteArray(1, s.side);
    else if (w == "sw") v = Digits(s.swr, 3);
    else if (w == "sb") v = Digits(s.swrBypass, 3);
    else if (w == "tm") v = Digits(s.temperatureC, 3);
    else if (w == "tp") v = nowMs < m_tuneUntilMs ? "1" : "0";
    return u + v + ";";
}

QByteArray ProtocolEngine::display() const
{
    const AmpState& s = m_state;
    // A text set explicitly wins over everything else, the power-off screen included.
    if (!s.display.isEmpty())
        return s.display;
    if (s.power == 0)
        return "VLA2200\nPOWER OFF";
    // A band outside the table shows dashes instead of reading past its end.
    const char* band = (s.band >= 0 && s.band <= kAuxBand) ? kBandNames[size_t(s.band)] : "---";
    const QByteArray line1 = QByteArray(band) + " ANT" + QByteArray::number(s.antenna)
        + (s.mode == '1' ? " OPER" : " STBY");
    // The ratio is held in tenths: 15 is shown as "1.5".
    const QByteArray line2 = "FWD " + QByteArray::number(s.powerForward) + "W SWR "
        + QByteArray::number(s.swr / 10) + "." + QByteArray::number(s.swr % 10);
    return line1 + "\n" + line2;
}

void ProtocolEngine::pressKey(bool hold, int code, qint64 nowMs)
{
    AmpState& s = m_state;
    // Recorded before the code is looked at, so keys without any effect are noted as well.
    s.lastKey = (hold ? "bph" : "bpt") + Digits(code, 2);
    if (hold) {
        if (code == 9) {   // ATU MODE
            // Mode and in-line flag change together: 'I' goes with 1 and 'B' with 0.
            s.atuMode = s.atuMode == 'I' ? 'B' : 'I';
            s.atuInline = s.atuMode == 'I' ? 1 : 0;
        }
        return;
    }
    if (const int band = BandOfKey(code); band >= 0) {
        s.band = band;
        // AUX has no entry in the frequency table, so the previous frequency stays.
        if (band < kBandCount)
            s.frequencyKHz = kBandFrequencyKHz[size_t(band)];
        return;
    }
    switch (code) {
    case 1:   // ANTENNA
        s.antenna = s.antenna == 1 ? 2 : 1;
        break;
    case 9:   // ATU TUNE
        s.atuInline = 1;
        s.atuMode = 'I';
        // Pressing the key again during tuning starts the full duration anew.
        m_tuneUntilMs = nowMs + s.tuneDurationMs;
        break;
    case 10:  // RESET clears a fault
        s.fault = 0;
        break;
    case 18:  // MODE
        // With the power off the key does nothing, which keeps the standby set by switching off.
        if (s.power != 0)
            s.mode = s.mode == '1' ? '0' : '1';
        break;
    default:  // STATUS, MENU, UP, DN: menu navigation, no state of ours
        break;
    }
}

} // namespace ampsim
