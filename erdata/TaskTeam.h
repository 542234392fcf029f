#pragma once
// Helper threads for the layouts' long sums: a batch of independent tasks at a time, started
// by one thread that takes part in the batch itself.
//
// The starting thread never waits for a helper that has not begun: it runs whatever tasks are
// left and then waits only for those a helper is running. A helper slow to wake (the machine
// busy with other work) finds the batch done and sleeps again, so a loaded machine costs at
// most the speed of one thread. Helpers sleep between batches rather than spin, leaving the
// cores to others.
//
// A task that throws, on whichever thread, ends the batch: the tasks no thread has taken yet
// are skipped, and finish, once the tasks already running are done, throws the first exception
// on the starting thread, as if the starter had run that task itself. Helpers are named
// "kova-team" (seen in a debugger or top).
//
// Each helper's workspaces (elements/ThreadWorkspaces.h) are made with the team, so that a
// helper never needs memory for its own before it runs a task.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "elements/ThreadWorkspaces.h"

// The processors this process may run on, which a container or taskset may narrow.
unsigned allowedProcessorCount();

// A number of threads a caller may choose: until set, allowedProcessorCount(); 0 goes back to
// that count.
class ThreadChoice
{
public:
    unsigned count() const;
    void set(unsigned threads);

private:
    std::atomic<unsigned> chosen{0};
};

// Threads the layouts use, the calling thread included: until set, allowedProcessorCount().
unsigned layoutThreadCount();
// 0 goes back to that count.
void setLayoutThreadCount(unsigned threads);

class TaskTeam
{
public:
    // threads in all, the starting thread included; 0 and 1 start no helper. A helper the system
    // refuses is done without, and so is one whose stack would leave less than kShortRoomBytes
    // under a limit on the address space; memory running out (std::bad_alloc), for a helper or
    // its workspaces, refuses the team whole and is passed on.
    explicit TaskTeam(unsigned threads);
    // Abandons a batch still open.
    ~TaskTeam();
    TaskTeam(const TaskTeam&) = delete;
    TaskTeam& operator=(const TaskTeam&) = delete;

    // Offers task(0) .. task(count - 1) to the helpers and returns at once. Call finish before
    // the next start. At most maxTasks tasks.
    void start(size_t count, std::function<void(size_t)> task);
    // Runs the tasks no helper has taken, then waits for those the helpers run. Throws the first
    // exception a task threw; the team is ready for the next batch all the same.
    void finish();
    // Skips the tasks no thread has taken, waits for those running and drops their exceptions:
    // for destructors and code unwinding from an exception of its own.
    void abandon() noexcept;

    static constexpr size_t maxTasks = (size_t(1) << 20) - 1;

private:
    void help(ThreadWorkspaces* spaces);
    // Runs tasks of batch `batch` until none is left to take.
    void work(uint64_t batch);
    // Takes every task of the open batch that no thread has taken, so that none of them runs;
    // returns how many. They count as done for whoever adds the number to `done`.
    size_t skipRest();
    // Waits until every task of the batch is done or skipped.
    void waitForBatch();
    void stopHelpers();

    // Batch number (24 bits), task count (20) and next task to take (20), in one word so that
    // a helper still looking at an old batch can never take a task of a newer one.
    std::atomic<uint64_t> cursor{0};
    std::atomic<size_t> done{0};
    std::function<void(size_t)> task;
    size_t count = 0;
    uint64_t batch = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    uint64_t offered = 0;  // the batch helpers should look at; guarded by mutex
    bool stopping = false; // guarded by mutex
    bool waiting = false;  // the starting thread sleeps in finish; guarded by mutex
    int sleepers = 0;      // helpers asleep or about to be; guarded by mutex
    // The batch's first exception; written under mutex, read by the starter once the batch is done.
    std::exception_ptr failure;
    // One for each helper, outliving it.
    std::vector<std::unique_ptr<ThreadWorkspaces>> spaces;
    std::vector<std::thread> helpers;
};

// A team kept from call to call, made again when the number of threads asked for changes.
class KeptTaskTeam
{
public:
    TaskTeam& forThreads(unsigned threads);

private:
    std::unique_ptr<TaskTeam> team;
    unsigned size = 0;
};
