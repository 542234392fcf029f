#include "FailingAllocation.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

// The test's own thread is counted and failed, and on request the task teams' helpers too:
// Qt's and the driver's threads allocate at times of their own, and a failure there would end
// the process or shift the count.
std::atomic<std::thread::id> g_watched{};
std::atomic<bool> g_teamsCounted{false};
std::atomic<bool> g_testThreadCounted{true};
// Allocations left before the one that fails; 0 when none is to fail.
std::atomic<long> g_countdown{0};
std::atomic<bool> g_failed{false};
// Memory is out for good: every allocation after the failing one fails too.
std::atomic<bool> g_forGood{false};
std::atomic<long> g_live{0};
std::atomic<long> g_teamFailures{0};
// The C library's allocation functions are counted (and operator new's through them).
std::atomic<bool> g_cLibrary{false};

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

// Whether this allocation of a counted thread is to fail (the chosen one, or any after it while
// memory is out for good).
bool failsHere() noexcept
{
    const bool ours = watched();
    const bool counted = (ours && g_testThreadCounted.load(std::memory_order_relaxed)) ||
                         (g_teamsCounted.load(std::memory_order_relaxed) && teamHelper());
    if (!counted)
        return false;
    if ((g_failed && g_forGood) || countsDownToFailure()) {
        g_failed = true;
        if (!ours)
            ++g_teamFailures;
        return true;
    }
    return false;
}

void* allocate(std::size_t size)
{
    const bool ours = watched();
    if (!g_cLibrary.load(std::memory_order_relaxed) && failsHere())
        throw std::bad_alloc();
    // Counted in malloc when the C library's functions are.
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

// The C library's functions that the ones below stand in front of: the next definitions after
// this program's (the sanitizers' or the C library's). Looking them up may allocate itself: those
// allocations come from a small block of this file's, which free leaves alone.
struct Next
{
    void* (*malloc)(std::size_t);
    void* (*calloc)(std::size_t, std::size_t);
    void* (*realloc)(void*, std::size_t);
    void (*free)(void*);
    int (*posixMemalign)(void**, std::size_t, std::size_t);
    void* (*alignedAlloc)(std::size_t, std::size_t);
    void* (*memalign)(std::size_t, std::size_t);
};

Next g_next;
// 0 not looked up, 1 being looked up, 2 looked up.
std::atomic<int> g_nextState{0};

template <typename F>
F nextOf(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const Next* next() noexcept
{
    if (g_nextState.load(std::memory_order_acquire) == 2)
        return &g_next;
    int expected = 0;
    if (!g_nextState.compare_exchange_strong(expected, 1))
        return nullptr;
    g_next.malloc = nextOf<decltype(g_next.malloc)>("malloc");
    g_next.calloc = nextOf<decltype(g_next.calloc)>("calloc");
    g_next.realloc = nextOf<decltype(g_next.realloc)>("realloc");
    g_next.free = nextOf<decltype(g_next.free)>("free");
    g_next.posixMemalign = nextOf<decltype(g_next.posixMemalign)>("posix_memalign");
    g_next.alignedAlloc = nextOf<decltype(g_next.alignedAlloc)>("aligned_alloc");
    g_next.memalign = nextOf<decltype(g_next.memalign)>("memalign");
    g_nextState.store(2, std::memory_order_release);
    return &g_next;
}

// What the lookup allocates (and any thread while it runs): a size before each block.
alignas(64) char g_early[256 * 1024];
std::atomic<std::size_t> g_earlyUsed{0};
constexpr std::size_t kEarlyHeader = 64;

bool early(const void* p) noexcept
{
    const char* c = static_cast<const char*>(p);
    return c >= g_early && c < g_early + sizeof g_early;
}

void* earlyBlock(std::size_t size) noexcept
{
    const std::size_t rounded = (size + kEarlyHeader - 1) / kEarlyHeader * kEarlyHeader;
    const std::size_t at = g_earlyUsed.fetch_add(rounded + kEarlyHeader);
    if (at + rounded + kEarlyHeader > sizeof g_early)
        return nullptr;
    std::memcpy(g_early + at, &size, sizeof size);
    return g_early + at + kEarlyHeader;
}

std::size_t earlySize(const void* p) noexcept
{
    std::size_t size;
    std::memcpy(&size, static_cast<const char*>(p) - kEarlyHeader, sizeof size);
    return size;
}

// Whether a C library allocation is to fail here.
bool cFailsHere() noexcept
{
    return g_cLibrary.load(std::memory_order_relaxed) && failsHere();
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    const Next* n = next();
    if (!n)
        return earlyBlock(size);
    if (cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    const Next* n = next();
    if (!n) {
        // Zeroed already: the block is static and never handed out twice.
        if (size != 0 && count > static_cast<std::size_t>(-1) / size)
            return nullptr;
        return earlyBlock(count * size);
    }
    if (cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    const Next* n = next();
    if (!n || early(p)) {
        void* moved = malloc(size);
        if (moved && p)
            std::memcpy(moved, p, std::min(size, early(p) ? earlySize(p) : size));
        return moved;
    }
    if (cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->realloc(p, size);
}

void free(void* p)
{
    if (!p || early(p))
        return;
    if (const Next* n = next())
        n->free(p);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    const Next* n = next();
    if (!n)
        return ENOMEM;
    if (cFailsHere())
        return ENOMEM;
    return n->posixMemalign(out, alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    const Next* n = next();
    if (!n || cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->alignedAlloc(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    const Next* n = next();
    if (!n || cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->memalign(alignment, size);
}

} // extern "C"

namespace kova::test {

FailingAllocation::FailingAllocation(long nth, Counted counted, Outage outage, Through through)
{
    g_watched = std::this_thread::get_id();
    g_failed = false;
    g_cLibrary = through == Through::CLibrary;
    g_teamsCounted = counted != Counted::TestThread;
    g_testThreadCounted = counted != Counted::Teams;
    g_forGood = outage == Outage::ForGood;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation()
{
    g_countdown = 0;
    g_teamsCounted = false;
    g_testThreadCounted = true;
    g_forGood = false;
    g_cLibrary = false;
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
