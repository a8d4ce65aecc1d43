#include "cfgedit/PaneForms.h"

#include "link/Protocol.h"

#include <QStringList>

namespace cfgedit {

namespace {

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar::LineSeparator;
}

} // namespace

QString PFFromUserText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (IsLineBreak(c)) {
            if (!inBreak && !out.isEmpty() && !out.endsWith(QLatin1Char(',')))
                out += QLatin1Char(',');
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += c == QLatin1Char(';') ? QLatin1Char(',') : c;
    }
    if (out.endsWith(QLatin1Char(',')))
        out.chop(1);
    return out;
}

QString PFToUserText(const QString& value)
{
    QString text = value;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    return text;
}

QString PFValueFromReply(const QString& reply)
{
    QString value = reply.mid(4);
    const qsizetype end = value.indexOf(QLatin1Char(';'));
    if (end >= 0)
        value.truncate(end);
    return value;
}

std::optional<PerBinValues> PerBinFromReply(const QString& reply)
{
    if (reply.size() < 6 || reply.at(5) != QLatin1Char(' '))
        return std::nullopt;
    const qsizetype end = reply.indexOf(QLatin1Char(';'), 6);
    if (end < 0)
        return std::nullopt;
    const QStringList fields = reply.mid(6, end - 6).split(QLatin1Char(' '));
    if (fields.size() != 11)
        return std::nullopt;
    PerBinValues values;
    for (int i = 0; i < 11; ++i) {
        const QString& f = fields[i];
        if (f.size() != 2 || !f[0].isDigit() || !f[1].isDigit() || f[0].unicode() > 127
            || f[1].unicode() > 127)
            return std::nullopt;
        values[size_t(i)] = f;
    }
    return values;
}

QString PerBinWriteValues(const PerBinValues& values)
{
    QString out;
    for (const QString& v : values) {
        const int n = devlink::IntegerValue(v);
        out += QStringLiteral("%1 ").arg(n, 2, 10, QLatin1Char('0'));
    }
    return out;
}

bool PerBinValueInRange(const QString& text)
{
    if (text.isEmpty() || text.size() > 2)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int n = text.toInt();
    return n >= 1 && n <= 31;
}

QString BandName(int band)
{
    static const char* const names[] = {"160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "6"};
    return band >= 0 && band < 11 ? QString::fromLatin1(names[band]) : QString();
}

QString PerBinRangeMessage(int band)
{
    return QStringLiteral("The ATU settings per bin for %1 m must be a number from 1 to 31. Nothing was written.")
        .arg(BandName(band));
}

} // namespace cfgedit
