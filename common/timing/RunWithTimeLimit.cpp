// A timing run on the calling thread, stopped by the player itself once its budget is used up.
#include "timing/RunWithTimeLimit.h"

#include <chrono>

TimingResult runWithTimeLimit(TimerPlayer& player, uint32_t loops, uint32_t polls) {
    player.loops = loops;
    const auto start = std::chrono::steady_clock::now();
    player.deadline = start + polls * timing::kPollInterval;
    player.running.store(true, std::memory_order_relaxed);
    player.Run();
    // A run that ended after its deadline, between two looks at the clock, is over it too.
    if (player.PassedDeadline() || std::chrono::steady_clock::now() >= player.deadline)
        return {-1.0, 0};
    return player.result;
}
