// A timing run on the calling thread, stopped by the player itself at its work bound or its
// processor-time limit.
#include "timing/RunWithinBounds.h"

#include <time.h>

double threadCpuSeconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;  // no clock: the work bound alone stops the run
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double (*timingCpuClock)() = threadCpuSeconds;

TimingResult runWithinBounds(TimerPlayer& player, uint32_t loops, uint64_t workBound,
                             double cpuSeconds) {
    player.loops = loops;
    player.SetBounds(workBound, timingCpuClock() + cpuSeconds);
    player.running.store(true, std::memory_order_relaxed);
    player.Run();
    // A run stopped at either bound may still have found a result in its last pass.
    if (player.PassedWorkBound() || player.PassedCpuLimit())
        return {-1.0, 0};
    return player.result;
}
