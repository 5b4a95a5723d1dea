// The host's video thread: frame calls run on it one after another, either one at a time on
// request (the caller waits) or repeated at a fixed period (a camera stream).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host_api.h"

namespace zev::testhost {

class ZEV_TEST_HOST_API VideoThread {
public:
    VideoThread();
    ~VideoThread();
    VideoThread(const VideoThread&) = delete;
    VideoThread& operator=(const VideoThread&) = delete;

    // Runs `task` on the video thread and waits for it.
    void run(const std::function<void()>& task);
    // Runs `task` again and again, `period` apart, until stopRepeating (between other tasks).
    void startRepeating(std::function<void()> task, std::chrono::microseconds period);
    // Waits until the repeated task is no longer running.
    void stopRepeating();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> tasks_;
    std::function<void()> repeating_;
    std::chrono::microseconds period_{0};
    bool repeat_running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zev::testhost
