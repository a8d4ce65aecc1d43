#pragma once
// The rules of the network address and port fields (the Port tab and the
// configuration editor) for what the user types: which keys the address and
// port-number fields refuse, and when an address or a port number is one
// the program can connect to. Pure text functions.

#include <QString>

namespace PortSettings {

// The typed key (a one-character text) is refused by the address field:
// letters of either case and the punctuation that cannot be part of an
// IPv4 address. Digits, ".", the space and control keys pass.
bool RefusedByIPField(const QString& key);

// The same for the port-number field, which refuses "." as well.
bool RefusedByPortField(const QString& key);

// Four parts split at ".", each a decimal number from 0 to 255; blanks
// around a part's digits are allowed.
bool IsValidIPAddress(const QString& text);

// A port number from 1 to 65535, read as the text's leading number cut
// to an integer.
bool IsValidPortText(const QString& text);
bool IsValidPortNumber(int port);

} // namespace PortSettings
