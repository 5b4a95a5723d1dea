// A stand-in for the engine's function interface, installed into the loaded library through its
// test hook. Every detection answers from a script; the stand-in keeps the engine's kept-frame
// rule (a frame answered 0 is kept and handed out once), records every call, and checks that no
// two engine calls overlap and none uses a released handle.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "zev_testing.h"

namespace zev::hosttest {

struct DetectCall {
    int tag = -1;  // first pixel byte of the frame (tests tag frames by their blue value)
    int width = 0;
    int height = 0;
    int size = 0;
};

struct EngineAnswer {
    int code = -11;
    Quality quality{};
};

class ScriptedEngine {
public:
    static ScriptedEngine& instance();
    // The engine functions as the library's hook takes them.
    static const ZevTestingEngine* table();

    // Opens, answers -11 (no face) to every frame, no kept frame, no gate.
    void reset();
    void setOpens(bool opens);
    void setAnswer(EngineAnswer answer);
    void setAnswerFunction(std::function<EngineAnswer(const DetectCall&)> answer);
    // The kept JPEG that a frame answered 0 makes available.
    void setKeptJpeg(std::vector<unsigned char> jpeg);

    // While closed, every detection waits at the gate (inside the engine call).
    void closeGate();
    void openGate();
    // True once a detection waits at the closed gate.
    bool waitUntilGateHeld(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

    std::vector<DetectCall> detections() const;
    bool waitForDetections(std::size_t n, std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) const;
    int opens() const { return opens_.load(); }
    int releases() const { return releases_.load(); }
    int keptFetches() const { return kept_fetches_.load(); }
    int openHandles() const;
    int maxOverlap() const { return max_overlap_.load(); }
    int badHandleCalls() const { return bad_handle_calls_.load(); }

    // The function interface (called by the library).
    const char* version();
    FACE_ENGINE_HANDLE initialize();
    int setAliveType(FACE_ENGINE_HANDLE handle);
    int setFacePercent(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent);
    int silentDetect(FACE_ENGINE_HANDLE handle, Image* frame, Info* info, Quality* quality);
    int silentGetImage(FACE_ENGINE_HANDLE handle, Image* image);
    int silentReleaseImage(FACE_ENGINE_HANDLE handle, Image* image);
    int release(FACE_ENGINE_HANDLE handle);

    float lastMinPercent() const;
    float lastMaxPercent() const;

private:
    struct CallScope {
        explicit CallScope(ScriptedEngine& engine);
        ~CallScope();
        ScriptedEngine& engine;
    };
    bool validHandle(FACE_ENGINE_HANDLE handle);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool opens_allowed_ = true;
    std::function<EngineAnswer(const DetectCall&)> answer_;
    std::vector<unsigned char> kept_jpeg_;
    bool has_kept_ = false;
    bool gate_closed_ = false;
    bool gate_held_ = false;
    std::vector<DetectCall> detections_;
    std::set<FACE_ENGINE_HANDLE> handles_;
    float min_percent_ = 0.0f;
    float max_percent_ = 0.0f;
    int next_handle_ = 1;

    std::atomic<int> opens_{0};
    std::atomic<int> releases_{0};
    std::atomic<int> kept_fetches_{0};
    std::atomic<int> inside_{0};
    std::atomic<int> max_overlap_{0};
    std::atomic<int> bad_handle_calls_{0};
};

// A Quality record for a face box in a frame, with good brightness and sharpness unless changed.
Quality quality_of(int x, int y, int w, int h, float brightness = 150.0f, int blur = 2);

}  // namespace zev::hosttest
