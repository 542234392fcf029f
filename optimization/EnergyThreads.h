#pragma once
// The threads the energy's sums run on (erdata/TaskTeam.h): the calling thread and helpers. Work
// is cut into tasks by the size of the problem alone, never by the number of threads, and every
// task writes only its own results, which are then put together in task order; so results do
// not depend on how many threads there are or which thread ran which task.

#include <cstddef>
#include <functional>

// Threads in all, the calling thread included: until set, the processors this process may run on.
unsigned energyThreadCount();
// 0 goes back to that count.
void setEnergyThreadCount(unsigned threads);

// task(0) ... task(count - 1), on the energy's threads; returns when all have run. Tasks must not
// start tasks themselves. The first exception a task throws, on whichever thread, comes out here
// once the tasks running have ended; tasks not begun by then do not run.
void runEnergyTasks(std::size_t count, const std::function<void(std::size_t)>& task);

// The CPU time the calling thread has used, in seconds (for the figures the benchmarks print).
double threadCpuSeconds();
