/*
 * Holds the installed host behind host(); a null install falls back to the default, so host()
 * never dereferences null.
 */
#include "elements/Host.h"

#include <chrono>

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

double Host::clockMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
