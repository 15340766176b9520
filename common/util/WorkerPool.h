// WorkerPool: a fixed set of threads that run queued tasks in the order they were queued, and
// jobCount, the number of threads the programs use for parallel work.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
  public:
    // With no threads, Run runs each task at once on the calling thread.
    explicit WorkerPool(unsigned threads);
    // Drops the tasks not yet started and waits for the running ones to end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task. Tasks report their own failures: an exception leaving a task ends the
    // program (std::terminate), as it would on a thread of its own.
    void Run(std::function<void()> task);

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// The environment variable QUILL_JOBS when it holds a positive number (at most 1024), otherwise
// the number of processor cores (at least 1).
unsigned jobCount();
