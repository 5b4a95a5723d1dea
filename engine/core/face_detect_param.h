// Parameter record of the face tracker, set by the backend's initialisation and kept by the tracker.
#pragma once

#include <cstdint>

struct FaceDetectParam {
    std::int32_t mode = 0;       // the backend initialisation's first argument
    float scale_step = 0.0f;     // 1.3
    std::uint16_t flags = 0;     // 0
};
