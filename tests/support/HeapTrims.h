#pragma once
// The program hands freed memory back to the system by trimming the heap (returnFreedMemory,
// malloc_trim underneath). The test programs linked with HeapTrims.cpp and the linker option
// --wrap=malloc_trim see each trim: while a HeapTrims is alive it notes, at every trim, the
// blocks live at that moment (liveAllocations, FailingAllocation.h), so that a test can tell
// whether memory was freed before the trim that was to hand it back.

#include <vector>

namespace kova::test {

class HeapTrims
{
public:
    HeapTrims();
    ~HeapTrims();
    HeapTrims(const HeapTrims&) = delete;
    HeapTrims& operator=(const HeapTrims&) = delete;

    // The live blocks at each trim since this began, in order.
    const std::vector<long>& liveAtTrims() const { return live; }

private:
    friend void noteHeapTrim();
    std::vector<long> live;
};

} // namespace kova::test
