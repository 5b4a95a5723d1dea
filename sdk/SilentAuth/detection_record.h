// One detection of the engine wrapper, as typed values: what the worker's verdict reads. The
// result dictionary that apps read is built from it only when asked for.
#pragma once

#include <cstdint>

#include "zevoran_facedet_interface.h"

namespace zev::sdk {

struct DetectionRecord {
    bool engineRan = false;  // false without an engine handle: there is no result
    int32_t detectResult = 0;
    Info info{};
    Quality quality{};
    // Frame pixels to screen points (0 when the frame had no sides).
    double screenScaleX = 0.0;
    double screenScaleY = 0.0;
};

}  // namespace zev::sdk
