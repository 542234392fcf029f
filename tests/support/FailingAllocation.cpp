#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// Only the test's own thread is counted and failed: Qt's and the driver's threads allocate at
// times of their own, and a failure there would end the process or shift the count.
std::atomic<std::thread::id> g_watched{};
// Allocations left before the one that fails; 0 when none is to fail.
std::atomic<long> g_countdown{0};
std::atomic<bool> g_failed{false};
// Memory is out for good: every allocation after the failing one fails too.
std::atomic<bool> g_forGood{false};
std::atomic<long> g_live{0};

bool watched() noexcept
{
    return std::this_thread::get_id() == g_watched.load(std::memory_order_relaxed);
}

void* allocate(std::size_t size)
{
    const bool counted = watched();
    if (counted && g_failed && g_forGood)
        throw std::bad_alloc();
    if (counted && g_countdown.load(std::memory_order_relaxed) > 0 && g_countdown.fetch_sub(1) == 1) {
        g_failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        if (counted)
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

FailingAllocation::FailingAllocation(long nth, bool forGood)
{
    g_watched = std::this_thread::get_id();
    g_failed = false;
    g_forGood = forGood;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation()
{
    g_countdown = 0;
    g_forGood = false;
}

bool FailingAllocation::failed() const
{
    return g_failed;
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
