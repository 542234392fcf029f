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

// The sanitizers call the C library's functions below before their own memory is set up: nothing
// on that path is instrumented.
#define KOVA_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))

namespace {

// The test's own thread is counted and failed, and on request the task teams' helpers too:
// Qt's and the driver's threads allocate at times of their own, and a failure there would end
// the process or shift the count.
std::atomic<std::thread::id> g_watched{};
std::atomic<bool> g_teamsCounted{false};
std::atomic<bool> g_testThreadCounted{true};
// Allocations left before the one that fails; 0 when none is to fail.
std::atomic<long> g_countdown{0};
long g_chosen = 0;
std::atomic<bool> g_failed{false};
// Memory is out for good: every allocation after the failing one fails too.
std::atomic<bool> g_forGood{false};
std::atomic<long> g_live{0};
std::atomic<long> g_teamFailures{0};
// The C library's functions are counted (and operator new's through them). Read by the functions
// below, which may run before the sanitizers are ready: plain, through the atomic builtins.
bool g_cLibrary = false;

KOVA_UNINSTRUMENTED bool cLibraryCounted() noexcept
{
    return __atomic_load_n(&g_cLibrary, __ATOMIC_RELAXED);
}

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
    if (!cLibraryCounted() && failsHere())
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
int g_nextState = 0;

template <typename F>
KOVA_UNINSTRUMENTED F nextOf(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

KOVA_UNINSTRUMENTED const Next* next() noexcept
{
    if (__atomic_load_n(&g_nextState, __ATOMIC_ACQUIRE) == 2)
        return &g_next;
    int expected = 0;
    if (!__atomic_compare_exchange_n(&g_nextState, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return nullptr;
    g_next.malloc = nextOf<decltype(g_next.malloc)>("malloc");
    g_next.calloc = nextOf<decltype(g_next.calloc)>("calloc");
    g_next.realloc = nextOf<decltype(g_next.realloc)>("realloc");
    g_next.free = nextOf<decltype(g_next.free)>("free");
    g_next.posixMemalign = nextOf<decltype(g_next.posixMemalign)>("posix_memalign");
    g_next.alignedAlloc = nextOf<decltype(g_next.alignedAlloc)>("aligned_alloc");
    g_next.memalign = nextOf<decltype(g_next.memalign)>("memalign");
    __atomic_store_n(&g_nextState, 2, __ATOMIC_RELEASE);
    return &g_next;
}

// What the lookup allocates (and any thread while it runs): a size before each block.
alignas(64) char g_early[256 * 1024];
std::size_t g_earlyUsed = 0;
constexpr std::size_t kEarlyHeader = 64;

KOVA_UNINSTRUMENTED bool early(const void* p) noexcept
{
    const char* c = static_cast<const char*>(p);
    return c >= g_early && c < g_early + sizeof g_early;
}

KOVA_UNINSTRUMENTED void* earlyBlock(std::size_t size) noexcept
{
    const std::size_t rounded = (size + kEarlyHeader - 1) / kEarlyHeader * kEarlyHeader;
    const std::size_t at = __atomic_fetch_add(&g_earlyUsed, rounded + kEarlyHeader, __ATOMIC_RELAXED);
    if (at + rounded + kEarlyHeader > sizeof g_early)
        return nullptr;
    *reinterpret_cast<std::size_t*>(g_early + at) = size;
    return g_early + at + kEarlyHeader;
}

KOVA_UNINSTRUMENTED std::size_t earlySize(const void* p) noexcept
{
    return *reinterpret_cast<const std::size_t*>(static_cast<const char*>(p) - kEarlyHeader);
}

// Whether a C library allocation is to fail here: only once a test has asked, long after the
// sanitizers are ready.
KOVA_UNINSTRUMENTED bool cFailsHere() noexcept
{
    return cLibraryCounted() && failsHere();
}

} // namespace

extern "C" {

KOVA_UNINSTRUMENTED void* malloc(std::size_t size)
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

KOVA_UNINSTRUMENTED void* calloc(std::size_t count, std::size_t size)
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

KOVA_UNINSTRUMENTED void* realloc(void* p, std::size_t size)
{
    const Next* n = next();
    if (!n || early(p)) {
        void* moved = malloc(size);
        if (moved && p) {
            const std::size_t old = early(p) ? earlySize(p) : size;
            const std::size_t kept = old < size ? old : size;
            for (std::size_t k = 0; k < kept; ++k)
                static_cast<char*>(moved)[k] = static_cast<const char*>(p)[k];
        }
        return moved;
    }
    if (cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->realloc(p, size);
}

KOVA_UNINSTRUMENTED void free(void* p)
{
    if (!p || early(p))
        return;
    if (const Next* n = next())
        n->free(p);
}

KOVA_UNINSTRUMENTED int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    const Next* n = next();
    if (!n)
        return ENOMEM;
    if (cFailsHere())
        return ENOMEM;
    return n->posixMemalign(out, alignment, size);
}

KOVA_UNINSTRUMENTED void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    const Next* n = next();
    if (!n || cFailsHere()) {
        errno = ENOMEM;
        return nullptr;
    }
    return n->alignedAlloc(alignment, size);
}

KOVA_UNINSTRUMENTED void* memalign(std::size_t alignment, std::size_t size)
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
    __atomic_store_n(&g_cLibrary, through == Through::CLibrary, __ATOMIC_RELAXED);
    g_teamsCounted = counted != Counted::TestThread;
    g_testThreadCounted = counted != Counted::Teams;
    g_forGood = outage == Outage::ForGood;
    g_chosen = nth;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation()
{
    g_countdown = 0;
    g_teamsCounted = false;
    g_testThreadCounted = true;
    g_forGood = false;
    __atomic_store_n(&g_cLibrary, false, __ATOMIC_RELAXED);
}

bool FailingAllocation::failed() const
{
    return g_failed;
}

long FailingAllocation::counted() const
{
    return g_chosen - g_countdown;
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
