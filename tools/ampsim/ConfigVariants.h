#pragma once
// What the configuration settings of the editor's later pages do beyond
// "store the value, answer it back": which firmware first has a setting,
// and the malformed reply forms that tests switch on.
//
//   "^wl", "^pf1", "^pf2"   from firmware 1.53; below, no reply at all
//   "^abab"                 from firmware 1.54
//
// Reply faults (off by default):
//   shortRetuneReply      "^HSAB" + ten flags + ";" (16 characters)
//   netReplyWithoutBlank  "^IP192.168.1.10;": no blank after the letters of
//                         "^IP", "^CP", "^NM" and "^GW"
//   shortPerBinReply      "^ABAB" with ten values
// Banners with no line feed or with two, and function keys whose value
// ends in ",", are stored values: set them in AmpState::settings.

#include <QByteArray>

namespace ampsim {

struct ConfigReplyFaults {
    bool shortRetuneReply = false;
    bool netReplyWithoutBlank = false;
    bool shortPerBinReply = false;
};

// 100 x major + minor of a "MM.mm" version text; 0 when unreadable.
int VersionNumber(const QByteArray& version);

// Whether firmware `version` knows the setting `word` (lower case).
bool SettingAvailable(const QByteArray& word, const QByteArray& version);

// The reply to a setting's query as the faults shape it.
QByteArray ShapeSettingReply(const QByteArray& word, QByteArray reply, const ConfigReplyFaults& faults);

} // namespace ampsim
