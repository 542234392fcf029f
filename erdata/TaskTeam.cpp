#include "erdata/TaskTeam.h"

#include "elements/MemoryReserve.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace {

ThreadChoice chosenThreads;

constexpr uint64_t fieldMask = (uint64_t(1) << 20) - 1;
constexpr uint64_t batchMask = (uint64_t(1) << 24) - 1;

uint64_t pack(uint64_t batch, uint64_t count, uint64_t next)
{
    return (batch & batchMask) << 40 | count << 20 | next;
}
uint64_t batchOf(uint64_t word)
{
    return word >> 40;
}
uint64_t countOf(uint64_t word)
{
    return (word >> 20) & fieldMask;
}
uint64_t nextOf(uint64_t word)
{
    return word & fieldMask;
}

#ifdef __linux__
// A helper's stack holds what its tasks need: sums over flat arrays, no deep calls, no large
// locals. The system's default (8 MB for each thread) is address space that a limit on it
// (ulimit -v) counts all the same, for every helper of every team.
constexpr size_t kHelperStackBytes = size_t(1) << 20;

// While alive, the threads started get helper stacks: the process's default thread attributes,
// changed for the moment. Teams are made on the window's thread, which starts the program's
// other threads too, so no other start falls in between.
class HelperStacks
{
public:
    HelperStacks()
    {
        pthread_attr_t attributes;
        if (pthread_getattr_default_np(&attributes) != 0)
            return;
        if (pthread_attr_getstacksize(&attributes, &previous) == 0 && previous > kHelperStackBytes &&
            pthread_attr_setstacksize(&attributes, kHelperStackBytes) == 0 &&
            pthread_setattr_default_np(&attributes) == 0)
            changed = true;
        pthread_attr_destroy(&attributes);
    }
    ~HelperStacks()
    {
        if (!changed)
            return;
        pthread_attr_t attributes;
        if (pthread_getattr_default_np(&attributes) != 0)
            return;
        if (pthread_attr_setstacksize(&attributes, previous) == 0)
            pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
    HelperStacks(const HelperStacks&) = delete;
    HelperStacks& operator=(const HelperStacks&) = delete;

private:
    size_t previous = 0;
    bool changed = false;
};
#else
struct HelperStacks
{
};
#endif

void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

unsigned allowedProcessorCount()
{
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ThreadChoice::count() const
{
    const unsigned threads = chosen.load(std::memory_order_relaxed);
    return threads > 0 ? threads : allowedProcessorCount();
}

void ThreadChoice::set(unsigned threads)
{
    chosen.store(threads, std::memory_order_relaxed);
}

unsigned layoutThreadCount()
{
    return chosenThreads.count();
}

void setLayoutThreadCount(unsigned threads)
{
    chosenThreads.set(threads);
}

TaskTeam::TaskTeam(unsigned threads)
{
    const unsigned wanted = threads > 1 ? threads - 1 : 0;
    spaces.reserve(wanted);
    for (unsigned k = 0; k < wanted; ++k)
        spaces.push_back(std::make_unique<ThreadWorkspaces>());
    const HelperStacks stacks;
    try {
        helpers.reserve(wanted);
        for (unsigned k = 0; k < wanted; ++k) {
#ifdef __linux__
            // Under a limit on the address space, helpers' stacks must not take the last of it:
            // the graphics driver, which draws the run's frames, ends the program when it finds
            // no room.
            if (!roomBesideLimit(kHelperStackBytes))
                break;
#endif
            helpers.emplace_back([this, own = spaces[k].get()] { help(own); });
        }
    } catch (const std::system_error&) {
        // Results do not depend on the number of helpers: when the system refuses one, the
        // team goes on with those it has.
    } catch (...) {
        // Threads still joinable would end the program as the vector goes.
        stopHelpers();
        throw;
    }
}

TaskTeam::~TaskTeam()
{
    abandon();
    stopHelpers();
}

void TaskTeam::stopHelpers()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : helpers)
        t.join();
}

void TaskTeam::start(size_t n, std::function<void(size_t)> f)
{
    // The previous batch is finished: no helper runs a task or will take one, so the task and
    // the counters are free to change.
    task = std::move(f);
    count = std::min(n, maxTasks);
    done.store(0, std::memory_order_relaxed);
    batch = (batch + 1) & batchMask;
    cursor.store(pack(batch, count, 0), std::memory_order_release);
    if (helpers.empty() || count == 0)
        return;
    bool anyAsleep;
    {
        std::lock_guard<std::mutex> lock(mutex);
        offered = batch;
        anyAsleep = sleepers > 0;
    }
    if (anyAsleep)
        wake.notify_all();
}

void TaskTeam::finish()
{
    work(batch);
    waitForBatch();
    // Every task is done or skipped: no thread writes the failure any more.
    if (failure) {
        std::exception_ptr thrown;
        std::swap(thrown, failure);
        std::rethrow_exception(thrown);
    }
}

void TaskTeam::abandon() noexcept
{
    if (const size_t skipped = skipRest())
        done.fetch_add(skipped, std::memory_order_acq_rel);
    waitForBatch();
    failure = nullptr;
}

void TaskTeam::waitForBatch()
{
    // Helpers finish what they took within microseconds unless the system has stopped them;
    // then sleep rather than take the core from them.
    for (int spin = 0; spin < 2000; ++spin) {
        if (done.load(std::memory_order_acquire) == count)
            return;
        pause();
    }
    std::unique_lock<std::mutex> lock(mutex);
    waiting = true;
    finished.wait(lock, [&] { return done.load(std::memory_order_acquire) == count; });
    waiting = false;
}

void TaskTeam::help(ThreadWorkspaces* own)
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "kova-team");
#endif
    own->useOnThisThread();
    uint64_t seen = 0;
    for (;;) {
        // The next batch usually follows within microseconds: watch for it a little while,
        // giving the core away whenever someone else wants it, before going to sleep.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (batchOf(cursor.load(std::memory_order_acquire)) == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++sleepers;
            wake.wait(lock, [&] { return stopping || offered != seen; });
            --sleepers;
            if (stopping)
                return;
            seen = offered;
        }
        work(seen);
    }
}

void TaskTeam::work(uint64_t wanted)
{
    for (;;) {
        uint64_t word = cursor.load(std::memory_order_acquire);
        do {
            if (batchOf(word) != wanted || nextOf(word) >= countOf(word))
                return;
        } while (!cursor.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        // Taking a task keeps the batch open, so the task function stays as it is meanwhile.
        size_t ended = 1;
        try {
            task(static_cast<size_t>(nextOf(word)));
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            ended += skipRest();
        }
        if (done.fetch_add(ended, std::memory_order_acq_rel) + ended == countOf(word)) {
            std::lock_guard<std::mutex> lock(mutex);
            if (waiting)
                finished.notify_one();
        }
    }
}

size_t TaskTeam::skipRest()
{
    // Called by a thread that keeps the batch open (it runs one of its tasks, or started it), so
    // the cursor still holds this batch.
    uint64_t word = cursor.load(std::memory_order_acquire);
    do {
        if (nextOf(word) >= countOf(word))
            return 0;
    } while (!cursor.compare_exchange_weak(word, pack(batchOf(word), countOf(word), countOf(word)),
                                           std::memory_order_acq_rel, std::memory_order_acquire));
    return static_cast<size_t>(countOf(word) - nextOf(word));
}

TaskTeam& KeptTaskTeam::forThreads(unsigned threads)
{
    if (!team || size != threads) {
        // The old team's helpers end before the new one's start.
        team.reset();
        team = std::make_unique<TaskTeam>(threads);
        size = threads;
    }
    return *team;
}
