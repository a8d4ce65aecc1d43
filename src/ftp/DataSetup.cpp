// The data-connection set-up every transfer, listing and query runs first:
// PASV and a connection to the server's port, or a listener and PORT.

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"

#include <algorithm>

using Step = FTPSessionClass::Step;

namespace {

// The text between the first "(" and the next ")" of a 227 reply.
QString PassiveFields(const QString& reply)
{
    const qsizetype open = reply.indexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    QString inner = reply.mid(open + 1);
    const qsizetype nextOpen = inner.indexOf(QLatin1Char('('));
    if (nextOpen >= 0)
        inner.truncate(nextOpen);
    const qsizetype close = inner.indexOf(QLatin1Char(')'));
    if (close >= 0)
        inner.truncate(close);
    return inner;
}

} // namespace

// The six fields of a 227 reply are bytes: an address and a port's high and
// low byte. A reply whose fields are anything else (a missing field, a
// sign, a fraction, an exponent, a number above 255) names no port, and 0
// is returned; a field outside 0-255 could otherwise wrap to a port in
// range and be connected to.
int FTPSessionClass::CalculatePassivePort(const QString& reply)
{
    const QStringList fields = PassiveFields(reply).split(QLatin1Char(','));
    if (fields.size() != 6)
        return 0;
    int bytes[6] = {};
    for (int i = 0; i < 6; ++i) {
        const QString field = fields.at(i).trimmed();
        if (field.isEmpty() || field.size() > 3)
            return 0;
        int value = 0;
        for (const QChar c : field) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return 0;
        bytes[i] = value;
    }
    return bytes[4] * 256 + bytes[5];
}

QString FTPSessionClass::CalculatePassiveAddress(const QString& reply)
{
    return PassiveFields(reply).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString FTPSessionClass::BuildPortString(const QHostAddress& local, int port)
{
    bool ok = false;
    const quint32 v4 = local.toIPv4Address(&ok);
    if (!ok)
        return QString();
    return QHostAddress(v4).toString().replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(',') +
           QString::number(port / 256) + QLatin1Char(',') + QString::number(port % 256);
}

void FTPSessionClass::EnterDataSetup(const QString& statusPrefix)
{
    if (m_op)
        m_op->setupStatusPrefix = statusPrefix;
    if (DataSocket)
        DataSocket->Reset();
    if (PassiveMode)
        NextFTPStep(Step::Pasv, QStringLiteral("PASV"), statusPrefix + QStringLiteral("Passive Mode"));
    else
        NextFTPStep(Step::NotPasv, QStringLiteral("NOOP"), QString());
}

// The data socket connects to the control connection's peer: the address
// inside the 227 reply is not trusted (a server behind NAT names its
// private address, and a hostile one could name any host).
bool FTPSessionClass::CalcSetPassivePort(const QString& line)
{
    const int port = CalculatePassivePort(line);
    if (!SetPassivePort(port)) {
        ReplyError(line);
        return false;
    }
    m_op->passivePort = port;
    return true;
}

bool FTPSessionClass::IsDataPort(int port) { return port >= 1 && port <= 65535; }

bool FTPSessionClass::SetPassivePort(int port)
{
    if (!IsDataPort(port) || !DataSocket || !CommandSocket)
        return false;
    DataSocket->Reset();
    DataSocket->ConnectTo(CommandSocket->PeerAddress(), port);
    return true;
}

// Servers connect as soon as they accept PORT, so the listener is up before
// the command goes out. A port another program (or another session) holds
// is passed over for the next one of the range, so that PORT names a port
// that listens; only a range with no free port fails.
bool FTPSessionClass::StartListening()
{
    if (!DataSocket || !CommandSocket)
        return false;
    if (BuildPortString(CommandSocket->LocalAddress(), DataPort).isEmpty()) {
        EndFTPSession(QStringLiteral("Error: active mode needs an IPv4 address on the control connection."));
        return false;
    }
    DataSocket->Reset();
    const int first = DataPort;
    const int tries = std::max(1, DataPortEnd - DataPortStart + 1);
    bool listening = false;
    for (int i = 0; i < tries && !listening; ++i) {
        if (i > 0)
            NextDataPort();
        listening = DataSocket->Listen(CommandSocket->LocalAddress(), CommandSocket->PeerAddress(), DataPort);
    }
    if (!listening) {
        DataPort = first;
        EndFTPSession(QStringLiteral("Error: no port from %1 to %2 is free for the data connection.")
                          .arg(DataPortStart)
                          .arg(DataPortEnd));
        return false;
    }
    const QString portString = BuildPortString(CommandSocket->LocalAddress(), DataPort);
    NextFTPStep(Step::Port, QStringLiteral("PORT ") + portString,
                (m_op ? m_op->setupStatusPrefix : QString()) + QStringLiteral("Set data port to: ") + QString::number(DataPort));
    return true;
}

bool FTPSessionClass::DataSetupStep(const QString& line, int code, void (FTPSessionClass::*next)())
{
    switch (CurrentFTPStep) {
    case Step::Pasv:
        if (code != 227)
            ReplyError(line);
        else if (CalcSetPassivePort(line))
            (this->*next)();
        return true;
    case Step::NotPasv:
        if (code == 200)
            StartListening();
        else
            ReplyError(line);
        return true;
    case Step::Port:
        if (code == 200)
            (this->*next)();
        else
            ReplyError(line);
        return true;
    default:
        return false;
    }
}
