#include "elements/Host.h"

namespace {
Host g_defaultHost;
Host* g_host = &g_defaultHost;
} // namespace

void installHost(Host* h)
{
    g_host = h ? h : &g_defaultHost;
}

Host& host()
{
    return *g_host;
}
