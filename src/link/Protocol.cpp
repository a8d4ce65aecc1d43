#include "link/Protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace devlink {

QString AmpText(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.data(), bytes.size());
}

QString ComposedSigns(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_C);
}

bool TypedSign::HasByte() const
{
    return std::all_of(composed.cbegin(), composed.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

QList<TypedSign> TypedSigns(QStringView text)
{
    // A letter's accents belong to its cluster: no composition reaches
    // across the break between two.
    QList<TypedSign> signs;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype from = 0;
    while (breaks.toNextBoundary() >= 0) {
        const qsizetype to = breaks.position();
        signs.append({from, to - from, ComposedSigns(text.mid(from, to - from))});
        from = to;
    }
    return signs;
}

QStringList SignsWithoutByte(QStringView text)
{
    QStringList named;
    for (const TypedSign& sign : TypedSigns(text))
        if (!sign.HasByte() && !named.contains(sign.composed))
            named << sign.composed;
    return named;
}

std::optional<QByteArray> AmpBytes(QStringView text)
{
    const QString signs = ComposedSigns(text);
    if (std::any_of(signs.cbegin(), signs.cend(), [](QChar c) { return c.unicode() > 0xFF; }))
        return std::nullopt;
    return signs.toLatin1();
}

QString CodePoints(QStringView typed)
{
    QStringList codes;
    for (const char32_t code : typed.toUcs4())
        codes << QStringLiteral("U+") + QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    return codes.join(QLatin1Char(' '));
}

namespace {

// "a" (U+0061); "a" (U+0061) and "b" (U+0062); … with their codes: a sign
// the amplifier has no byte for is often one the window's font cannot
// draw either (a full-width ";" is an empty box there).
QString Quoted(const QStringList& signs)
{
    QStringList quoted;
    for (const QString& sign : signs)
        quoted << QStringLiteral("\"%1\" (%2)").arg(sign, CodePoints(sign));
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last : quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

QString NoByteRefusal(QStringView text)
{
    const QStringList signs = SignsWithoutByte(text);
    if (signs.isEmpty())
        return {};
    const bool one = signs.size() == 1;
    return QStringLiteral("%1 cannot go to the VLA2200, so %2 not taken: the VLA2200 keeps one byte a sign, and "
                          "%3 none. It keeps letters, digits, punctuation and the signs of ISO Latin-1, such as "
                          "\"\u00B0\" and \"\u00E9\".")
        .arg(Quoted(signs), one ? QStringLiteral("it was") : QStringLiteral("they were"),
             one ? QStringLiteral("it has") : QStringLiteral("they have"));
}

CommandRefusal RefuseCommandText(QStringView text)
{
    CommandRefusal refusal;
    const QList<TypedSign> signs = TypedSigns(text);
    refusal.words = NoByteRefusal(text);
    if (!refusal.words.isEmpty()) {
        std::copy_if(signs.begin(), signs.end(), std::back_inserter(refusal.named),
                     [](const TypedSign& sign) { return !sign.HasByte(); });
        return refusal;
    }
    struct Mark {
        QChar sign;
        const char* name;
        const char* does;
    };
    static constexpr Mark kMarks[] = {{u';', "semicolon", "ends"}, {u'^', "caret", "starts"}};
    for (const TypedSign& sign : signs) {
        const QStringView typed = text.mid(sign.from, sign.size);
        for (const Mark& mark : kMarks) {
            if (!sign.composed.contains(mark.sign) || typed == QStringView(&mark.sign, 1))
                continue;
            refusal.words = QStringLiteral("\"%1\" (%2) is not the %3 it looks like, so it was not taken: it would "
                                           "reach the VLA2200 as \"%4\", which %5 a command where none was typed. "
                                           "Type the %3 itself where a command %5.")
                                .arg(typed.toString(), CodePoints(typed), QLatin1String(mark.name),
                                     QString(mark.sign), QLatin1String(mark.does));
            // Wherever it was typed.
            std::copy_if(signs.begin(), signs.end(), std::back_inserter(refusal.named), [&](const TypedSign& s) {
                return text.mid(s.from, s.size) == typed;
            });
            return refusal;
        }
    }
    return refusal;
}

QString CommandTextRefusal(QStringView text)
{
    return RefuseCommandText(text).words;
}

QString WithoutSigns(QStringView text, const QList<TypedSign>& signs)
{
    QString kept = text.toString();
    for (auto sign = signs.crbegin(); sign != signs.crend(); ++sign)
        kept.remove(sign->from, sign->size);
    return kept;
}

double NumberValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        qsizetype fraction = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++fraction;
        }
        if (fraction > 0 || digits > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

int IntegerValue(const QString& text)
{
    const double v = std::trunc(NumberValue(text));
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

namespace {

struct BaudCode {
    int code;
    int rate;
};

constexpr BaudCode kBaudCodes[] = {
    {0, 300},    {1, 600},    {2, 1200},   {3, 1800},   {4, 2400},   {5, 3600},
    {6, 4800},   {7, 7200},   {8, 9600},   {9, 14400},  {10, 19200}, {11, 28800},
    {12, 38400}, {13, 57600}, {14, 115200}, {15, 230400},
};

} // namespace

int BaudRateForCode(int code)
{
    // Code 0 would be 300 bit/s in the framework's table, and B0 on a
    // terminal means "hang up"; the amplifier's default speed is the safe
    // reading of "not set yet".
    if (code == 0)
        return 38400;
    for (const BaudCode& c : kBaudCodes)
        if (c.code == code)
            return c.rate;
    return 38400;
}

int BaudCodeForRate(double rate)
{
    for (const BaudCode& c : kBaudCodes)
        if (c.code != 0 && c.rate == rate)
            return c.code;
    return 12;
}

int ProbeAnswers(const QByteArray& collected)
{
    int answers = 0;
    qsizetype start = 0;
    for (qsizetype end = collected.indexOf(';'); end >= 0; end = collected.indexOf(';', start)) {
        if (collected.sliced(start, end - start).trimmed().isEmpty())
            ++answers;
        start = end + 1;
    }
    return answers;
}

Identity IdentityInReply(const QByteArray& collected)
{
    if (collected.contains("vla2200"))
        return Identity::BootLoader;
    if (collected.contains("VLA2200"))
        return Identity::Main;
    return Identity::Unknown;
}

namespace {

// The amplifier's command set: the words it reads after a "^", in the
// lower case it reads them in. A command is its word, then its value, and
// a value may begin with letters ("^btVLA2200\n...", "^sia", "^ecplonk"):
// the longest word of the set that begins the command is its word.
constexpr const char* kCommandSet[] = {
    // The poll's read-outs and the panel's settings.
    "an", "ai", "am", "ds", "bn", "cr", "fl", "fq", "lr", "os", "oc", "pc", "vmh", "pwd", "pwf", "pwi", "pwr",
    "on", "si", "sw", "sb", "tm", "tp",
    // Identification.
    "i", "rv", "sn",
    // Keys, the clock, the memory and the tools.
    "bpt", "bph", "sm", "cc", "cf", "ec", "em", "ld", "er", "ew",
    // The configuration editor's settings.
    "aeab", "apab", "hsab", "aa", "xk", "bt", "stsab", "staab", "stbab", "stnab", "ip", "cp", "nm", "gw", "ma",
    "dh", "wl", "pf1", "pf2", "abab",
};

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

} // namespace

QByteArray CommandWord(QByteArrayView question)
{
    const qsizetype caret = question.indexOf('^');
    if (caret < 0)
        return {};
    const QByteArrayView command = question.sliced(caret + 1);
    QByteArrayView word;
    for (const char* known : kCommandSet) {
        const QByteArrayView w(known);
        if (w.size() > word.size() && command.size() >= w.size() &&
            command.first(w.size()).compare(w, Qt::CaseInsensitive) == 0)
            word = w;
    }
    if (!word.isEmpty())
        return word.toByteArray();
    // A word the program does not know (a user's own command): its
    // lower-case letters; a capital begins its value.
    qsizetype end = 0;
    while (end < command.size() && IsLower(command[end]))
        ++end;
    return command.first(end).toByteArray();
}

void AskedWords::Note(QByteArrayView written)
{
    // Enough for every question the program asks; a user typing commands
    // of his own pushes out the oldest.
    constexpr qsizetype kKept = 48;
    // Each command runs to its ";" and is read from its first "^": a caret
    // in its value (a banner's, a function key's commands) begins nothing.
    for (qsizetype start = 0; start < written.size();) {
        qsizetype end = written.indexOf(';', start);
        if (end < 0)
            end = written.size();
        const QByteArray word = CommandWord(written.sliced(start, end - start));
        start = end + 1;
        if (word.isEmpty())
            continue;
        m_words.removeAll(word);
        m_words.append(word);
        if (m_words.size() > kKept)
            m_words.removeFirst();
    }
}

namespace {

const QByteArray kNameWord = QByteArrayLiteral("i");

bool InFormOf(QByteArrayView reply, const QByteArray& word)
{
    return reply.size() > word.size() && reply.sliced(1, word.size()).toByteArray().toLower() == word;
}

// The question a whole reply is in the form of: a name answers the name
// question; otherwise the longest word, of those asked and the question's
// own, whose letters the reply carries. Empty for none.
QByteArray FormOf(QByteArrayView reply, const QByteArray& question, const AskedWords& asked)
{
    if (IdentityAtStart(reply.toByteArray()) != Identity::Unknown)
        return kNameWord;
    QByteArray form;
    const auto consider = [&](const QByteArray& word) {
        // The name's reply carries no "I": "^IP...;" is no name.
        if (word != kNameWord && word.size() > form.size() && InFormOf(reply, word))
            form = word;
    };
    consider(question);
    for (const QByteArray& word : asked.Words())
        consider(word);
    return form;
}

struct ValueForm {
    const char* word;
    const char* pattern;
};

// The value forms of the replies whose fields are read. Widths are those
// the amplifier sends (leading zeros included), so that a reply cut short
// by a lost character reads as no value rather than a smaller one.
constexpr ValueForm kValueForms[] = {
    // The poll's read-outs.
    {"an", "[0-9]"}, {"ai", "[0-9]"}, {"on", "[0-9]"}, {"tp", "[0-9]"}, {"os", "[01]"},
    {"am", "[IBib]"}, {"si", "[TAta]"},
    {"bn", "[0-9]{2}"}, {"fq", "[0-9]{5}"}, {"vmh", "[0-9]{6}"},
    {"pc", "[0-9]{3}"}, {"sw", "[0-9]{3}"}, {"sb", "[0-9]{3}"}, {"tm", "[-+0-9][0-9]{2}"},
    {"pwd", "[0-9]{4}"}, {"pwf", "[0-9]{4}"}, {"pwi", "[0-9]{4}"}, {"pwr", "[0-9]{4}"},
    {"cr", "[0-9A-Fa-f]{2}"}, {"lr", "[0-9A-Fa-f]{2}"}, {"fl", "[0-9A-Fa-f]{2}"}, {"oc", "[0-9A-Fa-f]{2}"},
    // Identification and the tools.
    {"rv", "[0-9]{2}\\.[0-9]{2}"}, {"sn", "[0-9]{5}"},
    {"cc", "[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"},
    // Address, count, at least one data byte, checksum.
    {"er", "[0-9A-Fa-f]{10}([0-9A-Fa-f]{2}){2,}"},
    // A memory write's answer echoes its address, count and their
    // checksum; a write refused ("^EW?;") or garbled carries no such value.
    {"ew", "[0-9A-Fa-f]{12}"},
    // The configuration editor's settings.
    {"aeab", "[0-9]{11}"}, {"apab", "[0-9]{11}"}, {"hsab", "[01]{11}"},
    {"aa", "[0-9]"}, {"xk", "[0-9]"}, {"dh", "[0-9]"}, {"wl", "[0-9]"},
    {"stsab", "( [0-9]+){11}"}, {"staab", "( [0-9]+){11}"}, {"stbab", "( [0-9]+){11}"}, {"stnab", "( [0-9]+){11}"},
    {"abab", "( [0-9]{2}){11}"},
    // Addresses and the port: blanks around them are the amplifier's to send.
    // An amplifier with none set (no gateway, say) answers "^GW ;": that is
    // the empty value, which the user must be able to see and set; a part of
    // an address is no value.
    {"ip", " *([0-9]{1,3}(\\.[0-9]{1,3}){3})? *"}, {"nm", " *([0-9]{1,3}(\\.[0-9]{1,3}){3})? *"},
    {"gw", " *([0-9]{1,3}(\\.[0-9]{1,3}){3})? *"}, {"cp", " *([0-9]{1,5})? *"},
    {"ma", "[0-9A-Fa-f]{2}([:-]?[0-9A-Fa-f]{2}){5}"},
};

// The clock's fields name a day and a time that exist: "24-02-30" and
// "12:61:00" are in the form and are no date and time. Two-digit years
// are this century's.
bool RealClock(QByteArrayView value)
{
    const auto field = [value](qsizetype at) { return (value[at] - '0') * 10 + (value[at + 1] - '0'); };
    return QDate::isValid(2000 + field(0), field(3), field(6)) && QTime::isValid(field(9), field(12), field(15));
}

} // namespace

bool ValueReads(QByteArrayView word, QByteArrayView value)
{
    static const QList<std::pair<QByteArray, QRegularExpression>> forms = [] {
        QList<std::pair<QByteArray, QRegularExpression>> list;
        for (const ValueForm& f : kValueForms)
            list.append({QByteArray(f.word),
                         QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(f.pattern)))});
        return list;
    }();
    const QByteArray lower = word.toByteArray().toLower();
    for (const auto& [formWord, pattern] : forms) {
        if (formWord != lower)
            continue;
        if (!pattern.match(AmpText(value)).hasMatch())
            return false;
        return lower != "cc" || RealClock(value);
    }
    return true;
}

QList<QByteArray> FormedWords()
{
    QList<QByteArray> words;
    for (const ValueForm& f : kValueForms)
        words.append(QByteArray(f.word));
    return words;
}

bool ReadsAs(QByteArrayView reply, QByteArrayView word)
{
    if (reply.endsWith(';'))
        reply.chop(1);
    if (!reply.startsWith('^') || reply.size() < 1 + word.size() ||
        reply.sliced(1, word.size()).toByteArray().toLower() != word.toByteArray().toLower())
        return false;
    return ValueReads(word, reply.sliced(1 + word.size()));
}

namespace {

// Where the reply in `text` (what stands between two ";") begins: at its
// first "^" that carries the letters of a question asked, whatever the
// value after it holds (a banner's carets, a function key's commands).
// Only where the question's own reply does not read as its form and a
// later "^" begins one that does is the first a piece of a reply cut short.
// Text in no form asked is read from its last "^".
qsizetype ReplyStart(QByteArrayView text, const QByteArray& own, const AskedWords& asked)
{
    const auto next = [text](qsizetype from) { return text.indexOf('^', from); };
    qsizetype start = -1;
    for (qsizetype at = next(0); at >= 0 && start < 0; at = next(at + 1))
        if (!FormOf(text.sliced(at), own, asked).isEmpty())
            start = at;
    if (start < 0)
        return text.lastIndexOf('^');
    const QByteArrayView reply = text.sliced(start);
    if (own == kNameWord || FormOf(reply, own, asked) != own || ReadsAs(reply, own))
        return start;
    for (qsizetype at = next(start + 1); at >= 0; at = next(at + 1))
        if (InFormOf(text.sliced(at), own) && ReadsAs(text.sliced(at), own))
            return at;
    return start;
}

} // namespace

Answer AnswerTo(QByteArrayView question, QByteArrayView collected, const AskedWords& asked)
{
    const QByteArray own = CommandWord(question);
    Answer answer;
    qsizetype start = 0;
    for (qsizetype end = collected.indexOf(';'); end >= 0; start = end + 1, end = collected.indexOf(';', start)) {
        QByteArrayView text = collected.sliced(start, end - start);
        if (text.trimmed().isEmpty())
            continue; // a probe's answer
        // Line ends before a reply are passed over; blanks at the end of its
        // value are its own (a banner's).
        while (QByteArrayView(" \t\r\n").contains(text.front()))
            text = text.sliced(1);
        const qsizetype caret = ReplyStart(text, own, asked);
        if (caret != 0)
            answer.otherInput = true; // a piece of a reply, or noise
        if (caret < 0)
            continue;
        const QByteArray reply = text.sliced(caret).toByteArray() + ';';
        const QByteArray form = FormOf(reply, own, asked);
        if (form == own && own != kNameWord && !ReadsAs(reply, own)) {
            // Its own reply, garbled: no other is coming.
            answer.unreadable = true;
            return answer;
        }
        if (form == own || (own == kNameWord && form.isEmpty())) {
            answer.reply = reply;
            return answer;
        }
        if (form.isEmpty())
            answer.otherInput = true;
        else
            ++answer.lateReplies;
    }
    if (!collected.sliced(start).trimmed().isEmpty())
        answer.otherInput = true; // begun, not ended
    return answer;
}

bool ConfirmsWrite(QByteArrayView write, QByteArrayView reply)
{
    // "^EW", 8 address digits, 2 count digits, 2 checksum digits, ";".
    constexpr qsizetype kEchoSize = 16;
    constexpr qsizetype kEchoed = 10;
    if (reply.size() != kEchoSize || write.size() < 3 + kEchoed || !reply.endsWith(';') || !ReadsAs(reply, "ew"))
        return false;
    if (reply.sliced(3, kEchoed).toByteArray().toUpper() != write.sliced(3, kEchoed).toByteArray().toUpper())
        return false;
    unsigned sum = 0;
    for (qsizetype at = 3; at < kEchoSize - 1; at += 2)
        sum += reply.sliced(at, 2).toByteArray().toUInt(nullptr, 16);
    return (sum & 0xFFu) == 0;
}

Identity IdentityAtStart(const QByteArray& collected)
{
    if (collected.startsWith("^vla2200"))
        return Identity::BootLoader;
    if (collected.startsWith("^VLA2200"))
        return Identity::Main;
    return Identity::Unknown;
}

QString CutReply(const QString& command, const QString& reply)
{
    qsizetype k = command.indexOf(QLatin1Char(';'));
    if (k < 0)
        k = command.size();
    qsizetype end = reply.indexOf(QLatin1Char(';'));
    if (end < 0)
        end = reply.size();
    const QString value = reply.left(end).trimmed();
    return value.size() > k ? value.mid(k) : QString();
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

Version ParseVersion(const QString& cut)
{
    Version v;
    if (cut.size() != 5 || !isAsciiDigit(cut[0]) || !isAsciiDigit(cut[1]) || cut[2] != QLatin1Char('.') ||
        !isAsciiDigit(cut[3]) || !isAsciiDigit(cut[4])) {
        v.text = QStringLiteral("N/A");
        return v;
    }
    const int number = 100 * cut.left(2).toInt() + cut.mid(3, 2).toInt();
    v.ok = true;
    v.number = number;
    v.text = VersionText(number);
    return v;
}

QString VersionText(int number)
{
    const QString digits = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    return digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
}

std::optional<int> WholeSerialNumber(const QString& reply)
{
    // Only a whole reply names the amplifier: a cut one ("^SN01", the rest
    // later) or one with a garbled digit would name another amplifier's
    // file on a save and fail a restore's comparison.
    static const QRegularExpression whole(QStringLiteral("^\\^SN([0-9]{5});$"));
    const QRegularExpressionMatch m = whole.match(reply.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

int SerialNumberFromReply(const QString& reply)
{
    return WholeSerialNumber(reply).value_or(0);
}

QString ClockTextFromReply(const QByteArray& reply)
{
    // 1-based positions of the fields in "^CCYY-MM-DDThh:mm:ss;".
    auto pair = [&reply](int position) { return AmpText(reply.mid(position - 1, 2)); };
    return pair(4) + QLatin1Char('-') + pair(7) + QLatin1Char('-') + pair(10) + QLatin1Char(' ') + pair(13) +
           QLatin1Char(':') + pair(16) + QLatin1Char(':') + pair(19);
}

QString WholeNumber(double value)
{
    return QString::number(static_cast<qint64>(std::llround(value)));
}

QString IdentifiedTitle(const QString& shortVersion, int serialNumber, bool networked, const QString& ip, int port,
                        double baudRate)
{
    QString title = QStringLiteral("Vantorel VLA2200 Utility v") + shortVersion;
    // 0 is a number not read: the title shows none rather than one the
    // amplifier did not send.
    if (serialNumber != 0)
        title += QStringLiteral(" - S/N ") + QStringLiteral("%1").arg(serialNumber, 5, 10, QLatin1Char('0'));
    if (networked)
        title += QStringLiteral(" on ") + ip + QLatin1Char(':') + QString::number(port);
    else
        title += QStringLiteral(" on USB") + QStringLiteral(" at ") + WholeNumber(baudRate) + QStringLiteral(" bps");
    return title;
}

QString RevisionTitle(const QString& shortVersion)
{
    return QStringLiteral("Vantorel VLA2200 Utility Revision ") + shortVersion;
}

QString ServerNotFoundMessage(const QString& ip, int port)
{
    return QStringLiteral("Server not found on ") + ip + QLatin1Char(':') + QString::number(port);
}

} // namespace devlink
