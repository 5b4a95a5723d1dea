#include "SilentAuth/engine_calls.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zev::sdk {

namespace {

const EngineCalls kRealEngine = {
    ZEVORAN_Face_GetVersionNumber, ZEVORAN_Face_Initialize,     ZEVORAN_Face_SetAliveType,
    ZEVORAN_Face_SetFacePercent,   ZEVORAN_Face_SilentDetect,   ZEVORAN_Face_SilentGetImage,
    ZEVORAN_Face_SilentReleaseImage, ZEVORAN_Face_Release,
};

std::atomic<const EngineCalls*> g_calls{&kRealEngine};

// Installed tables stay alive for the process: a worker may still hold a pointer to one.
std::mutex& installed_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::unique_ptr<EngineCalls>>& installed() {
    static auto* tables = new std::vector<std::unique_ptr<EngineCalls>>;
    return *tables;
}

}  // namespace

// The acquire load pairs with the release stores below, so a reader sees every entry of a newly
// installed copy.
const EngineCalls& engine_calls() { return *g_calls.load(std::memory_order_acquire); }

const EngineCalls& real_engine_calls() { return kRealEngine; }

void set_engine_calls(const EngineCalls* calls) {
    if (calls == nullptr) {
        g_calls.store(&kRealEngine, std::memory_order_release);
        return;
    }
    std::lock_guard<std::mutex> lock(installed_mutex());
    installed().push_back(std::make_unique<EngineCalls>(*calls));
    // Earlier copies stay in the list, so a table reference taken before a swap stays valid.
    g_calls.store(installed().back().get(), std::memory_order_release);
}

}  // namespace zev::sdk
