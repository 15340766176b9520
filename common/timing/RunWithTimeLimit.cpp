// A timing run on a worker thread, waited for on a condition variable that the worker signals.
#include "timing/RunWithTimeLimit.h"

TimingResult runWithTimeLimit(TimerPlayer& player, uint32_t loops, uint32_t polls) {
    player.loops = loops;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        player.workerFinished = false;
    }
    player.running.store(true, std::memory_order_release);
    try {
        player.worker = std::thread([&player] {
            // Run never throws; whatever way it ends, the caller is told at once.
            player.Run();
            std::lock_guard<std::mutex> lock(player.mutex);
            player.workerFinished = true;
            player.workerEnded.notify_all();
        });
    } catch (...) {
        player.running.store(false, std::memory_order_release);
        return {-1.0, 0};
    }

    uint32_t poll = 0;
    {
        std::unique_lock<std::mutex> lock(player.mutex);
        // Each wait is one poll of the budget; a run that ends during the last one still
        // counts as over its budget, as with the end checked only before each wait.
        for (; poll < polls; ++poll) {
            if (player.workerFinished)
                break;
            player.workerEnded.wait_for(lock, timing::kPollInterval,
                                        [&player] { return player.workerFinished; });
        }
    }
    if (poll == polls) {
        player.running.store(false, std::memory_order_release);
        player.worker.join();
        return {-1.0, 0};
    }
    player.worker.join();
    return player.result;
}
