#pragma once

#include "engine/job/compressiontypes.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <utility>

// Processor seconds this thread has used.
double threadCpuSeconds();

// This thread's, and what the engine's worker pool has spent: a job's own work where the job
// runs alone (several jobs side by side share the pool's count).
double jobCpuSeconds();

// Children are reaped one at a time, so the difference around a run is that run's.
double childrenCpuSeconds();

// Every thread of this process; its children's are childrenCpuSeconds().
double processCpuSeconds();

// Times one stage and appends it to the result's list when it ends.
class StageClock
{
public:
    StageClock(QList<StageTime> &stages, QString stage, double (*cpu)() = jobCpuSeconds)
        : m_stages(stages), m_stage(std::move(stage)), m_cpu(cpu), m_cpuStart(cpu())
    {
        m_wall.start();
    }
    ~StageClock()
    {
        m_stages.append({m_stage, m_cpu() - m_cpuStart, double(m_wall.nsecsElapsed()) / 1e9});
    }

private:
    QList<StageTime> &m_stages;
    QString m_stage;
    double (*m_cpu)();
    double m_cpuStart;
    QElapsedTimer m_wall;
};
