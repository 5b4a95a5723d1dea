// ZEVORAN_Silence_Edge: liveness verdict on one JPEG image and the face rectangle inside it.
#include "roads/single_image/silence_edge.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/engine_log.h"
#include "core/jpeg_codec.h"
#include "core/tool.h"
#include "zevoran_facedet_interface.h"

// This function's lines carry its C signature text, like the other interface functions, whatever
// compiler builds it.
#define EDGE_LOG(...) ZLOG_AS(zev::log_identity::kSilenceEdge, __VA_ARGS__)

namespace {

constexpr int kEdgeNoFace = FACE_ERROR_NO_FACE;
constexpr int kEdgeNotJpeg = FACE_ERROR_NOT_JPEG;
constexpr int kEdgeFailed = FACE_ERROR_DECODE;

// A face rectangle value truncated toward zero. `ok` is false for NaN, infinities and values no
// int holds; `value` is then clamped (NaN gives 0) so it can still be printed.
struct Truncated {
    int value;
    bool ok;
};

Truncated truncate(float v) {
    if (std::isnan(v)) return {0, false};
    const double t = std::trunc(static_cast<double>(v));
    if (t < std::numeric_limits<int>::min()) return {std::numeric_limits<int>::min(), false};
    if (t > std::numeric_limits<int>::max()) return {std::numeric_limits<int>::max(), false};
    return {static_cast<int>(t), true};
}

void log_wrong_rect(const Truncated r[4], int width, int height) {
    EDGE_LOG("ERROR: Wrong face-rect & image-size");
    EDGE_LOG("face_rect: %d(X) %d(Y) %d(W) %d(H), imgsize(w,h): %d, %d", r[0].value, r[1].value, r[2].value,
             r[3].value, width, height);
    EDGE_LOG("#1.............end-ZEVORAN_Silence_Edge..............");
    EDGE_LOG("#1 return FACE_ERROR_NO_FACE");
}

// The rectangle must lie inside the image, short of its last column and row. The sums are taken in
// 64 bits so huge values cannot wrap around into range.
bool rect_inside(const Truncated r[4], int width, int height) {
    for (int i = 0; i < 4; ++i) {
        if (!r[i].ok) return false;
    }
    const long long x = r[0].value, y = r[1].value, w = r[2].value, h = r[3].value;
    return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x + w < width && y + h < height;
}

// The anti-spoofing network's live score for one crop; false when it cannot be had.
bool live_score(zev::NetSlot& net, const cv::Mat& crop, float* score) {
    static const float kMean[3] = {0, 0, 0};
    static const float kNorm[3] = {1, 1, 1};
    try {
        // Raw 0-255 blue, green, red values: the network normalises inside itself.
        const cv::Mat blob =
            zev::make_input_blob(crop, zev::kSilentNetInputSide, zev::kSilentNetInputSide, false, kMean, kNorm);
        std::vector<cv::Mat> outputs;
        if (!net.run(blob, {"181"}, outputs)) return false;
        const cv::Mat& out = outputs.front();
        if (out.depth() != CV_32F || out.total() < 2) return false;
        *score = out.ptr<float>()[1];
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

int zev::check_single_image(NetSlot* network, Image* image) {
    EDGE_LOG("#1.............beg-ZEVORAN_Silence_Edge..............");
    if (network == nullptr) {
        EDGE_LOG("#1..............(ZEVORAN_Silence_Edge pHandle NULL)...............");
        return FACE_ERROR_NULL;
    }
    if (image == nullptr) {
        EDGE_LOG("#1 return FACE_ERROR_NULL");
        return FACE_ERROR_NULL;
    }
    EDGE_LOG("#1...........(ZEVORAN_Silence_Edge)............");

    cv::Mat picture;
    const std::size_t byte_count = image->size > 0 ? static_cast<std::size_t>(image->size) : 0;
    switch (zev::decode_jpeg(image->data, byte_count, picture)) {
        case zev::JpegDecode::Ok:
            break;
        case zev::JpegDecode::Refused:
            EDGE_LOG("#2 Decode Image Failed!");
            EDGE_LOG("#1.............end-ZEVORAN_Silence_Edge..............");
            EDGE_LOG("#1 return FACE_ERROR_NO_FACE");
            return kEdgeNotJpeg;
        case zev::JpegDecode::Raised:
            EDGE_LOG("#2 Image Read Exception!");
            EDGE_LOG("#1.............end-ZEVORAN_Silence_Edge..............");
            EDGE_LOG("#1 return FACE_ERROR_NULL");
            return kEdgeFailed;
    }

    const Truncated face[4] = {truncate(image->face_rect[0]), truncate(image->face_rect[1]),
                               truncate(image->face_rect[2]), truncate(image->face_rect[3])};
    if (!rect_inside(face, picture.cols, picture.rows)) {
        log_wrong_rect(face, picture.cols, picture.rows);
        return kEdgeNoFace;
    }
    const cv::Rect box = get_mv_box(picture.cols, picture.rows, image->face_rect, zev::kSilentBoxScale);
    if (box.width < 1 || box.height < 1) {
        log_wrong_rect(face, picture.cols, picture.rows);
        return kEdgeNoFace;
    }

    float score = 0;
    bool scored = false;
    try {
        scored = live_score(*network, crop_with_black(picture, box), &score);
    } catch (...) {
        scored = false;  // memory exhausted while cropping
    }
    if (!scored) {
        // Not a verdict: the network is missing or failed. Reported like a failed decoding.
        EDGE_LOG("#2 Anti-spoofing network failed!");
        EDGE_LOG("#1.............end-ZEVORAN_Silence_Edge..............");
        EDGE_LOG("#1 return FACE_ERROR_NULL");
        return kEdgeFailed;
    }
    EDGE_LOG("real score: %f", score);
    image->type = score > 0.5f ? 1 : 0;
    EDGE_LOG("#1 return FACE_SUCCESS");
    return FACE_SUCCESS;
}
