/*
 * Keeps the thread count in a file-local ThreadChoice and runs tasks in a plain loop when one
 * thread or one task is wanted, else in batches on a team kept across calls.
 */
#include "optimization/EnergyThreads.h"

#include "erdata/TaskTeam.h"

#include <algorithm>
#include <ctime>

namespace {

ThreadChoice chosenThreads;

} // namespace

unsigned energyThreadCount()
{
    return chosenThreads.count();
}

void setEnergyThreadCount(unsigned threads)
{
    chosenThreads.set(threads);
}

void runEnergyTasks(std::size_t count, const std::function<void(std::size_t)>& task)
{
    const unsigned threads = energyThreadCount();
    if (threads <= 1 || count <= 1) {
        for (std::size_t k = 0; k < count; ++k)
            task(k);
        return;
    }
    static KeptTaskTeam kept;
    TaskTeam& team = kept.forThreads(threads);
    // Each batch finishes before the next starts, and task(first + k) restores the index, so
    // maxTasks + 5 tasks end with a batch of five.
    for (std::size_t first = 0; first < count; first += TaskTeam::maxTasks) {
        const std::size_t batch = std::min(count - first, TaskTeam::maxTasks);
        team.start(batch, [&](std::size_t k) { task(first + k); });
        team.finish();
    }
}

double threadCpuSeconds()
{
#ifdef __linux__
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
#else
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}
