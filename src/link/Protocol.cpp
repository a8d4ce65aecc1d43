#include "link/Protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace devlink {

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

// Past any probe answers (";") and line ends at the start.
QByteArray PastProbeAnswers(const QByteArray& collected)
{
    qsizetype start = 0;
    while (start < collected.size() && QByteArrayView(";\r\n ").contains(collected[start]))
        ++start;
    return collected.sliced(start);
}

} // namespace

Identity IdentityNamedFirst(const QByteArray& collected)
{
    return IdentityAtStart(PastProbeAnswers(collected));
}

bool WholeReplyFirst(const QByteArray& collected)
{
    const QByteArray reply = PastProbeAnswers(collected);
    return reply.startsWith('^') && reply.contains(';');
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
    auto pair = [&reply](int position) { return QString::fromLatin1(reply.mid(position - 1, 2)); };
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
    QString title = QStringLiteral("Vantorel VLA2200 Utility v") + shortVersion + QStringLiteral(" - S/N ") +
                    QStringLiteral("%1").arg(serialNumber, 5, 10, QLatin1Char('0'));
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
