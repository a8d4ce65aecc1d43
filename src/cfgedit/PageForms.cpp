/*
 * Turns the amplifier's replies into values the editor can show, and edited fields back into the
 * text a set command carries. Replies are cut at fixed positions counted from "^", without
 * checking the letters, so the caller must already have matched the reply to its setting. A banner
 * is split into lines, tested for whether its fields can be edited, checked as typed and joined
 * again. A network field is reduced to its plain form first and judged by the validity checks,
 * which accept the same spellings. Nothing here keeps state between calls.
 */
#include "cfgedit/PageForms.h"

#include "link/PortSettings.h"
#include "link/Protocol.h"

#include <QStringList>

#include <algorithm>

namespace cfgedit {

namespace {

// The value of a reply after its `letters` characters ("^" and the command
// letters), up to the first ";".
QString ValueAfter(const QString& reply, qsizetype letters)
{
    // A reply shorter than its prefix gives an empty value here, not an error.
    QString value = reply.mid(letters);
    const qsizetype end = value.indexOf(QLatin1Char(';'));
    if (end >= 0)
        value.truncate(end);
    return value;
}

bool AllDigits(const QString& text)
{
    // Without this test an empty text would pass, since the loop would find nothing to refuse.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // The explicit range keeps out the digits of other scripts, which QChar::isDigit would
        // accept.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> RetuneFlagsFromReply(const QString& reply)
{
    const QString flags = ValueAfter(reply, 5);
    if (flags.size() != kBands)
        return std::nullopt;
    for (const QChar c : flags) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return std::nullopt;
    }
    return flags;
}

platform::CheckBox::State RetuneAllState(const QString& flags)
{
    using State = platform::CheckBox::State;
    // Signs past the eleventh are not counted. A short string of ones stays below eleven and so
    // reads as mixed: "111" counts 3.
    const qsizetype ones = flags.left(kBands).count(QLatin1Char('1'));
    if (ones == kBands)
        return State::Checked;
    return ones == 0 ? State::Unchecked : State::Indeterminate;
}

QString RetuneWithBand(QString flags, int band, bool on)
{
    // kAllBands is 11 and so falls outside the range: the flags come back unchanged, and switching
    // every band is left to RetuneAll.
    if (band < 0 || band >= kBands)
        return flags;
    // Padding makes the index below valid and reads missing bands as off: "11" with band 4
    // switched on becomes "11001000000".
    if (flags.size() < kBands)
        flags = flags.leftJustified(kBands, QLatin1Char('0'));
    flags[band] = on ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

QString RetuneAll(bool on)
{
    return QString(kBands, on ? QLatin1Char('1') : QLatin1Char('0'));
}

QString DigitSettingFromReply(const QString& reply)
{
    return reply.mid(3, 1);
}

int ChoiceForDigit(const QString& value)
{
    return value == QLatin1String("0") ? 0 : 1;
}

BannerLines BannerFromReply(const QString& reply)
{
    // The banner is what stands between the letters and the reply's last
    // ";": a banner never holds one (the lines refuse it).
    QString text = reply.mid(3);
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    BannerLines lines;
    const qsizetype first = text.indexOf(QLatin1Char('\n'));
    lines.broken = first >= 0;
    // Without a line feed `first` is -1, and left() with a negative length returns the whole text.
    lines.line1 = text.left(first);
    if (first < 0)
        return lines;
    const qsizetype second = text.indexOf(QLatin1Char('\n'), first + 1);
    lines.line2 = text.mid(first + 1, second < 0 ? -1 : second - first - 1);
    // The second line feed is kept at the front, so `beyond` is not empty even when nothing
    // follows it, and BannerLineKeptWhy can count lines by it.
    if (second >= 0)
        lines.beyond = text.mid(second);
    return lines;
}

QString BannerLineKeptWhy(const BannerLines& lines, int line)
{
    // The reasons that hold for the whole banner come first and ignore `line`, so both fields give
    // the same one. Three lines leave one line feed in `beyond`, and 1 + 2 gives 3.
    if (!lines.beyond.isEmpty())
        return QStringLiteral("The VLA2200 holds a banner of %1 lines; these fields show the first two, and "
                              "the banner is left as the VLA2200 holds it.")
            .arg(lines.beyond.count(QLatin1Char('\n')) + 2);
    if (lines.line1.contains(QLatin1String("\\n")))
        return QStringLiteral("Line 1 holds a backslash followed by \"n\", which the VLA2200 would read as the "
                              "break between the lines: the banner is left as the VLA2200 holds it.");
    const QString& text = line == 0 ? lines.line1 : lines.line2;
    if (text.contains(QLatin1String("\\n")))
        return QStringLiteral("This line holds a backslash followed by \"n\", which it could not be typed "
                              "with: it is kept as the VLA2200 holds it.");
    if (text.size() > kBannerLineLimit)
        return QStringLiteral("This line holds %1 characters, more than the field's %2: it is kept as the "
                              "VLA2200 holds it.")
            .arg(text.size())
            .arg(kBannerLineLimit);
    return {};
}

QString BannerSetForm(const QString& line1, const QString& line2)
{
    return line1 + QLatin1String("\\n") + line2;
}

QString WithControlsEscaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The width of 2 pads with a zero, and only the digits are put in upper case: a line feed
        // becomes "\x0A".
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString BannerLineRefusal(const QString& typed, const QString& held)
{
    // A letter and its accent typed are the one sign they go as.
    const QString text = devlink::ComposedSigns(typed);
    if (text.contains(QLatin1Char(';')))
        return QStringLiteral("A banner line cannot hold \";\": the VLA2200 reads it as the end of the command.");
    if (text.contains(QLatin1String("\\n")))
        return QStringLiteral("A banner line cannot hold a backslash followed by \"n\": the VLA2200 reads it as "
                              "the break between the banner's two lines.");
    // What the display holds as it is: the ASCII signs and the banner's own
    // beyond them.
    const auto shown = [&held](QChar c) { return held.contains(c) || (c.unicode() >= 0x20 && c.unicode() <= 0x7E); };
    // Signs are tested one by one, and the first that cannot be shown decides the message.
    for (const devlink::TypedSign& sign : devlink::TypedSigns(typed)) {
        if (std::all_of(sign.composed.cbegin(), sign.composed.cend(), shown))
            continue;
        // This comes after the test above, so a control character found in `held` has already
        // passed. Controls from 0x80 to 0x9F are not caught here and get the display message
        // below, written escaped.
        if (std::any_of(sign.composed.cbegin(), sign.composed.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
            return QStringLiteral("A banner line cannot hold a line break or other control character: the "
                                  "banner's two lines are the two fields.");
        // Collects the held signs beyond printable ASCII, each once, so that the message can list
        // them.
        QStringList own;
        for (const QChar h : held)
            if (h.unicode() > 0x7E && !own.contains(QString(h)))
                own << QString(h);
        const QString can = own.isEmpty()
            ? QStringLiteral("the letters, digits and signs of ASCII")
            : QStringLiteral("the letters, digits and signs of ASCII, and the signs its banner holds now "
                             "(\"%1\")")
                  .arg(WithControlsEscaped(own.join(QStringLiteral("\", \""))));
        // Named whole: a letter with the accent it carries, and its code.
        return QStringLiteral("A banner line can hold what the VLA2200's display shows: %1. \"%2\" (%3) "
                              "cannot be shown.")
            .arg(can, WithControlsEscaped(sign.composed), devlink::CodePoints(sign.composed));
    }
    return {};
}

QString NetValueFromReply(const QString& reply)
{
    QString value = ValueAfter(reply, 3);
    // Only one blank goes; a second would stay in the value. "^GW ;" thus reads as empty, the form
    // for no gateway.
    if (value.startsWith(QLatin1Char(' ')))
        value.remove(0, 1);
    return value;
}

QString MacFromReply(const QString& reply)
{
    return ValueAfter(reply, 3);
}

int FlagDigitFromReply(const QString& reply)
{
    // Guards at(3), which must not be called past the end of the reply.
    if (reply.size() < 4)
        return 0;
    const QChar c = reply.at(3);
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
}

QString NetPending(NetField field, const QString& fieldText)
{
    const QString text = fieldText.trimmed();
    // Text that fails the check is returned trimmed but otherwise as typed, so a later check still
    // refuses it. The conversions below therefore see only digits in range.
    if (text.isEmpty() || !IsValidNetText(field, text))
        return text;
    if (field == NetField::Port)
        return QString::number(text.toInt());
    QStringList parts = text.split(QLatin1Char('.'));
    // toInt reads in base 10, so a leading zero does not mean octal: "020" becomes "20". Each part
    // is trimmed because blanks around it are accepted.
    for (QString& part : parts)
        part = QString::number(part.trimmed().toInt());
    return parts.join(QLatin1Char('.'));
}

bool IsValidAddress(const QString& text)
{
    return PortSettings::IsValidIPAddress(text);
}

bool IsValidPort(const QString& text)
{
    const QString port = text.trimmed();
    // Five digits at most keep toInt from overflowing: 99999 still fits and is refused by the
    // limit below. Leading zeros count, so "000080" is refused although "00080" passes.
    if (!AllDigits(port) || port.size() > 5)
        return false;
    const int value = port.toInt();
    return value > 0 && value <= 65535;
}

bool IsValidNetText(NetField field, const QString& text)
{
    switch (field) {
    case NetField::Port: return IsValidPort(text);
    case NetField::Address: return IsValidAddress(text);
    case NetField::Mask:
    case NetField::Gateway:
        // An amplifier with no router holds none ("^GW ;"): empty is a
        // value it reports, so one the user can give it back.
        return text.trimmed().isEmpty() || IsValidAddress(text);
    }
    return false;
}

bool NetKeyRefused(NetField field, const QString& key)
{
    return field == NetField::Port ? PortSettings::RefusedByPortField(key) : PortSettings::RefusedByIPField(key);
}

QString NetWarningText(NetField field)
{
    switch (field) {
    case NetField::Address: return QStringLiteral("Invalid IP!");
    case NetField::Port: return QStringLiteral("Invalid Port!");
    case NetField::Mask: return QStringLiteral("Invalid Mask!");
    case NetField::Gateway: return QStringLiteral("Invalid Gateway!");
    }
    return {};
}

QString NetInvalidMessage(NetField field)
{
    QString name;
    switch (field) {
    case NetField::Address: name = QStringLiteral("IP Address"); break;
    case NetField::Port: name = QStringLiteral("Port"); break;
    case NetField::Mask: name = QStringLiteral("Subnet Mask"); break;
    case NetField::Gateway: name = QStringLiteral("Default Gateway"); break;
    }
    // The text promises that nothing was written, so the fields have to be checked before the
    // first setting is sent.
    return QStringLiteral("The %1 on the Network page is not valid. Nothing was written.").arg(name);
}

} // namespace cfgedit
