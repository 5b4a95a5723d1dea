// The face check of a received photo, made with the kit's own engine through its public
// interface: the photo goes through the silent road as a camera frame a few times, and the
// tracked frames give the verdict (one face, none, several, too dark or too bright). Optionally
// the single-image liveness check runs on the photo too.
#pragma once

#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::verify {

struct PhotoVerdict {
    int code = 9;            // the server's code: 0 one face, 2 several, 3 none, 4 undecodable,
                             // 500212/500213 light, 9 failure
    std::string detail;      // what the engine answered, for the server's log
    int single_image = -1;   // the single-image check: 1 live, 0 not live, -1 not run or failed
};

// The silent road's face box (x, y, width, height in the mirrored frame) as a rectangle of the
// photo itself, clipped so that it ends before the photo's last column and row, as the
// single-image check requires: a face touching an edge is still judged.
void photo_face_rect(const float mirrored[4], int width, int height, float out[4]);

class PhotoCheck {
public:
    static constexpr int kFrames = 3;

    // `encoded`: the photo's JPEG bytes (for the single-image check); `bgr`: the decoded photo.
    PhotoVerdict check(const std::vector<unsigned char>& encoded, const cv::Mat& bgr, bool single_image_check);

private:
    std::mutex engine_mutex_;  // the engine takes one caller at a time
};

}  // namespace zev::verify
