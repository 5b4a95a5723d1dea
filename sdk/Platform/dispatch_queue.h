// A queue of tasks run by its own threads, in place of the phone platform's dispatch queues.
// Width 1 gives a serial queue (tasks run one after another, in order); a wider queue runs up to
// that many tasks at once, started in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zev::platform {

using Task = std::function<void()>;

class DispatchQueue {
public:
    DispatchQueue(std::string name, std::size_t width);
    ~DispatchQueue();  // shuts down
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // Queues a task; the threads start on first use (again after a shutdown). False, and the task
    // is dropped, only while a shutdown is in progress.
    bool async(Task task);

    // Runs a task on the queue and waits for it. Called from one of this queue's own threads it
    // runs the task at once, so it never waits for itself.
    void sync(const Task& task);

    // Waits until no task is queued or running. Must not be called from this queue's threads.
    void waitIdle();

    // Lets the queued tasks finish, then joins every thread. A task that keeps running forever
    // keeps this waiting: stop such loops first. Returns false (and does nothing) when called from
    // one of this queue's own threads.
    bool shutdown();

    // True on one of this queue's threads.
    bool isCurrent() const;

    const std::string& name() const { return name_; }
    std::size_t width() const { return width_; }
    std::size_t runningThreads() const;

private:
    void startThreadsLocked();
    void runThread(std::size_t index);

    const std::string name_;
    const std::size_t width_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::mutex shutdown_mutex_;  // one shutdown at a time
};

}  // namespace zev::platform
