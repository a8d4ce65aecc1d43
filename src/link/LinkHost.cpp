#include "link/LinkHost.h"

#include "link/DataIO.h"

#include <QCoreApplication>

namespace devlink {
namespace {

LinkHost g_nullHost;
LinkHost* g_host = nullptr;
int g_exchanges = 0;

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
