// A timing run on the calling thread, stopped by the player itself at its work bound or its
// processor-time limit.
#include "timing/RunWithinBounds.h"

TimingResult runWithinBounds(TimerPlayer& player, uint32_t loops, uint64_t workBound,
                             double cpuSeconds) {
    player.loops = loops;
    player.SetBounds(workBound, cpuSeconds);
    player.running.store(true, std::memory_order_relaxed);
    player.Run();
    // A run stopped at either bound may still have found a result in its last pass.
    if (player.PassedWorkBound() || player.PassedCpuLimit())
        return {-1.0, 0};
    return player.result;
}
