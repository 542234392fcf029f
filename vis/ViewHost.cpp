/*
 * Keeps the one installed host, defaulting to a static ViewHost; the default's overlay lists are
 * function-local empty statics that live for the whole program.
 */
#include "vis/ViewHost.h"

#include "elements/Host.h"

namespace {
ViewHost g_defaultViewHost;
ViewHost* g_viewHost = &g_defaultViewHost;
} // namespace

const std::vector<Point2>& ViewHost::gradientDirections() const
{
    static const std::vector<Point2> none;
    return none;
}

const std::vector<Entity*>& ViewHost::cliqueEdgeSkipList() const
{
    static const std::vector<Entity*> none;
    return none;
}

double ViewHost::clockMs() const
{
    return host().clockMs();
}

void installViewHost(ViewHost* host)
{
    g_viewHost = host ? host : &g_defaultViewHost;
}

ViewHost& viewHost()
{
    return *g_viewHost;
}
