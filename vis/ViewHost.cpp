#include "vis/ViewHost.h"

#include <chrono>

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
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void installViewHost(ViewHost* host)
{
    g_viewHost = host ? host : &g_defaultViewHost;
}

ViewHost& viewHost()
{
    return *g_viewHost;
}
