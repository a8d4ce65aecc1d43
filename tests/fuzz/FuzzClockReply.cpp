// The clock reply on arbitrary bytes: the reading is the reply's fields cut
// at fixed places, never longer than its "YY-MM-DD hh:mm:ss" form, with its
// separators where they belong.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "link/Protocol.h"

using fuzzsupport::Check;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = devlink::ClockTextFromReply(reply);
    Check(text.size() >= 5 && text.size() <= 17);
    // A whole reply gives the whole form, its fields copied.
    if (reply.size() >= 21) {
        Check(text.size() == 17 && text.at(2) == QLatin1Char('-') && text.at(5) == QLatin1Char('-') &&
              text.at(8) == QLatin1Char(' ') && text.at(11) == QLatin1Char(':') && text.at(14) == QLatin1Char(':'));
        Check(text.mid(0, 2) == QString::fromLatin1(reply.mid(3, 2)) &&
              text.mid(15, 2) == QString::fromLatin1(reply.mid(18, 2)));
    }
    return 0;
}
