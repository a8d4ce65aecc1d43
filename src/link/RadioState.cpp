#include "link/RadioState.h"

#include "link/Ask.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "platform/Events.h"

namespace RadioState {

QString strResult;
double dwVersionResult = 0;
QString strVersionResult;

namespace {
constexpr double kAmplifierRate = 38400;
double g_lastAnsweredRate = kAmplifierRate;
// What answered the name question at the speed the last probe accepted.
QByteArray g_nameAtSpeed;
} // namespace

double LastAnsweredRate()
{
    return g_lastAnsweredRate;
}

void Reset()
{
    g_lastAnsweredRate = kAmplifierRate;
    g_nameAtSpeed.clear();
    strResult.clear();
    dwVersionResult = 0;
    strVersionResult.clear();
}

bool setStatus(const QString& state)
{
    Globals::m_FirmwareStatus = state;
    if (Globals::IsMain() || Globals::IsBootLoader())
        return true;
    Globals::m_dwBaudRate = 0;
    Globals::m_dwMcuVersion = 0;
    Globals::m_strMcuVersion = QStringLiteral("---");
    return false;
}

devlink::Answer AskIdentity(qint64 tickLimit, devlink::Pause pause)
{
    // Only a reply begun after the question answers it.
    return devlink::Ask("^I;", {.firstMs = 5, .passMs = 5, .ticks = tickLimit, .pause = pause, .fromSent = true})
        .answer;
}

namespace {

// The name question at the speed a probe was answered at: a ";" can be
// the tail of a late reply, or a late answer to a probe at another speed,
// so the speed counts only when a whole reply to "^I;" comes back at it.
bool AnswersItsName(QByteArray& heard)
{
    heard = AskIdentity(12, devlink::Pause::RunEventLoop).reply;
    return !heard.isEmpty();
}

} // namespace

bool TestBaudRate(double rate, bool& found)
{
    DataIO& io = devlink::Transport();
    // A port that failed or a peer that left answers at no speed.
    if (io.ClosedNotByUs())
        return false;
    io.Baud = devlink::BaudCodeForRate(rate);
    io.Reset();
    // Each of the three probes is answered, and the answers need not come
    // together: take all of them within the probe's own time, so that none
    // arrives later to pass for the reply to the next command.
    const QByteArray collected =
        devlink::Ask(";;;", {.firstMs = 5, .passMs = 5, .ticks = 10, .heardEnough = [](const QByteArray& heard) {
                         return devlink::ProbeAnswers(heard) >= 3;
                     }}).heard;
    if (devlink::ProbeAnswers(collected) == 0 || !AnswersItsName(g_nameAtSpeed))
        return false;
    Globals::m_dwBaudRate = rate;
    g_lastAnsweredRate = rate;
    found = true;
    return true;
}

double SenseBaudRate(int tries, double firstRate, OtherRates others)
{
    const devlink::ExchangeScope exchange;
    Globals::m_dwBaudRate = 0;
    bool found = false;
    // Fewer than one pass would never probe at all.
    for (int pass = qMax(tries, 1); pass > 0; --pass) {
        if (firstRate > 0 && TestBaudRate(firstRate, found))
            break;
        const bool firstAlone = firstRate > 0 && others == OtherRates::Skip;
        for (const int rate : devlink::kSensedRates) {
            if (firstAlone || (rate != firstRate && TestBaudRate(rate, found)))
                break;
        }
        if (found || devlink::Transport().ClosedNotByUs())
            break;
        platform::SleepMs(30);
    }
    return Globals::m_dwBaudRate;
}

bool SenseStatus(int tries, double firstRate, OtherRates others)
{
    const devlink::ExchangeScope exchange;
    setStatus(QStringLiteral("Unknown"));
    // A port that failed, or a peer that left, answers nothing: probing
    // every speed would only keep the user waiting.
    if (!devlink::Transport().LinkOpen())
        return false;
    const double speed = Globals::m_Networked ? 38400.0 : SenseBaudRate(tries, firstRate, others);
    if (speed == 0)
        return false;
    if (speed != 38400) {
        // Only the main firmware runs at other speeds: the boot loader
        // answers at 38400 bit/s alone. Whether it is the amplifier is the
        // strict test's to say.
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        return true;
    }
    // On a serial link the probe that found the speed has asked already.
    const QByteArray collected =
        Globals::m_Networked ? AskIdentity(12, devlink::Pause::RunEventLoop).reply : g_nameAtSpeed;
    // Stored directly: the sensed speed stays, the version stays cleared.
    switch (devlink::IdentityInReply(collected)) {
    case devlink::Identity::BootLoader:
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        return true;
    case devlink::Identity::Main:
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        return true;
    case devlink::Identity::Unknown:
        break;
    }
    return false;
}

bool SendReadCommand(const QString& command)
{
    DataIO& io = devlink::Transport();
    if (!Globals::IsMain()) {
        io.Flush();
        return false;
    }
    const qint64 micros = platform::Microseconds();
    const QByteArray answer =
        devlink::Ask(devlink::AmpBytes(command).value_or(QByteArray()), {.firstMs = 5, .passMs = 5, .ticks = 60, .pause = devlink::Pause::Sleep})
            .answer.reply;
    const QString reply = devlink::AmpText(answer);
    const qint64 elapsedMs = (platform::Microseconds() - micros + 500) / 1000;
    Globals::SetStatusText(QStringLiteral("Response \"") + reply + QStringLiteral("\"   ") + QString::number(elapsedMs) +
                               QStringLiteral(" msec"),
                           true);
    strResult = devlink::CutReply(command, reply);
    io.Flush();
    return true;
}

bool SendReadVersionCommand(const QString& command)
{
    Globals::SetStatusText(QStringLiteral("Send \"") + command + QLatin1Char('"'), true);
    const bool ok = SendReadCommand(command);
    const devlink::Version v = devlink::ParseVersion(ok ? strResult : QString());
    dwVersionResult = v.number;
    strVersionResult = v.text;
    return ok;
}

bool ReadFirmWareVersions()
{
    if (Globals::IsMain() && SendReadVersionCommand(QStringLiteral("^rv;"))) {
        Globals::m_dwMcuVersion = dwVersionResult;
        Globals::m_strMcuVersion = strVersionResult;
    }
    return SaveRestoreConfig::GetSerialNumber();
}

bool Refresh(int tries, double firstRate, OtherRates others)
{
    const devlink::ExchangeScope exchange;
    bool ok = SenseStatus(1, firstRate, others);
    if (ok && Globals::IsBootLoader())
        return true;
    if (ok && Globals::IsMain())
        ok = ReadFirmWareVersions();
    // A link that closed answers no retry.
    while (!ok && tries > 0 && !devlink::Transport().ClosedNotByUs()) {
        --tries;
        platform::SleepMs(50);
        ok = SenseStatus(1, firstRate, others);
        if (ok)
            ok = ReadFirmWareVersions();
    }
    return ok;
}

} // namespace RadioState
