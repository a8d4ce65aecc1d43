#pragma once
// Where the maker's firmware server is. Its host is written here once;
// VLA2200_FTP_HOST and VLA2200_FTP_PORT override it, which is how tests and
// benchmarks point the client at a server on 127.0.0.1.

#include <QString>

namespace ftp {

// The firmware server's host name (or the override).
QString FirmwareServerHost();
// The firmware server's control port: 21 unless overridden.
int FirmwareServerPort();
// The logon's first status line: the one FTP line a user sees before the
// server answers, so it names the firmware server whatever address the
// session was given.
QString ConnectingText();

} // namespace ftp
