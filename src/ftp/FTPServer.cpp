/*
 * Resolves host and port from the environment anew on each call; the status text goes through the
 * same host lookup.
 */
#include "ftp/FTPServer.h"

#include <QtGlobal>

namespace ftp {

namespace {
constexpr auto kFirmwareHost = "ftp.vantorel.com";
}

QString FirmwareServerHost()
{
    const QString host = qEnvironmentVariable("VLA2200_FTP_HOST");
    // A variable that is set but empty counts as unset.
    return host.isEmpty() ? QString::fromLatin1(kFirmwareHost) : host;
}

int FirmwareServerPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VLA2200_FTP_PORT", &ok);
    // Unset, non-numeric, 0 or 70000 all give 21.
    return ok && port > 0 && port < 65536 ? port : 21;
}

QString ConnectingText()
{
    return QStringLiteral("Connecting to ") + FirmwareServerHost() +
           QStringLiteral(". Please be patient, this takes a few seconds.");
}

} // namespace ftp
