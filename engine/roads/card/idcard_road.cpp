// Identity-card capture: needs no engine handle and works on the module-level card state only. A
// card side counts once the network has seen it above 0.9, on a card-shaped rectangle, on every frame
// for 2.5 seconds; it is then reported (rectangle, flag and a kept crop) on every further such frame.
#include <climits>
#include <cstring>
#include <new>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "core/frame_view.h"
#include "core/jpeg_codec.h"
#include "core/output_size.h"
#include "core/run_state.h"
#include "core/tool.h"
#include "roads/card/idcard_face_guard.h"
#include "roads/card/idcard_network.h"
#include "roads/card/idcard_rect.h"
#include "roads/card/idcard_road.h"
#include "zevoran_facedet_interface.h"

namespace {

const zev::LogIdentity& kSetFrameSig = zev::log_identity::kIdcardSetFrame;
const zev::LogIdentity& kDetectSig = zev::log_identity::kIdcardDetect;
const zev::LogIdentity& kGetImageSig = zev::log_identity::kIdcardGetImage;
const zev::LogIdentity& kReleaseSig = zev::log_identity::kIdcardReleaseImage;

constexpr double kDwellMs = 2500.0;
constexpr double kSideThreshold = 0.9;

enum class RegionCheck { Ok, Empty, Outside };

// The frame region in force: the stored one when all four values are above 0, else the whole frame.
// Values are truncated toward zero; a region that does not lie inside the frame is refused.
RegionCheck frame_region(int width, int height, cv::Rect& region) {
    const float* f = zev::card_run().region();
    if (!(f[0] > 0 && f[1] > 0 && f[2] > 0 && f[3] > 0)) {
        region = cv::Rect(0, 0, width, height);
        return RegionCheck::Ok;
    }
    for (int i = 0; i < 4; ++i) {
        // Also catches an infinite value, whose conversion to int would be undefined.
        if (!(f[i] <= static_cast<float>(INT_MAX / 2))) return RegionCheck::Outside;
    }
    const long long fx = static_cast<long long>(f[0]);
    const long long fy = static_cast<long long>(f[1]);
    const long long fw = static_cast<long long>(f[2]);
    const long long fh = static_cast<long long>(f[3]);
    if (fx + fw > width || fy + fh > height) return RegionCheck::Outside;
    if (fw == 0 || fh == 0) return RegionCheck::Empty;
    region = cv::Rect(static_cast<int>(fx), static_cast<int>(fy), static_cast<int>(fw), static_cast<int>(fh));
    return RegionCheck::Ok;
}

bool side_ready(float probability, double started, double now) {
    return static_cast<double>(probability) > kSideThreshold && started != 0 && now - started >= kDwellMs;
}

// The crop is an owned BGR copy of the card rectangle only.
void keep_card_crop(const zev::FrameView& frame, const cv::Rect& card) {
    ImageElem elem;  // geometry fields stay zero on this road; frame_size 0, 0; type 0
    if (card.width > 0 && card.height > 0) elem.image = frame.crop(card);
    zev::CardRun& run = zev::card_run();
    run.drop_crop();
    ZLOG_AS(kDetectSig, "last g_idcard_time: %f %f", run.front_since(), run.back_since());
    run.keep_crop(std::move(elem));
}

// Conversion phase. The frame is only viewed: the region is cut from the camera pixels and shrunk
// straight to the network's input, so the cost follows the network's input, not the frame's size.
// False (after its line) when the frame or the region cannot be read.
bool network_input(Image* frame, zev::FrameView& view, cv::Rect& region, cv::Mat& input) {
    const zev::FrameCheck check = zev::view_frame(frame, 0, false, false, view);
    if (check == zev::FrameCheck::Empty) {
        ZLOG_AS(kDetectSig, "Image Read Empty!");
        return false;
    }
    if (check != zev::FrameCheck::Ok) {
        ZLOG_AS(kDetectSig, "Image Read Exception!");
        return false;
    }
    const RegionCheck region_check = frame_region(view.cols(), view.rows(), region);
    if (region_check == RegionCheck::Outside) {
        ZLOG_AS(kDetectSig, "Image Read Exception!");
        return false;
    }
    if (region_check == RegionCheck::Empty) {
        ZLOG_AS(kDetectSig, "Image Read Empty!");
        return false;
    }
    try {
        input = view.region(region).resized(cv::Size(zev::kIdcardInputSize, zev::kIdcardInputSize));
    } catch (...) {
        ZLOG_AS(kDetectSig, "Image Read Exception!");
        return false;
    }
    return true;
}

// The network's answer and the rectangles drawn from it (zero when no side was ready).
void log_answer(const float* o, bool shaped, bool face_refused, const zev::CardRects& rects,
                const cv::Rect& region) {
    ZLOG_AS(kDetectSig, "#1 softmax out[0] out[1] out[2]:  %f  %f  %f ", o[0], o[1], o[2]);
    if (!shaped && (o[1] > kSideThreshold || o[2] > kSideThreshold)) {
        ZLOG_AS(kDetectSig, "#1 card shape refused: not ID-1 shaped or on the region's border");
    }
    if (face_refused) ZLOG_AS(kDetectSig, "#1 card refused: a face wider than a card's portrait fills the region");
    ZLOG_AS(kDetectSig, "#1 big_rect: x %d y %d w %d h %d", rects.big.x, rects.big.y, rects.big.width,
            rects.big.height);
    ZLOG_AS(kDetectSig, "#1 ext_rect: x %d y %d w %d h %d", rects.widened.x, rects.widened.y, rects.widened.width,
            rects.widened.height);
    ZLOG_AS(kDetectSig, "#1 iou_rect: x %d y %d w %d h %d", rects.card.x, rects.card.y, rects.card.width,
            rects.card.height);
    ZLOG_AS(kDetectSig, "#1 frame_rect: x %d y %d w %d h %d", region.x, region.y, region.width, region.height);
}

}  // namespace

int zev::card::set_frame(float x, float y, float width, float height) {
    // Zero is accepted (it switches the region off); negative, NaN and infinite values are refused.
    const bool valid = std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) &&
                       x >= 0 && y >= 0 && width >= 0 && height >= 0;
    if (!valid) {
        ZLOG_AS(kSetFrameSig, "#1...........(ZEVORAN_IDcard_SetFrame x y w h: %.2f, %.2f, %.2f, %.2f invalid)..........",
                x, y, width, height);
        return IDCARD_ERROR_NULL;
    }
    zev::card_run().set_region(x, y, width, height);
    ZLOG_AS(kSetFrameSig, "#1...........(ZEVORAN_IDcard_SetFrame x y w h: %.2f, %.2f, %.2f, %.2f )..........", x, y,
            width, height);
    return 0;
}

int zev::card::detect(Image* frame, IDcard* card) {
    ZLOG_AS(kDetectSig, "#1.............(ZEVORAN_IDcard_Detect beg)...............");
    if (frame == nullptr) {
        // Every call with a result record leaves it zeroed, this refusal included.
        if (card != nullptr) std::memset(card, 0, sizeof(IDcard));
        return IDCARD_ERROR_NULL;
    }
    ZLOG_AS(kDetectSig, "input image:  %d(H) %d(W) %d(C)", frame->height, frame->width, frame->channels);
    if (card == nullptr) {
        ZLOG_AS(kDetectSig, " Input idcard:   Null  ");
        return IDCARD_ERROR_NULL;
    }
    const double t0 = now_ms();
    std::memset(card, 0, sizeof(IDcard));

    zev::FrameView view;
    cv::Rect region;
    cv::Mat input;
    if (!network_input(frame, view, region, input)) return IDCARD_ERROR_NULL;
    ZLOG_AS(kDetectSig, "image_color: %d(H) %d(W) %d(C)", view.rows(), view.cols(), 3);
    ZLOG_AS(kDetectSig, "image_color_small: %d(H) %d(W) %d(C)", region.height, region.width, 3);
    ZLOG_AS(kDetectSig, "transform time: %f", now_ms() - t0);
    const double t1 = now_ms();

    float o[zev::kIdcardOutputs] = {};
    if (!zev::run_idcard_network(input, o)) {
        // No usable answer for this frame: it does not continue either side's run.
        zev::card_run().stop_timers();
        ZLOG_AS(kDetectSig, "identity card network failed");
        ZLOG_AS(kDetectSig, "#1 return IDCARD_ERROR_NULL");
        return IDCARD_ERROR_NULL;
    }

    // A frame whose card is not card-shaped holds neither side: for both the report and the hold
    // it counts as below the threshold.
    const bool shaped = zev::card_shaped(o, region.size());
    // So does a frame showing a face too wide to be a card's portrait. The face detector runs only on
    // frames that would otherwise count.
    const bool face_refused = shaped && (o[1] > kSideThreshold || o[2] > kSideThreshold) &&
                              zev::face_refuses_card(view, region, o);
    const float front = shaped && !face_refused ? o[1] : 0.0f;
    const float back = shaped && !face_refused ? o[2] : 0.0f;
    const double now = now_ms();
    const bool front_ready = side_ready(front, zev::card_run().front_since(), now);
    const bool back_ready = side_ready(back, zev::card_run().back_since(), now);

    zev::CardRects rects;
    if (front_ready || back_ready) {
        rects = zev::card_rects_from_points(o, region);
        card->card_rect[0] = static_cast<float>(rects.card.x);
        card->card_rect[1] = static_cast<float>(rects.card.y);
        card->card_rect[2] = static_cast<float>(rects.card.width);
        card->card_rect[3] = static_cast<float>(rects.card.height);
        card->card_flag = 4;
        try {
            keep_card_crop(view, rects.card);
        } catch (...) {
            // Out of memory while copying: keep no crop rather than an older card's.
            zev::card_run().drop_crop();
            ZLOG_AS(kDetectSig, "keep idcard crop Exception");
        }
    }

    log_answer(o, shaped, face_refused, rects, region);
    ZLOG_AS(kDetectSig, "detect time: %f", now_ms() - t1);
    ZLOG_AS(kDetectSig, "#1.............(ZEVORAN_IDcard_Detect end)...............");

    zev::card_run().track(front, back, kSideThreshold);

    if (front_ready) {
        ZLOG_AS(kDetectSig, "#1 return IDCARD_FRONT_SUCCESS");
        return IDCARD_FRONT_SUCCESS;
    }
    if (back_ready) {
        ZLOG_AS(kDetectSig, "#1 return IDCARD_BACK_SUCCESS");
        return IDCARD_BACK_SUCCESS;
    }
    ZLOG_AS(kDetectSig, "#1 return IDCARD_ERROR_NULL");
    return IDCARD_ERROR_NULL;
}

int zev::card::get_image(Image* image, int width) {
    ZLOG_AS(kGetImageSig, "#1...(ZEVORAN_IDcard_GetImage)...");
    if (image == nullptr || !zev::card_run().has_crop()) return IDCARD_ERROR_NULL;
    try {
        cv::Mat crop = zev::card_run().take_crop();
        ZLOG_AS(kGetImageSig, "get_processed_images size %d %d %d", crop.cols, crop.rows, crop.rows);
        if (crop.empty()) {
            // A card rectangle that missed the region leaves nothing to hand out.
            ZLOG_AS(kGetImageSig, "encode idcard Exception");
            return IDCARD_ERROR_NULL;
        }
        cv::Mat out = crop;
        const cv::Size size = zev::output_size(crop.size(), width);
        if (size != crop.size()) cv::resize(crop, out, size, 0, 0, cv::INTER_LINEAR);
        ZLOG_AS(kGetImageSig, "ZEVORAN_IDcard_GetImage is OK! ");
        std::vector<unsigned char> jpeg;
        if (!zev::encode_jpeg(out, jpeg) || jpeg.size() > static_cast<size_t>(INT_MAX)) return IDCARD_ERROR_NULL;
        unsigned char* buffer = zev::copy_to_engine_buffer(jpeg);
        if (buffer == nullptr) {
            ZLOG_AS(kGetImageSig, "encode idcard Exception");
            return IDCARD_ERROR_NULL;
        }
        image->data = buffer;
        image->size = static_cast<int>(jpeg.size());
        return 0;
    } catch (...) {
        ZLOG_AS(kGetImageSig, "encode idcard Exception");
        return IDCARD_ERROR_NULL;
    }
}

int zev::card::release_image(Image* image) {
    ZLOG_AS(kReleaseSig, "#1...(ZEVORAN_IDcard_ReleaseImage)...");
    if (image != nullptr) {
        delete[] image->data;
        image->data = nullptr;
    }
    zev::card_run().stop_timers();
    return 0;
}
