/*
 * Gives settings a minimum firmware version and bends finished query replies into the malformed
 * forms that the faults ask for.
 */
#include "ampsim/ConfigVariants.h"

namespace ampsim {

// "1.53" gives 153. The 0 for an unreadable text lies below both limits in SettingAvailable, so
// the settings tied to a version are then missing.
int VersionNumber(const QByteArray& version)
{
    const qsizetype dot = version.indexOf('.');
    if (dot <= 0)
        return 0;
    bool okMajor = false;
    bool okMinor = false;
    const int major = version.left(dot).toInt(&okMajor);
    const int minor = version.mid(dot + 1).toInt(&okMinor);
    return okMajor && okMinor ? 100 * major + minor : 0;
}

bool SettingAvailable(const QByteArray& word, const QByteArray& version)
{
    const int number = VersionNumber(version);
    if (word == "wl" || word == "pf1" || word == "pf2")
        return number >= 153;
    if (word == "abab")
        return number >= 154;
    return true;
}

QByteArray ShapeSettingReply(const QByteArray& word, QByteArray reply, const ConfigReplyFaults& faults)
{
    if (faults.shortRetuneReply && word == "hsab" && reply.size() >= 2)
        reply.remove(reply.size() - 2, 1);   // drop the 6 m flag
    // Index 3 follows the "^" and two letters; without a blank there the reply stays as it is.
    if (faults.netReplyWithoutBlank && (word == "ip" || word == "cp" || word == "nm" || word == "gw")
        && reply.size() > 3 && reply.at(3) == ' ')
        reply.remove(3, 1);
    if (faults.shortPerBinReply && word == "abab") {
        const qsizetype lastBlank = reply.lastIndexOf(' ');
        // "^ABAB" fills indexes 0 to 4, so a blank at 5 only leads in the first value and is not a
        // place to cut.
        if (lastBlank > 5)
            reply = reply.left(lastBlank) + ";";
    }
    return reply;
}

} // namespace ampsim
