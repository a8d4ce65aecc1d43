#include "cfgedit/EditorProtocol.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace cfgedit {

QString ReplyValue(const QString& reply, const QString& prefix)
{
    QString value = reply.mid(prefix.size());
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

namespace {

// What a setting's value means, by the form of its word.
enum class Meaning {
    Text,    // codes, flags and commands: letter case does not count
    Numbers, // whole numbers split by blanks: their values count
    Address, // four numbers split by ".": their values count
    Banner,  // two lines; the set form breaks them with backslash and n
};

struct SettingMeaning {
    const char* word;
    Meaning meaning;
};

constexpr SettingMeaning kMeanings[] = {
    {"aa", Meaning::Numbers},    {"xk", Meaning::Numbers},    {"dh", Meaning::Numbers},
    {"wl", Meaning::Numbers},    {"cp", Meaning::Numbers},    {"stsab", Meaning::Numbers},
    {"staab", Meaning::Numbers}, {"stbab", Meaning::Numbers}, {"stnab", Meaning::Numbers},
    {"abab", Meaning::Numbers},  {"ip", Meaning::Address},    {"nm", Meaning::Address},
    {"gw", Meaning::Address},    {"bt", Meaning::Banner},
};

Meaning MeaningOf(QByteArrayView word)
{
    for (const SettingMeaning& m : kMeanings)
        if (word.compare(QByteArrayView(m.word), Qt::CaseInsensitive) == 0)
            return m.meaning;
    return Meaning::Text;
}

// The values of the numbers in `text`, split at `separator` (blanks around
// each number allowed); nothing when a part is not a decimal number.
std::optional<QList<qint64>> NumberValues(const QString& text, QChar separator)
{
    QList<qint64> values;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return values;
    const QStringList parts = separator == QLatin1Char(' ') ? trimmed.split(separator, Qt::SkipEmptyParts)
                                                             : trimmed.split(separator);
    for (const QString& part : parts) {
        const QString digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        values.append(digits.toLongLong());
    }
    return values;
}

bool SameNumbers(const QString& sent, const QString& answered, QChar separator)
{
    const auto a = NumberValues(sent, separator);
    const auto b = NumberValues(answered, separator);
    // Text that reads as no numbers is the same only as itself.
    if (!a || !b)
        return sent.trimmed() == answered.trimmed();
    return *a == *b;
}

// The lines a banner value stands for. The reply's form breaks them with
// line feeds, every one a line of its own; the set form breaks them at its
// first backslash and n only, as the amplifier reads it, so a later one is
// two characters of line 2. A value with no break is line 1 alone.
QStringList BannerLines(const QString& value)
{
    if (value.contains(QLatin1Char('\n')))
        return value.split(QLatin1Char('\n'));
    const qsizetype at = value.indexOf(QLatin1String("\\n"));
    if (at < 0)
        return {value, QString()};
    return {value.left(at), value.mid(at + 2)};
}

} // namespace

bool SameSettingValue(QByteArrayView word, const QString& sent, const QString& answered)
{
    switch (MeaningOf(word)) {
    case Meaning::Numbers:
        return SameNumbers(sent, answered, QLatin1Char(' '));
    case Meaning::Address:
        return SameNumbers(sent, answered, QLatin1Char('.'));
    case Meaning::Banner:
        return BannerLines(sent) == BannerLines(answered);
    case Meaning::Text:
        break;
    }
    return sent.compare(answered, Qt::CaseInsensitive) == 0;
}

std::optional<QString> ElevenCodes(const QString& value)
{
    if (value.size() != kBands)
        return std::nullopt;
    return value;
}

platform::CheckBox::State EnableSummary(const QString& codes, int antenna)
{
    const QChar only = antenna == 0 ? QLatin1Char('1') : QLatin1Char('2');
    qsizetype count = 0;
    for (const QChar c : codes)
        if (c == QLatin1Char('0') || c == only)
            ++count;
    if (count == 0)
        return platform::CheckBox::State::Unchecked;
    return count == kBands ? platform::CheckBox::State::Checked : platform::CheckBox::State::Indeterminate;
}

QChar EnableCode(bool ant1, bool ant2)
{
    if (ant1 && ant2)
        return QLatin1Char('0');
    return ant1 ? QLatin1Char('1') : QLatin1Char('2');
}

int PreferredSummary(const QString& codes)
{
    if (codes.size() != kBands)
        return -1;
    for (const QChar code : {QLatin1Char('0'), QLatin1Char('1'), QLatin1Char('2')})
        if (codes == QString(kBands, code))
            return code.digitValue();
    return -1;
}

QString WithBand(QString codes, int band, QChar code)
{
    if (band == kAllBands)
        return QString(kBands, code);
    if (band < 0 || band >= kBands)
        return codes;
    if (codes.size() < kBands)
        codes = codes.leftJustified(kBands, QLatin1Char(' '));
    codes[band] = code;
    return codes;
}

QChar ThresholdLetter(int kind)
{
    static const char letters[] = {'s', 'a', 'b', 'n'};
    return kind >= 0 && kind < 4 ? QLatin1Char(letters[kind]) : QChar();
}

std::optional<BandArray> ThresholdValues(const QString& value)
{
    const QStringList fields = value.split(QLatin1Char(' '));
    // A blank before every value: the first field is empty.
    if (fields.size() != kBands + 1 || !fields[0].isEmpty())
        return std::nullopt;
    BandArray values;
    for (int band = 0; band < kBands; ++band) {
        const QString& v = fields[band + 1];
        if (v.isEmpty() || !std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        values[band] = v;
    }
    return values;
}

int ReadTenths(const QString& text, bool* isNumber)
{
    qsizetype i = 0;
    const QString t = text.trimmed();
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    qint64 whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++digits)
        whole = std::min<qint64>(whole * 10 + t[i].digitValue(), 1'000'000);
    int tenth = 0;
    int rest = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        if (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            tenth = t[i++].digitValue();
            ++digits;
            if (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
                rest = t[i].digitValue();
        }
    }
    if (isNumber)
        *isNumber = digits > 0;
    if (digits == 0)
        return 0;
    const qint64 tenths = whole * 10 + tenth + (rest >= 5 ? 1 : 0);
    return static_cast<int>(negative ? -tenths : tenths);
}

ThresholdReading ReadThreshold(const QString& text, const QString& decimalPoint)
{
    static const QRegularExpression number(QStringLiteral("^([-+]?)([0-9]*)(?:([.,])([0-9]*))?$"));
    const QString typed = text.trimmed();
    const QString range = QStringLiteral("Type a value from %1 to %2.")
                              .arg(ShownTenths(kMinThreshold), ShownTenths(kMaxThreshold));
    ThresholdReading r;
    const QRegularExpressionMatch m = number.match(typed);
    // Leading zeros add nothing to the number: "0000001.5" is 1.5.
    QString whole = m.captured(2);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    const QString fraction = m.captured(4);
    if (!m.hasMatch() || (whole.isEmpty() && fraction.isEmpty())) {
        r.refusal = QStringLiteral("\"%1\" is not a number. %2").arg(typed, range);
        return r;
    }
    r.isNumber = true;
    const QString separator = m.captured(3);
    // Digits past the tenths round half up; they are refused below.
    const int tenth = fraction.isEmpty() ? 0 : fraction[0].digitValue();
    const int rounding = fraction.size() > 1 && fraction[1].digitValue() >= 5 ? 1 : 0;
    // Beyond six digits the value is out of range whatever it is.
    const int magnitude = whole.size() > 6 ? 10'000'000 : whole.toInt() * 10 + tenth + rounding;
    r.tenths = m.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    if (separator == QLatin1String(",") && decimalPoint != separator) {
        QString pointed = typed;
        r.refusal = QStringLiteral("\"%1\" has a decimal comma: type the value with a decimal point, as %2.")
                        .arg(typed, pointed.replace(QLatin1Char(','), QLatin1Char('.')));
    } else if (fraction.size() > 1 && fraction.mid(1).count(QLatin1Char('0')) != fraction.size() - 1) {
        r.refusal = QStringLiteral("%1 is finer than the VLA2200 holds: thresholds go in steps of 0.1. %2")
                        .arg(typed, range);
    } else if (r.tenths < kMinThreshold || r.tenths > kMaxThreshold) {
        r.refusal = QStringLiteral("%1 is out of range. %2").arg(typed, range);
    }
    return r;
}

int ClampTenths(int tenths)
{
    return std::clamp(tenths, kMinThreshold, kMaxThreshold);
}

QString ShownTenths(int tenths)
{
    const int magnitude = std::abs(tenths);
    return QStringLiteral("%1%2.%3").arg(tenths < 0 ? QStringLiteral("-") : QString()).arg(magnitude / 10).arg(magnitude % 10);
}

QString StoredTenths(int tenths)
{
    return QStringLiteral("%1").arg(tenths, 3, 10, QLatin1Char('0'));
}

QString ShownValue(const QString& value)
{
    // A value is in tenths already: "020" is 20 tenths.
    bool ok = false;
    const int tenths = value.toInt(&ok);
    return ok ? ShownTenths(tenths) : QString();
}

QString AllBandsView(const BandArray& values)
{
    for (const QString& v : values)
        if (v != values[0])
            return {};
    return ShownValue(values[0]);
}

} // namespace cfgedit
