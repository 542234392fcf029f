#include "elements/MemoryReserve.h"

#include "elements/LinkBudget.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Arenas besides the main one. Threads share them; the work that runs on helpers allocates its
// workspaces once and then little, so they seldom wait for one another.
constexpr int kArenas = 4;

std::atomic<void*> g_reserve{nullptr};

// The process's address space now, in bytes; 0 when it cannot be read. No allocation: the
// figure is read with plain system calls.
unsigned long long addressSpaceInUse() noexcept
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    unsigned long long pages = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c)
        pages = pages * 10 + static_cast<unsigned long long>(*c - '0');
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? pages * static_cast<unsigned long long>(pageSize) : 0;
}

// Whether at least `bytes` are free under the limit on the address space (always, without one).
bool roomUnderLimit(unsigned long long bytes) noexcept
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const unsigned long long used = addressSpaceInUse();
    const unsigned long long cap = static_cast<unsigned long long>(limit.rlim_cur);
    return used != 0 && used < cap && cap - used >= bytes;
}

// Whether the reserve may be taken: twice its size still free.
bool roomForReserve() noexcept
{
    return roomUnderLimit(2 * kMemoryReserveBytes);
}

} // namespace

void setUpProgramMemory()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kArenas);
#endif
    retakeMemoryReserve();
}

void memoryRanOut() noexcept
{
    if (void* reserve = g_reserve.exchange(nullptr))
        ::munmap(reserve, kMemoryReserveBytes);
    returnFreedMemory();
}

void retakeMemoryReserve() noexcept
{
    if (g_reserve.load(std::memory_order_relaxed) || !roomForReserve())
        return;
    void* reserve =
        ::mmap(nullptr, kMemoryReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserve == MAP_FAILED)
        return;
    void* none = nullptr;
    if (!g_reserve.compare_exchange_strong(none, reserve))
        ::munmap(reserve, kMemoryReserveBytes);
}

void keepRoomBesideTheReserve() noexcept
{
    if (g_reserve.load(std::memory_order_relaxed) && !roomUnderLimit(kShortRoomBytes))
        memoryRanOut();
}

bool roomBesideLimit(std::size_t bytes) noexcept
{
    return roomUnderLimit(static_cast<unsigned long long>(bytes) + kShortRoomBytes);
}

bool memoryReserveHeld() noexcept
{
    return g_reserve.load(std::memory_order_relaxed) != nullptr;
}
