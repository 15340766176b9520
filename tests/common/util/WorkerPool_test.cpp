// Tests of the worker pool: threads started only as tasks need them and never beyond the limit,
// tasks run in order on the calling thread without threads, and waiting for every task.
#include "util/WorkerPool.h"
#include "PosixCalls.h"
#include "support/SystemFeatures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Every allocation on a thread fails while it sets this, as when memory runs out.
thread_local bool tAllocationsFail = false;

void* operator new(std::size_t size) {
    if (tAllocationsFail)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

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
    EXPECT_EQ(pool.Threads(), 4u);
    EXPECT_EQ(pool.Started(), 0u);

    pool.Run([] {});
    pool.Wait();
    EXPECT_EQ(pool.Started(), 1u);
    // One task at a time finds the started thread idle.
    for (int i = 0; i < 20; ++i) {
        pool.Run([] {});
        pool.Wait();
    }
    EXPECT_EQ(pool.Started(), 1u);

    Gate gate;
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        pool.Run([&] {
            gate.Pass();
            ++ran;
        });
    gate.WaitForWaiting(3);
    EXPECT_EQ(pool.Started(), 3u);
    for (int i = 0; i < 20; ++i)
        pool.Run([&] { ++ran; });
    EXPECT_EQ(pool.Started(), 4u);
    gate.Open();
    pool.Wait();
    EXPECT_EQ(ran.load(), 23);
    EXPECT_EQ(pool.Started(), 4u);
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
    EXPECT_EQ(pool.Started(), 0u);
}

TEST(WorkerPool, WithNoRoomForAThreadRunsTheTaskOnTheCallingThreadWithItsSignalsAsTheyWere) {
    SKIP_WITHOUT(Signals, "POSIX signals and forked children: Windows has neither");
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    ASSERT_FALSE(sigismember(&before, SIGINT));

    WorkerPool pool(2);
    bool ran = false;
    const std::thread::id caller = std::this_thread::get_id();
    std::function<void()> task = [&] {
        tAllocationsFail = false;
        ran = std::this_thread::get_id() == caller;
    };
    bool threw = false;
    tAllocationsFail = true;
    try {
        pool.Run(std::move(task));
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    tAllocationsFail = false;
    EXPECT_FALSE(threw);
    EXPECT_TRUE(ran);

    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_FALSE(sigismember(&after, SIGINT));
    EXPECT_FALSE(sigismember(&after, SIGTERM));
    pool.Wait();
    EXPECT_EQ(pool.Started(), 0u);
}

// A thread started for one piece of work (a report page drawn during a set's commit) must not
// take the signals that the committing thread holds off, or Ctrl-C would end the run mid-commit.
TEST(StartedOnAThread, LeavesTheSignalsThatEndTheProgramToTheCallingThread) {
    SKIP_WITHOUT(Signals, "POSIX signals and forked children: Windows has neither");
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    ASSERT_FALSE(sigismember(&before, SIGINT));

    const std::thread::id caller = std::this_thread::get_id();
    auto held = startedOnAThread([caller] {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return std::this_thread::get_id() != caller && sigismember(&mask, SIGINT) == 1 &&
               sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1;
    });
    EXPECT_TRUE(held.get());

    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_FALSE(sigismember(&after, SIGINT));
    EXPECT_FALSE(sigismember(&after, SIGTERM));
}

}  // namespace
