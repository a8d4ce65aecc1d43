#include "cfgedit/EditorProtocol.h"

namespace cfgedit {

bool ReplyReady(const QString& input, const QString& prefix)
{
    return input.endsWith(QLatin1Char(';')) && input.contains(prefix, Qt::CaseInsensitive);
}

QString LastReply(const QString& input, const QString& prefix)
{
    const qsizetype at = input.lastIndexOf(prefix, -1, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype end = input.indexOf(QLatin1Char(';'), at + prefix.size());
    return end < 0 ? input.mid(at) : input.mid(at, end - at + 1);
}

QString ReplyValue(const QString& reply, const QString& prefix)
{
    QString value = reply.mid(prefix.size());
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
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

} // namespace cfgedit
