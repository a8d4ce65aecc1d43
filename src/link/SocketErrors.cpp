/*
 * Turns Qt's socket errors into the program's own codes and short texts. One switch holds each
 * code beside its text, and the three public functions read from it, so the two cannot drift
 * apart. The lookup from a code back to its text runs the same switch over Qt's error range.
 */
#include "link/SocketErrors.h"

namespace devlink {

namespace {

struct Entry {
    int code;
    // Points at a string literal, so nothing is freed; keep it Latin-1, as the callers decode it
    // that way.
    const char* text;
};

Entry EntryFor(QAbstractSocket::SocketError error)
{
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::ConnectionRefusedError: return {101, "connection refused"};
    case E::RemoteHostClosedError: return {102, "connection closed by the server"};
    case E::HostNotFoundError: return {103, "server not found"};
    case E::SocketAccessError: return {104, "access denied"};
    case E::SocketResourceError: return {105, "out of resources"};
    case E::SocketTimeoutError: return {106, "timed out"};
    case E::NetworkError: return {107, "network error"};
    case E::AddressInUseError:
    case E::SocketAddressNotAvailableError: return {108, "address in use or not available"};
    case E::UnsupportedSocketOperationError:
    case E::OperationError:
    case E::UnfinishedSocketOperationError: return {109, "operation not supported"};
    case E::ProxyAuthenticationRequiredError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyConnectionTimeoutError:
    case E::ProxyNotFoundError:
    case E::ProxyProtocolError: return {110, "proxy failure"};
    case E::SslHandshakeFailedError:
    case E::SslInternalError:
    case E::SslInvalidUserDataError: return {111, "secure connection failure"};
    case E::TemporaryError: return {112, "temporary failure, try again"};
    // These two, and a value outside the enumeration, leave the switch for 199.
    case E::DatagramTooLargeError:
    case E::UnknownSocketError: break;
    }
    return {199, "unknown error"};
}

} // namespace

int SocketErrorCode(QAbstractSocket::SocketError error)
{
    return EntryFor(error).code;
}

QString SocketErrorText(QAbstractSocket::SocketError error)
{
    return QString::fromLatin1(EntryFor(error).text);
}

QString SocketErrorCodeText(int code)
{
    // Qt numbers these errors without gaps from 0 to TemporaryError; an error added after that
    // needs a new upper bound. Where errors share a code the first match serves: 108 stops at
    // AddressInUseError.
    for (int e = QAbstractSocket::ConnectionRefusedError; e <= QAbstractSocket::TemporaryError; ++e) {
        const Entry entry = EntryFor(QAbstractSocket::SocketError(e));
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    }
    return QString::fromLatin1(EntryFor(QAbstractSocket::UnknownSocketError).text);
}

} // namespace devlink
