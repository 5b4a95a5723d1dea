// The identity-card network: the frame region in, three class probabilities and eight edge points out.
#pragma once

#include <opencv2/core.hpp>

#include "core/net_slot.h"
#include "roads/card/idcard_rect.h"

namespace zev {

constexpr int kIdcardInputSize = 112;
extern const char* const kIdcardModelName;   // embedded model name
extern const char* const kIdcardOutputBlob;  // the output the road reads

// The road's network slot. It is loaded from the embedded model on first use and then kept:
// parsing the model costs more than running it, so reloading it on every frame would multiply the
// road's time per frame (see bench/idcard_bench.cpp). Tests install scripted networks here.
NetSlot& idcard_network();

// Runs the network on `region_bgr` (resized to 112 x 112, values / 255, blue-green-red order kept).
// False when the network is missing or fails, or when its output is short or not finite.
bool run_idcard_network(const cv::Mat& region_bgr, float out[kIdcardOutputs]) noexcept;

}  // namespace zev
