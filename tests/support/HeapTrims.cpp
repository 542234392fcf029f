/*
 * Keeps the live HeapTrims in a file-level pointer; with --wrap=malloc_trim, each trim reaches
 * __wrap_malloc_trim, which notes the live blocks before calling the real trim.
 */
#include "HeapTrims.h"

#include "FailingAllocation.h"

#include <cstddef>

namespace kova::test {

namespace {

HeapTrims* g_trims = nullptr;

} // namespace

HeapTrims::HeapTrims()
{
    g_trims = this;
}

HeapTrims::~HeapTrims()
{
    g_trims = nullptr;
}

void noteHeapTrim()
{
    if (g_trims)
        g_trims->live.push_back(liveAllocations());
}

} // namespace kova::test

extern "C" int __real_malloc_trim(std::size_t pad);

extern "C" int __wrap_malloc_trim(std::size_t pad)
{
    kova::test::noteHeapTrim();
    return __real_malloc_trim(pad);
}
