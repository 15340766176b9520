// The worker threads and the job count read from QUILL_JOBS.
#include "util/WorkerPool.h"

#include <cstdlib>
#include <new>
#include <string>
#include <system_error>

#include "util/Signals.h"

namespace {
constexpr unsigned long kMostJobs = 1024;
}

WorkerPool::WorkerPool(unsigned threads) : limit_(threads) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        tasks_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::Run(std::function<void()> task) {
    if (limit_ == 0) {
        task();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    // No thread to be had: the started ones take the task, or else this one does.
    if (tasks_.size() > waiting_ && threads_.size() < limit_ && !StartThread() &&
        threads_.empty()) {
        std::function<void()> waitingTask = std::move(tasks_.back());
        tasks_.pop_back();
        lock.unlock();
        waitingTask();
        return;
    }
    lock.unlock();
    queued_.notify_one();
}

bool WorkerPool::StartThread() {
    // A new thread inherits the calling thread's signal mask, which is restored however the
    // start ends.
    SignalsHeldForNewThreads held;
    try {
        threads_.emplace_back([this] { Work(); });
        return true;
    } catch (const std::system_error&) {
        // The system has no thread to give.
    } catch (const std::bad_alloc&) {
        // No room for the thread's state or its place in the list.
    }
    return false;
}

void WorkerPool::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

unsigned WorkerPool::Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

void WorkerPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++waiting_;
        queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
        --waiting_;
        if (tasks_.empty())
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        lock.unlock();
        task();
        lock.lock();
        --running_;
        if (tasks_.empty() && running_ == 0)
            idle_.notify_all();
    }
}

unsigned jobCount() {
    if (const char* text = std::getenv("QUILL_JOBS")) {
        std::string value = text;
        bool digits = !value.empty() && value.size() <= 4 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            unsigned long jobs = std::stoul(value);
            if (jobs >= 1 && jobs <= kMostJobs)
                return static_cast<unsigned>(jobs);
        }
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}
