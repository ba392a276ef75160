#pragma once

#include <atomic>

// Long engine work takes an optional stop flag that another thread may raise: whether it was.
inline bool stopRaised(const std::atomic<bool> *stopRequested)
{
    return stopRequested && stopRequested->load();
}
