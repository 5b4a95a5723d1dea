// The engine's hooks for replay tools: its replay clock, its network observer and its log sink.
#include <opencv2/core.hpp>
#include <string>

#include "core/engine_log.h"
#include "core/net_slot.h"
#include "core/replay_clock.h"
#include "zev_testing.h"

namespace {

struct Observer {
    ZevTestingNetworkObserver call = nullptr;
    void* context = nullptr;
};

// Set before any inference runs (see the header), then only read.
Observer g_observer;

void forward_inference(const std::string& model, const cv::Mat& output) {
    if (output.depth() != CV_32F) {
        g_observer.call(model.c_str(), nullptr, 0, g_observer.context);
        return;
    }
    const cv::Mat values = output.isContinuous() ? output : output.clone();
    g_observer.call(model.c_str(), values.ptr<float>(), static_cast<int>(values.total() * values.channels()),
                    g_observer.context);
}

}  // namespace

extern "C" {

void zev_testing_set_replay_time_ms(double ms) { zev::set_replay_time_ms(ms); }

void zev_testing_end_replay_time(void) { zev::end_replay_time(); }

void zev_testing_set_network_observer(ZevTestingNetworkObserver observer, void* context) {
    g_observer = Observer{observer, context};
    zev::NetSlot::set_observer(observer != nullptr ? forward_inference : nullptr);
}

void zev_testing_set_engine_log_sink(ZevTestingLineSink sink, void* context) {
    if (sink == nullptr) {
        zev::set_log_sink(nullptr);
        return;
    }
    zev::set_log_sink([sink, context](const std::string& line) {
        const bool feed = !line.empty() && line.back() == '\n';
        sink(feed ? line.substr(0, line.size() - 1).c_str() : line.c_str(), context);
    });
}

}  // extern "C"
