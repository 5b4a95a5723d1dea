// Sharpness rating of a face picture with the image-quality network.
#include "networks/iqa_sharpness.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/engine_log.h"

namespace {

// Every refusal returns -1 after the same log line.
int fail(const zev::LogIdentity& signature) {
    ZLOG_AS(signature, "IQAExist score: -2");
    return -1;
}

// Rates the centre of the picture and returns a class from 0 to 4, or -1 when it cannot rate it.
int rate_sharpness(zev::NetSlot& net, const cv::Mat& image, const zev::LogIdentity& signature) {
    // Pictures other than 8-bit BGR cannot be rated; neither can small ones.
    if (image.empty() || image.type() != CV_8UC3 || image.rows < 182 || image.cols < 182) return fail(signature);

    // For a 182 x 182 picture the centre is 90, giving x0 = 10 and x1 = 170: a 160 x 160 crop, the
    // network's input size.
    const int cx = (image.cols - 1) / 2;
    const int cy = (image.rows - 1) / 2;
    const int x0 = cx - 80;
    const int y0 = cy - 80;
    const int x1 = std::min(cx + 80, image.cols - 1);
    const int y1 = std::min(cy + 80, image.rows - 1);
    const cv::Rect rect(x0, y0, x1 - x0, y1 - y0);
    ZLOG_AS(signature, "IQAExist rect %d", x0);
    ZLOG_AS(signature, "IQAExist rect %d", y0);
    ZLOG_AS(signature, "IQAExist rect %d", x1);
    ZLOG_AS(signature, "IQAExist rect %d", y1);
    // The crop must keep a one-pixel margin inside the picture and be at least 50 pixels each way.
    if (rect.x < 1 || rect.y < 1 || rect.x + rect.width >= image.cols || rect.y + rect.height >= image.rows ||
        rect.width < 50 || rect.height < 50) {
        return fail(signature);
    }

    static const float kMean[3] = {123.675f, 116.28f, 103.53f};
    static const float kNorm[3] = {0.017124753f, 0.017507002f, 0.017429194f};
    std::vector<cv::Mat> out;
    try {
        const cv::Mat crop = image(rect).clone();  // rows back to back
        ZLOG_AS(signature, "IQAExist detection");
        const cv::Mat blob = zev::make_input_blob(crop, 160, 160, true, kMean, kNorm);
        if (!net.run(blob, {"63"}, out)) return fail(signature);
    } catch (const std::exception&) {
        return fail(signature);
    }
    const cv::Mat& scores = out[0];
    // The shape is read only for the log line; the check below uses just the type and the element
    // count.
    int c = 1, h = scores.rows, w = scores.cols;
    if (scores.dims > 2) {
        c = scores.dims >= 4 ? scores.size[scores.dims - 3] : 1;
        h = scores.size[scores.dims - 2];
        w = scores.size[scores.dims - 1];
    }
    ZLOG_AS(signature, "IQAExist result: %d, %d, %d\n", c, h, w);
    // Exactly five float scores are needed, one per class.
    if (scores.type() != CV_32F || scores.total() != 5) return fail(signature);
    const cv::Mat flat = scores.isContinuous() ? scores : scores.clone();
    const float* out_i = flat.ptr<float>();

    float e[5];
    float sum = 0.f;
    // Softmax over the five scores; the probabilities serve only the class-0 test and the log.
    for (int i = 0; i < 5; ++i) {
        e[i] = std::exp(out_i[i]);
        sum += e[i];
    }
    // A non-finite score (or one whose exponential overflows) cannot be rated.
    if (!std::isfinite(sum) || !(sum > 0.f)) return fail(signature);
    float p[5];
    for (int i = 0; i < 5; ++i) p[i] = e[i] / sum;
    ZLOG_AS(signature, "IQAExist e score: %f %f %f\n", p[0], p[1], p[2]);

    float best = -1000.f;
    int k = -1;
    // The raw scores give the same winner as the probabilities, since softmax keeps their order.
    for (int i = 0; i < 5; ++i) {
        if (out_i[i] > best) {
            best = out_i[i];
            k = i;
        }
    }
    // Class 0 wins as soon as it has more than a tenth of the probability.
    const int result = static_cast<double>(p[0]) > 0.1 ? 0 : k;
    if (result < 0) return fail(signature);
    ZLOG_AS(signature, "IQAExist score: %d", result);
    return result;
}

}  // namespace

namespace zev {

int SharpnessRater::rate(const cv::Mat& image, const zev::LogIdentity& signature) {
    return rate_sharpness(m_iqaNet, image, signature);
}

}  // namespace zev
