#include "scripted_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace zev::hosttest {

namespace {

const char* fn_version() { return ScriptedEngine::instance().version(); }
FACE_ENGINE_HANDLE fn_initialize(unsigned int, const char*) { return ScriptedEngine::instance().initialize(); }
int fn_set_alive_type(FACE_ENGINE_HANDLE h, unsigned char) { return ScriptedEngine::instance().setAliveType(h); }
int fn_set_face_percent(FACE_ENGINE_HANDLE h, float lo, float hi) {
    return ScriptedEngine::instance().setFacePercent(h, lo, hi);
}
int fn_silent_detect(FACE_ENGINE_HANDLE h, Image* frame, int, Info* info, Quality* quality, int) {
    return ScriptedEngine::instance().silentDetect(h, frame, info, quality);
}
int fn_silent_get_image(FACE_ENGINE_HANDLE h, int, int, Image* image) {
    return ScriptedEngine::instance().silentGetImage(h, image);
}
int fn_silent_release_image(FACE_ENGINE_HANDLE h, Image* image) {
    return ScriptedEngine::instance().silentReleaseImage(h, image);
}
int fn_release(FACE_ENGINE_HANDLE h) { return ScriptedEngine::instance().release(h); }

// Aggregate initialisation is positional, so these entries must follow the field order of
// ZevTestingEngine.
const ZevTestingEngine kTable = {fn_version,         fn_initialize,       fn_set_alive_type,       fn_set_face_percent,
                                 fn_silent_detect,   fn_silent_get_image, fn_silent_release_image, fn_release};

// Handles are addresses inside this array: distinct, never dereferenced.
char g_handle_space[1 << 16];

}  // namespace

// Builds a Quality with the given box; bright_score falls as brightness moves away from 155:
// brightness 150 gives 1 / (5 + 1) ≈ 0.167, and 155 gives 1.
Quality quality_of(int x, int y, int w, int h, float brightness, int blur) {
    Quality q{};
    q.face_x = x;
    q.face_y = y;
    q.face_w = w;
    q.face_h = h;
    q.brightness = brightness;
    q.bright_score = 1.0f / (std::abs(brightness - 155.0f) + 1.0f);
    q.blur = blur;
    return q;
}

// Allocated once and never deleted, so the object is never destroyed at process exit.
ScriptedEngine& ScriptedEngine::instance() {
    static auto* engine = new ScriptedEngine();
    return *engine;
}

const ZevTestingEngine* ScriptedEngine::table() { return &kTable; }

// Counts this call as inside and raises max_overlap_ to the new count if it is larger. On failure
// compare_exchange_weak reloads seen, so the loop ends once the stored peak is at least now. With
// one call already inside, now is 2 and a peak of 1 becomes 2.
ScriptedEngine::CallScope::CallScope(ScriptedEngine& e) : engine(e) {
    const int now = engine.inside_.fetch_add(1) + 1;
    int seen = engine.max_overlap_.load();
    while (now > seen && !engine.max_overlap_.compare_exchange_weak(seen, now)) {
    }
}

// Leaving the call lowers the count; the recorded peak stays.
ScriptedEngine::CallScope::~CallScope() { engine.inside_.fetch_sub(1); }

// inside_ and next_handle_ are left alone, so calls still in flight keep a correct count. Handles
// given out before a reset are not handed out again until the counter wraps past the array size.
void ScriptedEngine::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    opens_allowed_ = true;
    answer_ = nullptr;
    kept_jpeg_ = {0xFF, 0xD8, 0xFF, 0xE0, 'k', 'e', 'p', 't', 0xFF, 0xD9};
    has_kept_ = false;
    gate_closed_ = false;
    gate_held_ = false;
    detections_.clear();
    handles_.clear();
    opens_ = 0;
    releases_ = 0;
    kept_fetches_ = 0;
    max_overlap_ = 0;
    bad_handle_calls_ = 0;
    min_percent_ = max_percent_ = 0.0f;
}

void ScriptedEngine::setOpens(bool opens) {
    std::lock_guard<std::mutex> lock(mutex_);
    opens_allowed_ = opens;
}

// A fixed answer is wrapped as a function that ignores the call, so silentDetect has one path for
// both kinds of script.
void ScriptedEngine::setAnswer(EngineAnswer answer) {
    setAnswerFunction([answer](const DetectCall&) { return answer; });
}

void ScriptedEngine::setAnswerFunction(std::function<EngineAnswer(const DetectCall&)> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
}

void ScriptedEngine::setKeptJpeg(std::vector<unsigned char> jpeg) {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_jpeg_ = std::move(jpeg);
}

void ScriptedEngine::closeGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_closed_ = true;
}

// The flag is cleared under the lock, then every waiter is woken, including detections held in
// silentDetect.
void ScriptedEngine::openGate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gate_closed_ = false;
    }
    changed_.notify_all();
}

// Returns false if no detection reaches the closed gate within wait.
bool ScriptedEngine::waitUntilGateHeld(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [this] { return gate_held_; });
}

std::vector<DetectCall> ScriptedEngine::detections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detections_;
}

// Woken by the notify in silentDetect after each recorded call; returns false on time-out.
bool ScriptedEngine::waitForDetections(std::size_t n, std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return detections_.size() >= n; });
}

int ScriptedEngine::openHandles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(handles_.size());
}

float ScriptedEngine::lastMinPercent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return min_percent_;
}

float ScriptedEngine::lastMaxPercent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_percent_;
}

// A null handle is refused without counting. A non-null handle not in the open set, such as one
// already released, is counted in bad_handle_calls_.
bool ScriptedEngine::validHandle(FACE_ENGINE_HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == nullptr) return false;
    if (handles_.count(handle) == 0) {
        bad_handle_calls_.fetch_add(1);
        return false;
    }
    return true;
}

const char* ScriptedEngine::version() {
    CallScope scope(*this);
    return "3.3.0";
}

// Returns null while opens are disabled. Otherwise the next address in g_handle_space, taken
// modulo the array size, becomes the new handle.
FACE_ENGINE_HANDLE ScriptedEngine::initialize() {
    CallScope scope(*this);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opens_allowed_) return nullptr;
    FACE_ENGINE_HANDLE handle = &g_handle_space[next_handle_++ % sizeof g_handle_space];
    handles_.insert(handle);
    has_kept_ = false;  // a new handle starts without a kept frame
    opens_.fetch_add(1);
    return handle;
}

int ScriptedEngine::setAliveType(FACE_ENGINE_HANDLE handle) {
    CallScope scope(*this);
    return validHandle(handle) ? 0 : -4;
}

// Keeps the last range passed with a valid handle so tests can read it back.
int ScriptedEngine::setFacePercent(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent) {
    CallScope scope(*this);
    if (!validHandle(handle)) return -4;
    std::lock_guard<std::mutex> lock(mutex_);
    min_percent_ = min_percent;
    max_percent_ = max_percent;
    return 0;
}

int ScriptedEngine::silentDetect(FACE_ENGINE_HANDLE handle, Image* frame, Info* info, Quality* quality) {
    CallScope scope(*this);
    // A bad handle or any null pointer returns -4 before the call is recorded.
    if (!validHandle(handle) || frame == nullptr || info == nullptr || quality == nullptr) return -4;
    DetectCall call;
    // The tag is the first data byte, or -1 for an empty frame.
    call.tag = frame->data != nullptr && frame->size > 0 ? frame->data[0] : -1;
    call.width = frame->width;
    call.height = frame->height;
    call.size = frame->size;
    std::function<EngineAnswer(const DetectCall&)> answer;
    {
        // The call is recorded and the script copied under the lock, so a test may replace the
        // script while detections run.
        std::unique_lock<std::mutex> lock(mutex_);
        detections_.push_back(call);
        answer = answer_;
        // gate_held_ is set and announced before waiting, so waitUntilGateHeld sees it. The
        // CallScope stays open during the wait, so any other engine call made meanwhile raises the
        // overlap peak.
        if (gate_closed_) {
            gate_held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !gate_closed_; });
            gate_held_ = false;
        }
    }
    // Wakes waitForDetections for the call just recorded.
    changed_.notify_all();
    // The script runs outside the lock, so it may call the engine's locking methods itself; with
    // no script, the default EngineAnswer applies.
    const EngineAnswer result = answer ? answer(call) : EngineAnswer{};
    std::memset(info, 0, sizeof *info);
    // Code -4 leaves quality untouched and info zeroed; any other code copies the scripted
    // quality.
    if (result.code == -4) return -4;
    *quality = result.quality;
    // Only code 0 fills the face box and makes a kept frame available.
    if (result.code == 0) {
        info->face_rect[0] = static_cast<float>(result.quality.face_x);
        info->face_rect[1] = static_cast<float>(result.quality.face_y);
        info->face_rect[2] = static_cast<float>(result.quality.face_w);
        info->face_rect[3] = static_cast<float>(result.quality.face_h);
        std::lock_guard<std::mutex> lock(mutex_);
        has_kept_ = true;
    }
    return result.code;
}

int ScriptedEngine::silentGetImage(FACE_ENGINE_HANDLE handle, Image* image) {
    CallScope scope(*this);
    if (!validHandle(handle) || image == nullptr) return -4;
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands out the kept frame once: has_kept_ is cleared, so a second fetch returns -4 until
    // another detection answers 0.
    if (!has_kept_) return -4;
    has_kept_ = false;
    kept_fetches_.fetch_add(1);
    // Allocated with new[] to match the delete[] in silentReleaseImage; height is left as the
    // caller set it.
    image->data = new unsigned char[kept_jpeg_.size()];
    std::copy(kept_jpeg_.begin(), kept_jpeg_.end(), image->data);
    image->size = static_cast<int>(kept_jpeg_.size());
    image->width = 400;
    return 0;
}

int ScriptedEngine::silentReleaseImage(FACE_ENGINE_HANDLE handle, Image* image) {
    CallScope scope(*this);
    // Unlike the other calls, a bad handle returns -2 here; a null image is accepted and does
    // nothing.
    if (!validHandle(handle)) return -2;
    if (image != nullptr) {
        delete[] image->data;
        image->data = nullptr;
        image->size = 0;
    }
    return 0;
}

int ScriptedEngine::release(FACE_ENGINE_HANDLE handle) {
    CallScope scope(*this);
    if (!validHandle(handle)) return -4;
    std::lock_guard<std::mutex> lock(mutex_);
    // Once erased, the handle counts as bad in any later call, and any kept frame is dropped.
    handles_.erase(handle);
    has_kept_ = false;
    releases_.fetch_add(1);
    return 0;
}

}  // namespace zev::hosttest
