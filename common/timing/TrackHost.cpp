// The work count and bounds of a timing run, and the processor clock they are measured on.
#include "timing/TrackHost.h"

#include <time.h>

double threadCpuSeconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;  // no clock: the work bound alone stops the run
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double (*timingCpuClock)() = threadCpuSeconds;

void TrackHost::SetBounds(uint64_t workBound, double cpuSeconds) {
    workBound_ = workBound;
    cpuSeconds_ = cpuSeconds;
    cpuClockStarted_ = false;
    checkedWork_ = WorkDone();
    interval_ = untilCheck_ = NextInterval();
}

bool TrackHost::CheckBudget(uint32_t beyond) {
    checkedWork_ += interval_ + beyond;
    if (checkedWork_ > workBound_) {
        passedWorkBound_ = true;
        running.store(false, std::memory_order_relaxed);
    } else if (--untilCpuCheck_ == 0) {
        untilCpuCheck_ = timing::kCpuClockCheckInterval;
        if (cpuSeconds_ != std::numeric_limits<double>::infinity()) {
            // Started at the first look, so that the many short runs never read the clock.
            const double now = timingCpuClock();
            if (!cpuClockStarted_) {
                cpuClockStarted_ = true;
                cpuDeadline_ = now + cpuSeconds_;
            } else if (now >= cpuDeadline_) {
                passedCpuLimit_ = true;
                running.store(false, std::memory_order_relaxed);
            }
        }
    }
    interval_ = untilCheck_ = NextInterval();
    return running.load(std::memory_order_relaxed);
}

uint32_t TrackHost::NextInterval() const {
    const uint64_t left = checkedWork_ < workBound_ ? workBound_ - checkedWork_ : 0;
    return left < timing::kBudgetCheckInterval ? static_cast<uint32_t>(left) + 1
                                               : timing::kBudgetCheckInterval;
}
