// The landmark network: on one face crop, the probability that it holds a face and the 82 points of
// the landmark set (picked from the network's 97 raw points) in pixels of the crop.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "core/net_slot.h"

class CNCNNFeatureExtractor2 {
public:
    CNCNNFeatureExtractor2();
    ~CNCNNFeatureExtractor2();
    CNCNNFeatureExtractor2(const CNCNNFeatureExtractor2&) = delete;
    CNCNNFeatureExtractor2& operator=(const CNCNNFeatureExtractor2&) = delete;

    // Loads the embedded landmark network (again on every call). Returns 0.
    int Init();

    // Face probability of a 3-channel BGR crop, and its 164 point coordinates (x, y pairs, crop pixels)
    // in `points`. -1 with no points when the crop cannot be rated (not 8-bit with 3 channels, empty,
    // no network, or the network fails or gives non-finite values); the probability with no points when
    // the network does not give 97 points.
    float ExtractFeature(const cv::Mat& crop, std::vector<float>& points);

    // How strongly the last ExtractFeature call rated its crop a face: log(p_face / p_not_face).
    // Unlike the probability it still orders confident answers that have rounded to 1. -inf when
    // that call gave -1.
    float LastFaceLogOdds() const { return last_log_odds_; }

    // The same rating of a crop without its points; -inf when the crop cannot be rated.
    float FaceLogOdds(const cv::Mat& crop);

    // Appends the 82 landmark points (164 values) picked from the 97 raw points (194 values) in the
    // landmark order; appends nothing unless `raw` holds exactly 194 values.
    void transformPts(std::vector<float>& raw, std::vector<float>& points);

    // Raw point of each of the 82 landmarks.
    static const int kLandmarkFromRaw[82];

    // The network slot, for tests that install a scripted network.
    zev::NetSlot* network() { return net_.get(); }

private:
    // The network on a crop: the two-class probabilities (and the raw points when asked); false
    // when the crop cannot be rated.
    bool run(const cv::Mat& crop, bool with_points, std::vector<cv::Mat>& out);

    std::unique_ptr<zev::NetSlot> net_;  // null until Init
    float last_log_odds_;
};
