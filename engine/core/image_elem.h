// A kept image of the engine and the one-element queues that hold them.
#pragma once

#include <opencv2/core.hpp>
#include <queue>

#include "zevoran_facedet_interface.h"

struct ImageElem {
    cv::Mat image;                               // 8-bit BGR
    int frame_size[2] = {0, 0};                  // full frame the crop came from (0, 0 when not a crop)
    char name[256] = {};
    float eye_center[2] = {0, 0};
    float mouth_top[2] = {0, 0};
    float face_rect[4] = {0, 0, 0, 0};
    float key_points[ZEVORAN_LANDMARK_COUNT][2] = {};
    float score = 0;
    int type = 0;

    // Ordered by type alone; the queues never hold two elements, so the order never decides.
    bool operator<(const ImageElem& other) const { return type < other.type; }
};

using ImageQueue = std::priority_queue<ImageElem>;

namespace zev {

inline void clear_queue(ImageQueue& q) {
    while (!q.empty()) q.pop();
}

// Keeps `elem` as the only element of `q`.
inline void keep_only(ImageQueue& q, ImageElem elem) {
    clear_queue(q);
    q.push(std::move(elem));
}

}  // namespace zev
