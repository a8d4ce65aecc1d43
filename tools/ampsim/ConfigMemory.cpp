#include "ampsim/ConfigMemory.h"

namespace ampsim {

QByteArray MemoryReadReply(const QByteArray& memory, const MemoryRequest& request, const Faults& faults)
{
    QByteArray data(request.count, char(0xFF));
    for (int i = 0; i < request.count; ++i) {
        const quint64 a = quint64(request.address) + quint64(i);
        if (a < quint64(memory.size()))
            data[i] = memory[qsizetype(a)];
    }
    // The last address digit changes, the checksum is made for the address
    // sent, so only the echo test can catch it.
    const quint32 echoed = faults.wrongEchoAddress ? request.address ^ 0x1u : request.address;
    QByteArray reply = FormatReadReply(echoed, data, faults.wrongChecksum ? 1 : 0);
    if (faults.shortReadReply && reply.size() > 2)
        reply.remove(reply.size() - 2, 1);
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
