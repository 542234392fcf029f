#include "optimization/EnergyThreads.h"

#include "erdata/TaskTeam.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

std::atomic<unsigned> chosenThreads{0};

} // namespace

unsigned energyThreadCount()
{
    const unsigned chosen = chosenThreads.load(std::memory_order_relaxed);
    return chosen > 0 ? chosen : allowedProcessorCount();
}

void setEnergyThreadCount(unsigned threads)
{
    chosenThreads.store(threads, std::memory_order_relaxed);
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
    for (std::size_t first = 0; first < count; first += TaskTeam::maxTasks) {
        const std::size_t batch = std::min(count - first, TaskTeam::maxTasks);
        team.start(batch, [&](std::size_t k) { task(first + k); });
        team.finish();
    }
}
