#include "cfgedit/PaneForms.h"

#include "link/Protocol.h"

#include <QStringList>

#include <algorithm>

namespace cfgedit {

namespace {

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar::LineSeparator;
}

// Appends the amplifier's form of `typed` to `out`: every ";" a ",", and a
// run of line breaks one "," unless `out` is empty or already ends in one.
void AppendUserText(QString& out, const QString& typed)
{
    bool inBreak = false;
    for (const QChar c : typed) {
        if (IsLineBreak(c)) {
            if (!inBreak && !out.isEmpty() && !out.endsWith(QLatin1Char(',')))
                out += QLatin1Char(',');
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += c == QLatin1Char(';') ? QLatin1Char(',') : c;
    }
}

// What the area shows of one held character.
QChar ShownOf(QChar held)
{
    if (held == QLatin1Char(','))
        return QLatin1Char(';');
    if (held == QLatin1Char('\r'))
        return QLatin1Char('\n');
    if (held == QChar::Nbsp)
        return QLatin1Char(' ');
    return held;
}

} // namespace

std::optional<QList<qsizetype>> PFShownPositions(const QString& held, const QString& shown)
{
    QList<qsizetype> at;
    at.reserve(shown.size() + 1);
    qsizetype i = 0;
    for (const QChar c : shown) {
        if (i >= held.size() || ShownOf(held[i]) != c)
            return std::nullopt;
        at << i;
        // A carriage return and a line feed are one line break there.
        i += held[i] == QLatin1Char('\r') && i + 1 < held.size() && held[i + 1] == QLatin1Char('\n') ? 2 : 1;
    }
    if (i != held.size())
        return std::nullopt;
    at << i;
    return at;
}

QString PFEdited(const QString& held, const QString& shown, const QList<qsizetype>& at, const QString& typed)
{
    // The rule reads the text as it goes: composed first, so that a sign
    // that goes as ";" (U+037E) is a separator like it, never a command's
    // end inside the key.
    const QString text = devlink::ComposedSigns(typed);
    if (text == shown)
        return held;
    // The part the user did not touch: the longest start and end the text
    // shares with what was shown.
    const qsizetype most = std::min(shown.size(), text.size());
    qsizetype start = 0;
    while (start < most && shown[start] == text[start])
        ++start;
    qsizetype end = 0;
    while (end < most - start && shown[shown.size() - 1 - end] == text[text.size() - 1 - end])
        ++end;
    QString out = held.left(at[start]);
    AppendUserText(out, text.mid(start, text.size() - end - start));
    // An edit that reaches the end ends the key's last command there.
    if (end == 0 && out.endsWith(QLatin1Char(',')))
        out.chop(1);
    return out + held.mid(at[shown.size() - end]);
}

QString PFKeptWhy(const QString& held, const QString& shown)
{
    if (PFShownPositions(held, shown))
        return {};
    if (held.size() > kPFTextLimit)
        return QStringLiteral("This key holds %1 characters, more than the area's %2: it is kept as the VLA2200 "
                              "holds it.")
            .arg(held.size())
            .arg(kPFTextLimit);
    return QStringLiteral("This key holds bytes the area cannot show as they are: it is kept as the VLA2200 "
                          "holds it.");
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
