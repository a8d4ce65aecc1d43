#include "config/ResetMcu.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/RadioState.h"
#include "platform/Events.h"

#include <QTcpSocket>

namespace SaveRestoreConfig {

void ResetMcu()
{
    const devlink::ExchangeScope exchange;
    DataIO& io = devlink::Transport();
    io.Write(QStringLiteral("^on0;"));
    platform::DoEvents(250);
    bool answered = RadioState::SenseBaudRate(2) > 0;
    if (answered)
        answered = devlink::isVLA2200();
    if (answered) {
        io.Write(QStringLiteral("^on1;"));
        platform::DoEvents(250);
    }
    // What the refresh found is shown by the one road: an amplifier lost
    // before the restart and found by it has its title and tabs back.
    const auto refresh = [] { devlink::ShowRefreshed(RadioState::Refresh(1)); };
    if (Globals::m_Networked) {
        // The amplifier's network server restarts with it: a connection
        // that still looks up is stale.
        if (QTcpSocket* socket = io.socket(); socket && socket->state() == QAbstractSocket::ConnectedState)
            io.Close();
        if (io.Open())
            refresh();
        else
            devlink::MarkNotAnswering();
    } else {
        refresh();
    }
}

} // namespace SaveRestoreConfig
