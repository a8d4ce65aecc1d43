#include "link/PortSettings.h"

#include "link/Protocol.h"

#include <QStringList>

namespace PortSettings {
namespace {

// Every character that cannot be part of an address typed as digits and
// points; letters are compared without regard to case.
const QString& ipRefused()
{
    static const QString chars = QStringLiteral("abcdefghijklmnopqrstuvwxyz!@#$%^&*()_+=-`~:;\"'{[}]|\\?/<>,");
    return chars;
}

bool refused(const QString& key, bool pointToo)
{
    if (key.size() != 1)
        return false;
    if (pointToo && key == QLatin1String("."))
        return true;
    return ipRefused().contains(key, Qt::CaseInsensitive);
}

} // namespace

bool RefusedByIPField(const QString& key)
{
    return refused(key, false);
}

bool RefusedByPortField(const QString& key)
{
    return refused(key, true);
}

bool IsValidIPAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        const QString digits = part.trimmed();
        // Only digits: a pasted "a.b.c.d" would otherwise count as 0.0.0.0
        // and be handed to the connect as a host name.
        if (digits.isEmpty())
            return false;
        for (const QChar c : digits)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        bool ok = false;
        if (digits.toInt(&ok) > 255 || !ok)
            return false;
    }
    return true;
}

bool IsValidPortText(const QString& text)
{
    // The number the connection will use: the leading number cut to an
    // integer.
    return IsValidPortNumber(devlink::IntegerValue(text));
}

bool IsValidPortNumber(int port)
{
    return port > 0 && port <= 65535;
}

} // namespace PortSettings
