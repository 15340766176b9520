// WorkerPool: a set of threads, started as tasks come, that run queued tasks in the order they
// were queued; startedOnAThread, one piece of work on a thread of its own; and jobCount, the
// number of threads the programs use for parallel work.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "util/Signals.h"

class WorkerPool {
  public:
    // At most that many threads, none of them started before the first task; with none, Run
    // runs each task at once on the calling thread.
    explicit WorkerPool(unsigned threads);
    // Drops the tasks not yet started and waits for the running ones to end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task, starting a thread for it when every started one is busy and the limit
    // allows; when no thread can be started (none left, or no memory for one) and none has been,
    // the task runs at once on the calling thread. Tasks report their own failures: an exception
    // leaving a task ends the program (std::terminate), as it would on a thread of its own. Workers
    // leave the signals sent to end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) to the
    // program's other threads.
    void Run(std::function<void()> task);
    // Waits until every queued task has ended.
    void Wait();

    // The most threads the pool starts.
    unsigned Threads() const { return limit_; }
    // The threads started so far.
    unsigned Started();

  private:
    // Starts one more worker, with mutex_ held; false when no thread can be had.
    bool StartThread();
    void Work();

    const unsigned limit_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    unsigned waiting_ = 0;
    unsigned running_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// The environment variable QUILL_JOBS when it holds a positive number (at most 1024), otherwise
// the number of processor cores (at least 1).
unsigned jobCount();

// Work started on a thread of its own, which leaves the signals that end the program to the
// calling thread as the pool's workers do (so that a set being committed meanwhile is not cut
// short on it). When no thread can be started, the work is done when its result is taken.
template <typename Work>
auto startedOnAThread(Work work) -> std::future<decltype(work())> {
    try {
        SignalsHeldForNewThreads held;
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}
