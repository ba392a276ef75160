#include "engine/job/workerpool.h"

#include "engine/job/stageclock.h"
#include "engine/job/stoprequest.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace WorkerPool {
namespace {

// The calling thread looks at the stop flag this often while it waits for a task: a stop then
// costs this, or the tasks in flight, whichever is longer.
constexpr std::chrono::milliseconds kStopPoll(20);

Q_GLOBAL_STATIC(QThreadPool, enginePool)

std::atomic<int> chosenSize = 0; // 0: the default
std::atomic<qint64> workersNanoseconds = 0;

int defaultSize()
{
    static const int workers = [] {
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("BRIMLOW_WORKERS", &ok);
        return ok && asked > 0 ? asked : std::max(1, QThread::idealThreadCount());
    }();
    return workers;
}

// What a run's workers share with its calling thread. Held by every worker, so that one the
// pool starts after the run ended finds it closed and touches nothing of the caller's.
struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::function<Task()> makeWorker;
    const std::atomic<bool> *stopRequested = nullptr;
    std::vector<char> done;
    int prepared = 0; // workers may start tasks below this
    int next = 0;     // the next task a worker starts
    int active = 0;   // workers that joined and have not left
    bool closed = false;
};

void work(const std::shared_ptr<State> &state)
{
    const double started = threadCpuSeconds();
    {
        const std::lock_guard lock(state->mutex);
        if (state->closed)
            return;
        ++state->active;
    }
    Task task = state->makeWorker();
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->closed || state->next < state->prepared; });
        if (state->closed)
            break;
        const int index = state->next++;
        lock.unlock();
        if (task && !stopRaised(state->stopRequested))
            task(index);
        lock.lock();
        state->done[size_t(index)] = 1;
        state->changed.notify_all();
    }
    // The worker's own objects go before the caller is told: they may refer to the caller's.
    lock.unlock();
    task = nullptr;
    workersNanoseconds += qint64((threadCpuSeconds() - started) * 1e9);
    lock.lock();
    --state->active;
    state->changed.notify_all();
}

// Closes the run however the calling thread leaves it, and waits for the workers that joined.
struct Closing
{
    State &state;
    ~Closing()
    {
        std::unique_lock lock(state.mutex);
        state.closed = true;
        state.changed.notify_all();
        state.changed.wait(lock, [this] { return state.active == 0; });
    }
};

// Waits for task `index`; false when a stop came first.
bool waitFor(State &state, int index, const std::atomic<bool> *stopRequested)
{
    std::unique_lock lock(state.mutex);
    while (!state.done[size_t(index)]) {
        if (stopRaised(stopRequested))
            return false;
        state.changed.wait_for(lock, kStopPoll);
    }
    return !stopRaised(stopRequested);
}

} // namespace

int size()
{
    const int chosen = chosenSize.load();
    return chosen > 0 ? chosen : defaultSize();
}

void setSize(int workers)
{
    chosenSize = std::max(0, workers);
    enginePool()->setMaxThreadCount(size());
}

QThreadPool &pool()
{
    static const bool sized = (enginePool()->setMaxThreadCount(size()), true);
    Q_UNUSED(sized);
    return *enginePool();
}

double cpuSeconds()
{
    return double(workersNanoseconds.load()) / 1e9;
}

Ended run(const Run &run)
{
    if (run.count <= 0)
        return Ended::Finished;
    const auto state = std::make_shared<State>();
    state->makeWorker = run.makeWorker;
    state->stopRequested = run.stopRequested;
    state->done.assign(size_t(run.count), 0);
    const Closing closing{*state};
    const int workers = std::min({size(), run.count, run.maxWorkers > 0 ? run.maxWorkers : size()});
    for (int i = 0; i < workers; ++i)
        pool().start([state] { work(state); });

    const int ahead = run.ahead > 0 ? run.ahead : 2 * size();
    std::vector<qint64> weights(size_t(run.count), 0);
    qint64 inFlight = 0;
    for (int taken = 0; taken < run.count; ++taken) {
        for (int index = state->prepared; index < run.count && index - taken < ahead; ++index) {
            weights[size_t(index)] = run.weight ? run.weight(index) : 1;
            if (index > taken && run.budget > 0 && inFlight + weights[size_t(index)] > run.budget)
                break;
            if (stopRaised(run.stopRequested))
                return Ended::Stopped;
            if (run.prepare)
                run.prepare(index);
            inFlight += weights[size_t(index)];
            const std::lock_guard lock(state->mutex);
            state->prepared = index + 1;
            state->changed.notify_all();
        }
        if (!waitFor(*state, taken, run.stopRequested))
            return Ended::Stopped;
        inFlight -= weights[size_t(taken)];
        if (!run.take(taken))
            return Ended::Declined;
    }
    return Ended::Finished;
}

} // namespace WorkerPool
