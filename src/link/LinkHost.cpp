#include "link/LinkHost.h"

#include "link/DataIO.h"
#include "link/TavoEasyPrefs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace devlink {
namespace {

LinkHost g_nullHost;
LinkHost* g_host = nullptr;
// A count and not a flag, as scopes may nest: with two alive, the end of the inner one leaves 1
// and Active() stays true.
int g_exchanges = 0;
bool g_heldForUser = false;

const QString kHeldForUserKey = QStringLiteral("HeldForUser");

QString PrefsFileName()
{
    return QFileInfo(TavoEasyPrefs::prefFile).fileName();
}

// The hold as the preferences file is to keep it; true once it does. No
// preferences file is bound without the main window's start-up (a tool run
// on its own): the hold lives as long as the program.
bool writeHold(bool held)
{
    if (TavoEasyPrefs::prefFile.isEmpty())
        return true;
    TavoEasyPrefs::SetPrefBoolean(kHeldForUserKey, held);
    return TavoEasyPrefs::WritePrefsFile();
}

} // namespace

QString LinkHost::ShortVersion() const
{
    return QCoreApplication::applicationVersion();
}

ExchangeScope::ExchangeScope()
{
    ++g_exchanges;
}

ExchangeScope::~ExchangeScope()
{
    --g_exchanges;
}

bool ExchangeScope::Active()
{
    return g_exchanges > 0;
}

void HoldForUser(bool held, Telling& told)
{
    // An unchanged hold is neither written nor told again.
    if (g_heldForUser == held)
        return;
    // Memory changes before the file is written, so the new state is in force in this run even
    // when the write fails.
    g_heldForUser = held;
    if (writeHold(held))
        return;
    told.Tell(held ? HoldNotKeptText()
                   : QStringLiteral("The preferences file ") + PrefsFileName() +
                         QStringLiteral(" could not be written: at its next start the program will send nothing to "
                                        "the VLA2200 until Test Communications is pressed."));
}

bool HoldForLoad()
{
    // Written even when held already: the load relies on the file.
    if (!writeHold(true)) {
        // writeHold has already set the key to true in the preferences: put back, or a later write
        // of them would store a hold that never began.
        TavoEasyPrefs::SetPrefBoolean(kHeldForUserKey, g_heldForUser);
        return false;
    }
    g_heldForUser = true;
    return true;
}

QString HoldNotWrittenText()
{
    return QStringLiteral("The preferences file ") + PrefsFileName() +
           QStringLiteral(" could not be written: the firmware load is not started, as a program ended during it "
                          "would not know at its next start that the VLA2200 waits for firmware.");
}

void HoldForUserFromPreferences()
{
    g_heldForUser = TavoEasyPrefs::GetPrefBoolean(kHeldForUserKey, false);
}

void ForgetHoldForUser()
{
    g_heldForUser = false;
}

bool HeldForUser()
{
    return g_heldForUser;
}

QString HeldForUserAdvice()
{
    return QStringLiteral("The VLA2200 was left waiting for firmware: remove its power, restore it, then press Test "
                          "Communications on the Port tab.");
}

QString HoldNotKeptText()
{
    return QStringLiteral("The preferences file ") + PrefsFileName() +
           QStringLiteral(" could not be written: if the program is started again it will not know that the VLA2200 "
                          "was left waiting for firmware. Remove the VLA2200's power before starting the program "
                          "again.");
}

LinkHost& host()
{
    return g_host ? *g_host : g_nullHost;
}

DataIO& Transport()
{
    if (DataIO* io = host().Transport())
        return *io;
    // Built at the first call that finds no transport, then shared by all such calls, so the
    // returned reference stays valid.
    static DataIO unattached(nullptr, nullptr);
    return unattached;
}

LinkHost* SetHost(LinkHost* h)
{
    // Handing back the old pointer, which may be null, lets a caller restore it with a second
    // SetHost.
    LinkHost* old = g_host;
    g_host = h;
    return old;
}

} // namespace devlink
