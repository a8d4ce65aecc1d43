#include "cfgedit/EditorProtocol.h"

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

} // namespace

bool SameSettingValue(QByteArrayView word, const QString& sent, const QString& answered)
{
    switch (MeaningOf(word)) {
    case Meaning::Numbers:
        return SameNumbers(sent, answered, QLatin1Char(' '));
    case Meaning::Address:
        return SameNumbers(sent, answered, QLatin1Char('.'));
    case Meaning::Banner: {
        const auto lines = [](QString text) { return text.replace(QLatin1String("\\n"), QLatin1String("\n")); };
        return lines(sent) == lines(answered);
    }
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
