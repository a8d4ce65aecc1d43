#include "link/LinkHost.h"

#include "link/DataIO.h"

#include <QCoreApplication>

namespace devlink {
namespace {

LinkHost g_nullHost;
LinkHost* g_host = nullptr;

} // namespace

QString LinkHost::ShortVersion() const
{
    return QCoreApplication::applicationVersion();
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
