#include "link/Identification.h"

#include "link/Ask.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "link/SaveRestoreConfig.h"
#include "platform/Events.h"

namespace devlink {

namespace {

enum class NameAnswer { Named, OtherDevice, Silent };

NameAnswer AskName()
{
    const ExchangeScope exchange;
    const Answer answer = RadioState::AskIdentity(30, Pause::Sleep);
    switch (IdentityAtStart(answer.reply)) {
    case Identity::BootLoader:
        Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
        return NameAnswer::Named;
    case Identity::Main:
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        return NameAnswer::Named;
    case Identity::Unknown:
        break;
    }
    // An amplifier switched off or unplugged says nothing at all; another
    // device says something else. Late replies to earlier questions are
    // neither: with nothing else they leave the question unanswered.
    return answer.reply.isEmpty() && !answer.otherInput ? NameAnswer::Silent : NameAnswer::OtherDevice;
}

} // namespace

bool isVLA2200()
{
    return AskName() == NameAnswer::Named;
}

QString NotAnsweringText()
{
    return QStringLiteral("The VLA2200 is not answering");
}

QString NotAnsweringAdvice()
{
    return NotAnsweringText() + QStringLiteral(". Check the link, then press Test Communications on the Port tab.");
}

QString ConnectionClosedText()
{
    return QStringLiteral("Network connection closed by the other end");
}

QString ConnectionClosedAdvice()
{
    // Short enough for the two lines of the tabs' reason line.
    return ConnectionClosedText() + QStringLiteral(". It stays closed: press Test Communications on the Port tab.");
}

QString SerialPortLostAdvice(const QString& port)
{
    return SerialPortAdvice(port, {PortFaultKind::Gone});
}

QString SerialPortAdvice(const QString& port, const PortFault& fault)
{
    // A port that failed under use has its device gone.
    PortFault said = fault.kind == PortFaultKind::None ? PortFault {PortFaultKind::Gone} : fault;
    if (said.location.isEmpty())
        said.location = port;
    return QStringLiteral("Serial port ") + port + QStringLiteral(" cannot be opened. ") + PortFaultAdvice(said);
}

QString SerialPortFaultAdvice()
{
    return PortFaultAdvice(Transport().OpenFault());
}

QString ConnectionLostAdvice()
{
    return QStringLiteral("Network connection lost. It stays closed: press Test Communications on the Port tab.");
}

QString LinkLossAdvice()
{
    const DataIO& io = Transport();
    switch (io.Last().outcome) {
    case DataIO::Outcome::ClosedByPeer:
        return ConnectionClosedAdvice();
    case DataIO::Outcome::Failed:
        return Globals::m_Networked ? ConnectionLostAdvice() : SerialPortAdvice(io.SerialPortName(), io.OpenFault());
    case DataIO::Outcome::NotOpen:
    case DataIO::Outcome::Open:
    case DataIO::Outcome::Asked:
    case DataIO::Outcome::Answered:
        break;
    }
    return NotAnsweringAdvice();
}

bool ConfirmVLA2200(Telling& told)
{
    if (!Globals::IsMain())
        return true;
    switch (AskName()) {
    case NameAnswer::Named:
        return true;
    case NameAnswer::Silent:
        Globals::SetStatusText(NotAnsweringText(), false);
        MarkNotAnswering();
        // A port that went under the question is named, as of now: the
        // message may stand long after it is back.
        told.Tell(NotAnsweringText(),
                  Transport().ClosedNotByUs() ? SaveRestoreConfig::LinkLossAdviceAsOfNow() : QString());
        return false;
    case NameAnswer::OtherDevice:
        break;
    }
    LinkHost& h = host();
    Globals::SetStatusText(QStringLiteral("Connected device does not appear to be an Vantorel VLA2200"), false);
    // No amplifier identified here: it is looked for as when it is silent,
    // so that one answering behind the same link is found.
    MarkNotAnswering();
    h.SetInstalledVersionText(QStringLiteral("N/A"));
    h.UIElementsEnable(false);
    told.Tell(QStringLiteral("Connected device does not appear\n to be an Vantorel VLA2200"));
    return false;
}

void MarkNotAnswering()
{
    LinkHost& h = host();
    // The state and what it implies change together: no speed, no version.
    RadioState::setStatus(QStringLiteral("Unknown"));
    // The start-up leaves the label as built: nothing was shown yet.
    if (!h.IsStartingUp())
        h.SetInstalledVersionText(QStringLiteral("---"));
    h.SetTitle(RevisionTitle(h.ShortVersion()));
    h.ForgetReadings();
    h.RefreshFirmwareSend();
    h.LinkLost();
}

bool ConcludeIfSilent()
{
    if (Globals::IsUnknown()) {
        MarkNotAnswering();
        return true;
    }
    // A refusal, a bad checksum or a cancel is an answer: only a request
    // that got nothing back makes the amplifier suspect, and it is asked
    // once more before the window gives it up.
    // A link closed by the other end or by a failure is lost until it is
    // opened again: there is no one to ask, and the transport has logged
    // who closed it.
    const bool closed = Transport().ClosedNotByUs();
    if (!closed && (!Transport().LastRequestUnanswered() || AskName() != NameAnswer::Silent))
        return false;
    MarkNotAnswering();
    if (!closed)
        Globals::SetStatusText(VersionCheckStatusLine(), false);
    return true;
}

bool Reidentify(int tries)
{
    const bool ok = RadioState::Refresh(tries);
    if (Globals::IsUnknown())
        MarkNotAnswering();
    return ok;
}

void MarkAnswering()
{
    LinkHost& h = host();
    h.SetInstalledVersionText(Globals::m_strMcuVersion);
    h.SetTitle(IdentifiedTitleNow());
    // What another device on the link had disabled serves the amplifier.
    h.UIElementsEnable(true);
    h.RefreshFirmwareSend();
    h.LinkBack();
}

bool CanTakeFirmware()
{
    const bool noVersion = Globals::m_strMcuVersion == QLatin1String("N/A") ||
                           Globals::m_strMcuVersion == QLatin1String("---");
    return Globals::IsBootLoader() || (Globals::IsMain() && !noVersion);
}

QString IdentifiedTitleNow()
{
    // Only the main firmware tells a serial number: the boot loader's title
    // shows none, not the one the main firmware told before.
    const int serialNumber = Globals::IsMain() ? Globals::m_SerialNumber : 0;
    return IdentifiedTitle(host().ShortVersion(), serialNumber, Globals::m_Networked, Globals::m_IP,
                           Globals::m_PortNum, Globals::m_dwBaudRate);
}

void AdoptSerialNumber(int number)
{
    Globals::m_SerialNumber = number;
    if (Globals::IsMain())
        host().SetTitle(IdentifiedTitleNow());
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
    // Nothing was asked on a serial port that could not be opened: why.
    if (!Globals::m_Networked && Transport().ClosedByFailure())
        return LinkLossAdvice();
    return QStringLiteral("VLA2200 is not responding.");
}

void ShowRefreshed(bool ok)
{
    LinkHost& h = host();
    h.RefreshFirmwareSend();
    if (ok) {
        MarkAnswering();
    } else if (Globals::IsUnknown()) {
        MarkNotAnswering();
    } else {
        // Something answered but did not give its version and serial
        // number: no identification to show.
        if (!h.IsStartingUp())
            h.SetInstalledVersionText(QStringLiteral("---"));
        h.SetTitle(RevisionTitle(h.ShortVersion()));
        // It answered: every tab is enabled by what answered.
        h.LinkBack();
    }
}

bool CheckVLA2200Version(Telling& told)
{
    const bool ok = RadioState::Refresh(2);
    if (!ConfirmVLA2200(told))
        return false;
    Globals::SetStatusText(VersionCheckStatusLine(), false);
    ShowRefreshed(ok);
    return ok;
}

bool FindAgain()
{
    // The port is at the speed the amplifier was just heard at: identify
    // it there alone. Sensing every speed here would send commands at other
    // speeds while it answers at this one, and would hold the window for
    // seconds whenever a late reply spoils the probe; the look-out asks at
    // every speed in turn by itself when this one stays unheard.
    const double heardAt = Globals::m_Networked ? 0.0 : double(BaudRateForCode(Transport().Baud));
    const bool ok = RadioState::Refresh(1, heardAt, RadioState::OtherRates::Skip);
    // It named itself a moment ago and has fallen silent again: still lost,
    // nothing to tell.
    if (Globals::IsUnknown())
        return false;
    Globals::SetStatusText(QStringLiteral("The VLA2200 is answering again. ") + VersionCheckStatusLine(), false);
    ShowRefreshed(ok);
    return ok;
}

void Write(const QString& command)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Waited woken = Ask(";", {.passMs = 1, .ticks = 6, .pause = Pause::Sleep,
                                       .heardEnough = [](const QByteArray& heard) { return heard.contains(';'); }});
        if (woken.end == WaitEnd::Answered)
            break;
    }
    Transport().Write(command);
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
