/*
 * A task queue served by up to width worker threads, which start lazily on the first async after
 * construction or after a shutdown. async appends under mutex_ and wakes one worker; each worker
 * pops from the front, runs the task unlocked, and counts itself in busy_ so waitIdle can tell an
 * empty queue from one still running work. shutdown sets stopping_, lets the workers drain the
 * queue and exit, joins them, then clears stopping_ so the queue can restart. sync is built on
 * async and a promise, and a thread-local pointer tells whether code runs on one of the queue's
 * threads.
 */
#include "Platform/dispatch_queue.h"

#include <pthread.h>

#include <algorithm>
#include <future>

#include "Platform/console.h"

namespace zev::platform {

namespace {
// The queue whose thread is running the current code, if any.
thread_local const DispatchQueue* tls_current_queue = nullptr;
}  // namespace

DispatchQueue::DispatchQueue(std::string name, std::size_t width)
    : name_(std::move(name)), width_(std::max<std::size_t>(width, 1)) {}

DispatchQueue::~DispatchQueue() { shutdown(); }

bool DispatchQueue::async(Task task) {
    if (!task) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        startThreadsLocked();
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void DispatchQueue::sync(const Task& task) {
    if (!task) return;
    if (isCurrent()) {
        task();
        return;
    }
    // The task is captured by reference, which holds because this call waits until it has run;
    // when async refuses it during a shutdown, sync returns without running it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!async([&task, done] {
            task();
            done->set_value();
        })) {
        return;
    }
    finished.wait();
}

void DispatchQueue::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
}

bool DispatchQueue::shutdown() {
    // A queue thread cannot join itself, so a shutdown from inside a task is refused.
    if (isCurrent()) return false;
    std::lock_guard<std::mutex> one_at_a_time(shutdown_mutex_);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& t : threads) t.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    return true;
}

bool DispatchQueue::isCurrent() const { return tls_current_queue == this; }

std::size_t DispatchQueue::runningThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

void DispatchQueue::startThreadsLocked() {
    while (threads_.size() < width_) {
        const std::size_t index = threads_.size();
        threads_.emplace_back([this, index] { runThread(index); });
    }
}

void DispatchQueue::runThread(std::size_t index) {
    tls_current_queue = this;
    // Thread names are limited to 15 characters; they help when reading a debugger's thread list.
    std::string thread_name = name_.substr(0, 12) + "." + std::to_string(index);
    pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) break;  // stopping, and every queued task has run
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++busy_;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A raising task must not take the queue's thread down with it.
            console_write("dispatch queue " + name_ + ": a task raised an exception");
        }
        task = nullptr;  // release what the task captured before reporting idle
        lock.lock();
        --busy_;
        if (tasks_.empty() && busy_ == 0) idle_.notify_all();
    }
    tls_current_queue = nullptr;
}

}  // namespace zev::platform
