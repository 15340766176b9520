// Tests of the worker pool: threads started only as tasks need them and never beyond the limit,
// tasks run in order on the calling thread without threads, and waiting for every task.
#include "util/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Tasks that stay busy until released, so that each one holds a thread of its own.
class Gate {
  public:
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitForWaiting(unsigned count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned waiting_ = 0;
    bool open_ = false;
};

TEST(WorkerPool, StartsThreadsOnlyAsBusyTasksNeedThemUpToItsLimit) {
    WorkerPool pool(4);
    EXPECT_EQ(pool.threads(), 4u);
    EXPECT_EQ(pool.started(), 0u);

    pool.Run([] {});
    pool.Wait();
    EXPECT_EQ(pool.started(), 1u);
    // One task at a time finds the started thread idle.
    for (int i = 0; i < 20; ++i) {
        pool.Run([] {});
        pool.Wait();
    }
    EXPECT_EQ(pool.started(), 1u);

    Gate gate;
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        pool.Run([&] {
            gate.Pass();
            ++ran;
        });
    gate.WaitForWaiting(3);
    EXPECT_EQ(pool.started(), 3u);
    for (int i = 0; i < 20; ++i)
        pool.Run([&] { ++ran; });
    EXPECT_EQ(pool.started(), 4u);
    gate.Open();
    pool.Wait();
    EXPECT_EQ(ran.load(), 23);
    EXPECT_EQ(pool.started(), 4u);
}

TEST(WorkerPool, WithoutThreadsRunsEachTaskAtOnceOnTheCallingThread) {
    WorkerPool pool(0);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 3; ++i)
        pool.Run([&, i] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    pool.Wait();
    EXPECT_EQ(pool.started(), 0u);
}

}  // namespace
