#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <thread>

namespace {

// The test's own thread is counted and failed, and on request the task teams' helpers too:
// Qt's and the driver's threads allocate at times of their own, and a failure there would end
// the process or shift the count.
std::atomic<std::thread::id> g_watched{};
std::atomic<bool> g_teamsCounted{false};
// Allocations left before the one that fails; 0 when none is to fail.
std::atomic<long> g_countdown{0};
std::atomic<bool> g_failed{false};
// Memory is out for good: every allocation after the failing one fails too.
std::atomic<bool> g_forGood{false};
std::atomic<long> g_live{0};
std::atomic<long> g_teamFailures{0};

bool watched() noexcept
{
    return std::this_thread::get_id() == g_watched.load(std::memory_order_relaxed);
}

// Whether this thread is a task team's helper, by the name the team gives it; asked once per
// thread (the name is set before the helper allocates anything).
bool teamHelper() noexcept
{
    enum class Kind : char { Unknown, Helper, Other };
    thread_local Kind kind = Kind::Unknown;
    if (kind == Kind::Unknown) {
        char name[16] = {};
        kind = pthread_getname_np(pthread_self(), name, sizeof name) == 0 && std::strcmp(name, "kova-team") == 0
                   ? Kind::Helper
                   : Kind::Other;
    }
    return kind == Kind::Helper;
}

// Counts one allocation; true for the one to fail. Threads may count at once.
bool countsDownToFailure() noexcept
{
    long left = g_countdown.load(std::memory_order_relaxed);
    do {
        if (left <= 0)
            return false;
    } while (!g_countdown.compare_exchange_weak(left, left - 1));
    return left == 1;
}

void* allocate(std::size_t size)
{
    const bool ours = watched();
    const bool counted = ours || (g_teamsCounted.load(std::memory_order_relaxed) && teamHelper());
    if (counted && g_failed && g_forGood) {
        if (!ours)
            ++g_teamFailures;
        throw std::bad_alloc();
    }
    if (counted && countsDownToFailure()) {
        g_failed = true;
        if (!ours)
            ++g_teamFailures;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        if (ours)
            ++g_live;
        return p;
    }
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p && watched())
        ++g_live;
    return p;
}

void release(void* p) noexcept
{
    if (p && watched())
        --g_live;
    std::free(p);
}

} // namespace

namespace kova::test {

FailingAllocation::FailingAllocation(long nth, Counted counted, Outage outage)
{
    g_watched = std::this_thread::get_id();
    g_failed = false;
    g_teamsCounted = counted == Counted::TestThreadAndTeams;
    g_forGood = outage == Outage::ForGood;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation()
{
    g_countdown = 0;
    g_teamsCounted = false;
    g_forGood = false;
}

bool FailingAllocation::failed() const
{
    return g_failed;
}

long teamFailures()
{
    return g_teamFailures;
}

long liveAllocations()
{
    g_watched = std::this_thread::get_id();
    return g_live;
}

} // namespace kova::test

// Every form of the global operator new and delete, so that what one allocates the other
// frees (malloc and free underneath).
void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

// Callers of these cope with null by design (a sort then works without a buffer): they are
// not the ones under test, and never fail here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
