/*
 * Reads processor time from the system's running totals, so a stage's cost is the difference
 * between two readings. The getrusage figures add user and system time.
 */
#include "engine/job/stageclock.h"

#include "engine/job/workerpool.h"

#include <sys/resource.h>
#include <time.h>

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double jobCpuSeconds()
{
    return threadCpuSeconds() + WorkerPool::cpuSeconds();
}

namespace {

double rusageSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

double childrenCpuSeconds()
{
    // Counts only children already waited for, so take the second reading after the wait.
    return rusageSeconds(RUSAGE_CHILDREN);
}

double processCpuSeconds()
{
    return rusageSeconds(RUSAGE_SELF);
}
