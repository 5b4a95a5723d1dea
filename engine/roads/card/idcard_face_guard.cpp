#include "roads/card/idcard_face_guard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "networks/ncnnssd.h"

namespace zev {
namespace {

constexpr int kSearchLongSide = 320;    // the region is shrunk to this longer side for the detector
constexpr int kDetectorInputSide = 260;  // the detector's input, as on the face roads
constexpr float kFaceScore = 0.6f;       // the face roads' own threshold for a detected face

// Loaded on first use and then kept, like the card network: loading costs more than a detection.
ncnnssd* face_detector() {
    static ncnnssd detector;
    static const bool loaded = detector.init();
    return loaded ? &detector : nullptr;
}

}  // namespace

bool face_too_wide_for_card(float face_width, float card_width, float card_height) {
    const float card_side = std::max(card_width, card_height);
    if (!(card_side > 0)) return false;
    return face_width > kCardFaceShareMax * card_side;
}

bool face_refuses_card(const FrameView& frame, const cv::Rect& region, const float o[kIdcardOutputs]) noexcept {
    try {
        // The face is looked for around the region as well: a guide held across a close face cuts
        // it, and the detector needs the whole face to find it.
        const cv::Rect around = cv::Rect(region.x - region.width / 2, region.y - region.height / 2, region.width * 2,
                                         region.height * 2) &
                                cv::Rect(0, 0, frame.cols(), frame.rows());
        if (around.empty()) return false;
        ncnnssd* detector = face_detector();
        if (detector == nullptr) return false;
        const double scale =
            std::min(1.0, static_cast<double>(kSearchLongSide) / std::max(around.width, around.height));
        const cv::Size small_size(std::max(1, static_cast<int>(std::lround(around.width * scale))),
                                  std::max(1, static_cast<int>(std::lround(around.height * scale))));
        cv::Mat small = frame.region(around).resized(small_size);
        if (!small.isContinuous()) small = small.clone();
        std::vector<ssdFaceRect> faces;
        if (!detector->detect(small.data, small.rows, small.cols, faces, kDetectorInputSide, kDetectorInputSide,
                              kFaceScore)) {
            return false;
        }
        const cv::Rect card = card_rects_from_points(o, region).big;
        const float to_frame = static_cast<float>(around.width) / static_cast<float>(small.cols);
        for (const ssdFaceRect& f : faces) {
            if (!(f.score > kFaceScore)) continue;
            // Only a face on the card counts: a face beside a card held in a guide is the holder's.
            const cv::Point2f centre(around.x + (f.x + f.width / 2.0f) * to_frame,
                                     around.y + (f.y + f.height / 2.0f) * to_frame);
            if (!cv::Rect2f(card).contains(centre)) continue;
            if (face_too_wide_for_card(static_cast<float>(f.width) * to_frame, static_cast<float>(card.width),
                                       static_cast<float>(card.height))) {
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace zev
