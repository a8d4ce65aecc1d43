// Listings of a directory-tree walk become nodes of the session's tree.

#include "ftp/FTPDataSocket.h"

void FTPDataSocket::ParseDirectoryList(const QByteArray& text)
{
    // The directory-tree walks that read these listings are not part of
    // this client yet; no session type that reaches here is started.
    (void)text;
}
