#pragma once

#include <functional>

// Spreads independent work items over the cores. The calling thread takes items too, so a
// call makes progress even when every helper thread is busy with other calls; which thread
// runs an item never changes its result.
namespace ParallelWork {

// Worker count for a request: requested <= 0 means one per core.
int workerCount(int requested);

// Runs every index of [0, count) exactly once and returns when all are done. makeWorker is
// called once in each thread that takes part, before its first item, and returns that
// thread's item function (which may own the thread's scratch memory).
void run(int count, int maxWorkers, const std::function<std::function<void(int)>()> &makeWorker);

} // namespace ParallelWork
