// The SDK's cost on the host's video thread: the kit is loaded into the test host, its filter started
// with the real engine, and camera frames at 640x480, 1280x720 and 1920x1080 go through the filter's
// adaptVideoFrame at 30 frames a second while the detection worker judges them. Each call is timed
// on the calling (host) thread, beside a plain copy of the same frame made between two calls (the
// part of the gate's time that the owned copy of a queued frame costs on this machine). Then the
// worker's CPU use with the filter started and no frames.
//
//   frame_gate_bench [frames per size (default 300)] [idle seconds (default 3)] [library]
//
// The library defaults to the testing build of the kit beside this program; another build of it
// may be named to compare two builds in one sitting.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "stdout_capture.h"
#include "test_host.h"

namespace {

using zev::testhost::HostFrame;
using zev::testhost::TestHost;
using Clock = std::chrono::steady_clock;

// The committed face photo letterboxed into a camera frame: the face is small in the frame, so the
// engine keeps judging frame after frame and the attempt never ends with an accepted face.
HostFrame camera_frame(const cv::Mat& photo, int width, int height) {
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(40, 40, 40));
    const double s = 0.6 * std::min(static_cast<double>(width) / photo.cols, static_cast<double>(height) / photo.rows);
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), s, s, cv::INTER_AREA);
    scaled.copyTo(frame(cv::Rect((width - scaled.cols) / 2, (height - scaled.rows) / 2, scaled.cols, scaled.rows)));
    cv::Mat bgra;
    cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
    return HostFrame::fromBgra(width, height, bgra.data);
}

double cpu_seconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

void drop_jpeg(const unsigned char*, int, void*) {}

// The adapter traces start and stop on standard output; they are kept out of the figures.
void quietly(const std::function<void()>& step) {
    zev::testhost::StdoutCapture capture;
    step();
    capture.finish();
}

// Loads the kit with no console and no server (a kept face is dropped); false with the reason printed.
bool load_kit(const std::string& library) {
    std::string error;
    if (!TestHost::loadLibrary(library, error)) {
        std::printf("%s\n", error.c_str());
        return false;
    }
    TestHost::hooks().set_console_sink([](const char*, void*) {}, nullptr);
    TestHost::hooks().set_verification_sink(drop_jpeg, nullptr);  // no server: a kept face is dropped
    TestHost::runRegistrations();
    return true;
}

struct CallTimes {
    std::vector<double> gate_ms;  // adaptVideoFrame on the host thread
    std::vector<double> copy_ms;  // a plain copy of the same frame
};

// The frame through the filter at 30 frames a second; the calls after the warm-up are timed.
CallTimes time_calls(TestHost& host, const HostFrame& frame, int warmup, int frames) {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30.0));
    CallTimes times;
    // The floor: one plain copy of the frame into memory used before, between two frame calls.
    std::vector<unsigned char> copies[2] = {std::vector<unsigned char>(static_cast<std::size_t>(frame.size)),
                                            std::vector<unsigned char>(static_cast<std::size_t>(frame.size))};
    auto next_at = Clock::now();
    for (int i = 0; i < warmup + frames; ++i) {
        agora::agora_refptr<agora::rtc::IVideoFrame> in(new agora::RefCountedObject<zev::testhost::HostVideoFrame>(frame));
        agora::agora_refptr<agora::rtc::IVideoFrame> out;
        const auto t0 = Clock::now();
        host.filter()->adaptVideoFrame(in, out);
        const auto t1 = Clock::now();
        if (i >= warmup) times.gate_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::this_thread::sleep_until(next_at + period / 2);
        const auto c0 = Clock::now();
        std::memcpy(copies[i % 2].data(), frame.data(), copies[i % 2].size());
        const auto c1 = Clock::now();
        if (i >= warmup) times.copy_ms.push_back(std::chrono::duration<double, std::milli>(c1 - c0).count());
        next_at += period;
        std::this_thread::sleep_until(next_at);
    }
    return times;
}

// The events fired so far, counted by code: " 1004x3 2001x1".
std::string event_counts() {
    std::map<int64_t, int> codes;
    for (int64_t code : TestHost::events().codes()) codes[code] += 1;
    std::string seen;
    for (const auto& [code, n] : codes) seen += " " + std::to_string(code) + "x" + std::to_string(n);
    return seen;
}

// Started, no frames: whatever runs now is the kit waiting.
void measure_idle(TestHost& host, double idle_seconds) {
    quietly([&] { host.start(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu0 = cpu_seconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    const double cpu = cpu_seconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    quietly([&] { host.stop(); });
    std::printf("idle with the filter started: %.2f %% of one core (%.3f s CPU in %.2f s)\n", 100.0 * cpu / wall, cpu,
                wall);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
    const double idle_seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 3.0;
    const std::string library = argc > 3 ? argv[3] : ZEV_LIBRARY_PATH;
    const cv::Mat photo = cv::imread(ZEV_DEMO_PHOTO, cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::printf("cannot read %s\n", ZEV_DEMO_PHOTO);
        return 1;
    }
    if (!load_kit(library)) return 1;
    TestHost host;
    if (!host.openFilter()) {
        std::printf("the kit offered no \"alive\" filter\n");
        return 1;
    }

    const int warmup = 30;  // the first second: the skipped frames and the engine's first steps
    std::printf("host-thread time of adaptVideoFrame, real engine judging, 30 frames a second, %d frames after %d\n",
                frames, warmup);
    const std::pair<int, int> sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const auto& [width, height] : sizes) {
        const HostFrame frame = camera_frame(photo, width, height);
        TestHost::events().clear();
        quietly([&] { host.start(); });
        const CallTimes times = time_calls(host, frame, warmup, frames);
        quietly([&] { host.stop(); });
        std::printf("%4dx%-4d  median %6.3f ms  p90 %6.3f  max %6.3f   (a plain copy of the frame: median %6.3f)"
                    "   events:%s\n",
                    width, height, percentile(times.gate_ms, 0.5), percentile(times.gate_ms, 0.9),
                    percentile(times.gate_ms, 1.0), percentile(times.copy_ms, 0.5), event_counts().c_str());
        std::fflush(stdout);
    }
    measure_idle(host, idle_seconds);
    TestHost::hooks().reset();
    TestHost::hooks().shutdown();
    return 0;
}
