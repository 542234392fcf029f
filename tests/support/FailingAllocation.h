#pragma once
// Running out of memory on purpose: the test programs that link FailingAllocation.cpp replace
// the global operator new, and the C library's allocation functions (malloc, calloc, realloc,
// posix_memalign, aligned_alloc, memalign: the sanitizers' or the C library's own underneath),
// so that one chosen allocation fails as on an exhausted heap: operator new throws
// std::bad_alloc, a C function returns null (ENOMEM). Nothing changes while no
// FailingAllocation is alive.

#include <gtest/gtest.h>
#include <new>
#include <string>

namespace kova::test {

// The threads whose allocations are counted towards the one that fails: the test's own, or
// also the helper threads of the task teams (erdata/TaskTeam.h), counted in one count with it,
// or those helpers alone. No other thread (Qt's, the driver's) is ever counted or failed.
enum class Counted { TestThread, TestThreadAndTeams, Teams };

// How long memory stays out: for the failing allocation alone, or for good from it on.
enum class Outage { Once, ForGood };

// Which allocations count towards the one that fails: those of operator new, or every call of
// the C library's allocation functions, whoever makes it (operator new, which uses malloc, the C
// and C++ libraries for their own registrations, Qt).
enum class Through { OperatorNew, CLibrary };

// While alive, the nth allocation (through operator new, or the C library's functions) from now
// on (n from 1) on the counted threads (the thread that made it, by default) fails; the ones
// before it, and every other thread's, succeed. The ones after it succeed too, unless memory is
// out for good: then they all fail as well.
class FailingAllocation
{
public:
    explicit FailingAllocation(long nth, Counted counted = Counted::TestThread, Outage outage = Outage::Once,
                               Through through = Through::OperatorNew);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the chosen allocation came and failed.
    bool failed() const;
    // The allocations counted so far (while none failed).
    long counted() const;
};

// Allocations failed on a task team's helper thread so far in this program.
long teamFailures();

// Blocks handed out by operator new and not yet given back, counted on the calling thread (or
// the one that last made a FailingAllocation): equal before and after a piece of work that
// freed all it made.
long liveAllocations();

// Runs attempt() with its first allocation failing, then with its second, and so on, until a
// run gets through without reaching the failing one. Before each run prepare() makes what the
// attempt uses up (its own allocations do not count); after each run that failed,
// afterFailure() checks what it left. Returns the number of runs that failed. With the task
// teams counted, which allocation is the nth depends on which thread took which task: the runs
// may differ in length, and the last one ends the sweep.
template <typename Prepare, typename Attempt, typename AfterFailure>
long failEachAllocation(Prepare prepare, Attempt attempt, AfterFailure afterFailure,
                        Counted counted = Counted::TestThread, Outage outage = Outage::Once,
                        Through through = Through::OperatorNew)
{
    constexpr long kMost = 20000;
    for (long n = 1; n <= kMost; ++n) {
        prepare();
        bool failed = false;
        bool escaped = false;
        {
            FailingAllocation failing(n, counted, outage, through);
            try {
                attempt();
            } catch (const std::bad_alloc&) {
                escaped = true;
            }
            failed = failing.failed();
        }
        // Reported once memory is back.
        if (escaped) {
            ADD_FAILURE() << "std::bad_alloc of allocation " << n << " escaped";
            return n;
        }
        if (!failed)
            return n - 1;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        afterFailure();
        if (::testing::Test::HasFatalFailure())
            return n;
    }
    ADD_FAILURE() << "more than " << kMost << " allocations";
    return kMost;
}

template <typename Attempt, typename AfterFailure>
long failEachAllocation(Attempt attempt, AfterFailure afterFailure)
{
    return failEachAllocation([] {}, attempt, afterFailure);
}

} // namespace kova::test
