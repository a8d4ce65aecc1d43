#include "ampsim/ConfigMemory.h"

namespace ampsim {

QByteArray MemoryReadReply(const QByteArray& memory, const MemoryRequest& request, const Faults& faults)
{
    // The amplifier does not answer a read that runs past its memory.
    if (quint64(request.address) + quint64(request.count) > quint64(memory.size()))
        return {};
    const QByteArray data = memory.mid(qsizetype(request.address), request.count);
    // The last address digit changes, the checksum is made for the address
    // sent, so only the echo test can catch it.
    const quint32 echoed = faults.wrongEchoAddress ? request.address ^ 0x1u : request.address;
    QByteArray reply = FormatReadReply(echoed, data, faults.wrongChecksum ? 1 : 0);
    if (faults.shortReadReply && reply.size() > 2)
        reply.remove(reply.size() - 2, 1);
    if (faults.longReadReply)
        reply.insert(reply.size() - 1, '0');
    if (faults.lowerCaseReadReply)
        reply = reply.left(3) + reply.mid(3).toLower();
    return reply;
}

char DefaultConfigurationByte(quint32 address)
{
    return char((address * 7u + 0x5Au) & 0xFFu);
}

void ResetConfigurationMemory(QByteArray& memory)
{
    const qsizetype end = qMin<qsizetype>(memory.size(), kFaultRingAddress);
    for (qsizetype a = 0x10; a < end; ++a)
        memory[a] = DefaultConfigurationByte(quint32(a));
}

QByteArray EraseReply(const QByteArray& value, const Faults& faults)
{
    return faults.echoEraseCommand ? "^EM" + value.toUpper() + ";" : QByteArray("^EM;");
}

} // namespace ampsim
