#include "link/LinkHost.h"

#include "link/DataIO.h"

#include <QCoreApplication>

namespace devlink {
namespace {

LinkHost g_nullHost;
LinkHost* g_host = nullptr;
int g_exchanges = 0;
bool g_heldForUser = false;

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

void HoldForUser(bool held)
{
    g_heldForUser = held;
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

LinkHost& host()
{
    return g_host ? *g_host : g_nullHost;
}

DataIO& Transport()
{
    if (DataIO* io = host().Transport())
        return *io;
    static DataIO unattached(nullptr, nullptr);
    return unattached;
}

LinkHost* SetHost(LinkHost* h)
{
    LinkHost* old = g_host;
    g_host = h;
    return old;
}

} // namespace devlink
