#pragma once
// The codes the program shows for TCP socket failures. Qt numbers its socket
// errors from 0, and 0 is a refused connection, so its numbers would print
// "Socket Error: 0" for a real failure. Every kind of failure here has its
// own non-zero code and a short text:
//
//   101  connection refused            108  address in use or not available
//   102  connection closed by server   109  operation not supported
//   103  server not found              110  proxy failure
//   104  access denied                 111  secure connection failure
//   105  out of resources              112  temporary failure, try again
//   106  timed out                     199  unknown error
//   107  network error

#include <QAbstractSocket>
#include <QString>

namespace devlink {

// The code for one of Qt's socket errors; never 0.
int SocketErrorCode(QAbstractSocket::SocketError error);

// What the code means, in a few words ("connection refused").
QString SocketErrorText(QAbstractSocket::SocketError error);

// The text of one of the codes above; "unknown error" for any other number.
QString SocketErrorCodeText(int code);

} // namespace devlink
