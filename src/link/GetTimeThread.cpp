#include "link/GetTimeThread.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"

GetTimeThread::GetTimeThread(QObject* parent) : platform::CoopThread(parent)
{
    SetBody([this](platform::CoopThread&) { Event_Run(); });
}

void GetTimeThread::Event_Run()
{
    DataIO& io = devlink::Transport();
    io.Flush();
    io.Write(QStringLiteral("^cc;"));
    QByteArray reply;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!Yield(10))
            return; // killed: the previous reading stays
        // The reply is 21 characters: "^CCYY-MM-DDThh:mm:ss;".
        if (io.LookAheadBytes().size() > 20) {
            reply = io.ReadAllBytes();
            break;
        }
    }
    m_unanswered = reply.isEmpty() && io.LastWriteUnanswered();
    Globals::m_VLATime = devlink::ClockTextFromReply(reply);
}
