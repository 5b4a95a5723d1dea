/*
 * A worker thread started in the constructor takes one-off tasks from a queue. When the queue is
 * empty, it runs the repeating task, if one is set, and waits the period between repeats. Queued
 * tasks go before the next repeat. All state sits under one mutex: wake_ rouses the worker, and
 * done_ tells stopRepeating that a repeat run has ended. The destructor sets stopping_ and joins.
 */
#include "video_thread.h"

#include <future>

namespace zev::testhost {

VideoThread::VideoThread() : thread_([this] { loop(); }) {}

VideoThread::~VideoThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        repeating_ = nullptr;
    }
    wake_.notify_all();
    thread_.join();
}

void VideoThread::run(const std::function<void()>& task) {
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // References are safe because run waits on the future until the task has set the promise.
        tasks_.push_back([&task, &finished] {
            task();
            finished.set_value();
        });
    }
    wake_.notify_all();
    done.wait();
}

void VideoThread::startRepeating(std::function<void()> task, std::chrono::microseconds period) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        repeating_ = std::move(task);
        period_ = period;
    }
    wake_.notify_all();
}

void VideoThread::stopRepeating() {
    std::unique_lock<std::mutex> lock(mutex_);
    repeating_ = nullptr;
    // Returns at once if no repeat is running; otherwise it waits for the current run. Because
    // repeating_ is cleared, no further run starts.
    done_.wait(lock, [this] { return !repeat_running_; });
}

void VideoThread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!tasks_.empty()) {
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (repeating_) {
            // The task is copied so startRepeating can replace repeating_ while this copy runs
            // unlocked.
            std::function<void()> task = repeating_;
            const auto period = period_;
            repeat_running_ = true;
            lock.unlock();
            task();
            lock.lock();
            repeat_running_ = false;
            done_.notify_all();
            // The wait ends early on stop, a queued task or a cleared repeat, so run() during
            // streaming does not wait a whole period.
            wake_.wait_for(lock, period, [this] { return stopping_ || !tasks_.empty() || !repeating_; });
            continue;
        }
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty() || static_cast<bool>(repeating_); });
    }
}

}  // namespace zev::testhost
