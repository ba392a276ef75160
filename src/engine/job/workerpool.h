#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

class QThreadPool;

// The engine's own threads for work that splits into independent tasks (a page's text or
// render, an image's encodings), so that a job uses the machine's cores. Its own pool, not the
// global one, which runs the jobs themselves: a job waiting for its tasks must never hold a
// thread they need.
namespace WorkerPool {

// Threads the pool runs: QThread::idealThreadCount() (the processors this process may use),
// unless BRIMLOW_WORKERS, read once, or setSize() says otherwise.
int size();
// For tests and measurements: `workers` threads from now on; 0 gives back the default.
void setSize(int workers);
QThreadPool &pool();
// Processor seconds the pool's threads have spent on runs so far, counted as each leaves a run:
// once run() returned, its workers' share is in.
double cpuSeconds();

// What a pool thread does with a task, given its index; made once per thread that joins a run,
// so that it may hold what must not be shared between threads (Poppler documents). Must not
// throw.
using Task = std::function<void(int index)>;

struct Run
{
    int count = 0;
    // A pool thread joins: its own worker.
    std::function<Task()> makeWorker;
    // On the calling thread, in index order, once the task and all before it are done: false
    // ends the run there.
    std::function<bool(int index)> take;
    // On the calling thread, before a worker may start the task: what it needs from objects
    // only the calling thread may touch. Optional.
    std::function<void(int index)> prepare = {};
    // On the calling thread: what a task holds in memory, to keep below `budget`. Optional.
    std::function<qint64(int index)> weight = {};
    // Tasks prepared past the one taken next, at most; 0 is twice the workers.
    int ahead = 0;
    // Workers that join, at most; 0 is the pool's size. For work that is mostly serialised, where
    // more workers would only each pay their set-up.
    int maxWorkers = 0;
    // The weight prepared and not yet taken, at most; one task is always let through. 0: none.
    qint64 budget = 0;
    const std::atomic<bool> *stopRequested = nullptr;
};

enum class Ended {
    Finished, // every task taken
    Declined, // `take` said false
    Stopped,  // the stop flag was raised
};

// Runs the tasks on the pool, and returns once none of them runs any longer: the result is the
// same whatever the number of threads, since results are taken in order.
Ended run(const Run &run);

} // namespace WorkerPool
