#include "link/Identification.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "platform/Events.h"
#include "platform/Prompts.h"

namespace devlink {

bool isVLA2200()
{
    DataIO& io = Transport();
    io.Flush();
    io.Write(QStringLiteral("^I;"));
    io.XmitWait();
    const QByteArray collected = RadioState::CollectInput(8, platform::Ticks(), 30, RadioState::Pause::Sleep);
    switch (IdentityAtStart(collected)) {
    case Identity::BootLoader:
        Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
        return true;
    case Identity::Main:
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        return true;
    case Identity::Unknown:
        break;
    }
    return false;
}

bool CanTakeFirmware()
{
    const bool noVersion = Globals::m_strMcuVersion == QLatin1String("N/A") ||
                           Globals::m_strMcuVersion == QLatin1String("---");
    return Globals::IsBootLoader() || (Globals::IsMain() && !noVersion);
}

QString IdentifiedTitleNow()
{
    return IdentifiedTitle(host().ShortVersion(), Globals::m_SerialNumber, Globals::m_Networked, Globals::m_IP,
                           Globals::m_PortNum, Globals::m_dwBaudRate);
}

QString VersionCheckStatusLine()
{
    const QString speed = WholeNumber(Globals::m_dwBaudRate);
    if (Globals::IsBootLoader())
        return QStringLiteral("VLA2200 waiting for firmware load. Serial port speed ") + speed + QStringLiteral(" bit/s");
    if (Globals::IsMain()) {
        const QString head = QStringLiteral("VLA2200 MCU revision ") + Globals::m_strMcuVersion;
        if (Globals::m_Networked)
            return head + QStringLiteral(". Network ") + Globals::m_IP + QLatin1Char(':') +
                   QString::number(Globals::m_PortNum) + QLatin1Char('.');
        return head + QStringLiteral(". Serial port speed ") + speed + QStringLiteral(" bps.");
    }
    return QStringLiteral("VLA2200 is not responding.");
}

bool CheckVLA2200Version()
{
    LinkHost& h = host();
    const bool ok = RadioState::Refresh(2);
    if (Globals::IsMain() && !isVLA2200()) {
        platform::prompts().Message(QStringLiteral("Connected device does not appear\n to be an Vantorel VLA2200"));
        Globals::SetStatusText(QStringLiteral("Connected device does not appear to be an Vantorel VLA2200"), false);
        h.SetInstalledVersionText(QStringLiteral("N/A"));
        h.SetTitle(RevisionTitle(h.ShortVersion()));
        h.UIElementsEnable(false);
        return false;
    }
    Globals::SetStatusText(VersionCheckStatusLine(), false);

    h.SetFirmwareSendEnabled(CanTakeFirmware());

    if (ok) {
        h.SetInstalledVersionText(Globals::m_strMcuVersion);
        h.SetTitle(IdentifiedTitleNow());
    } else if (!h.IsStartingUp()) {
        h.SetInstalledVersionText(QStringLiteral("---"));
    }
    return ok;
}

void Write(const QString& command)
{
    DataIO& io = Transport();
    for (int attempt = 0; attempt < 4; ++attempt) {
        io.Write(QStringLiteral(";"));
        const qint64 written = platform::Ticks();
        bool answered = false;
        while (platform::Ticks() - written <= 6) {
            if (io.ReadAllBytes().contains(';')) {
                answered = true;
                break;
            }
            platform::SleepMs(1);
        }
        if (answered)
            break;
    }
    io.Write(command);
}

void EnterHiddenCommandMode()
{
    Transport().Write(QStringLiteral("Q7H;"));
}

void LeaveHiddenCommandMode()
{
    Transport().Write(QStringLiteral("Q70;"));
}

} // namespace devlink
