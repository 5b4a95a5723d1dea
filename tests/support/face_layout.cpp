#include "face_layout.h"

#include <algorithm>
#include <cmath>

namespace zev::layout {
namespace {

struct Pt {
    double x, y;
};

// Nose tip where the pose model reads yaw and pitch within 0.15 of zero for this face.
constexpr Pt kNoseTip = {202, 276};
// Pose change per pixel of nose-tip movement at this face's scale (yaw -103.832 / extent on x,
// pitch 67.239 / extent on y).
constexpr double kYawPerPixel = -103.832 / kPoseExtent;
constexpr double kPitchPerPixel = 67.239 / kPoseExtent;

// Eye ring of 8 points starting at the outer corner; the sixth after it is the top of the eye.
void eye_ring(Pt* out, Pt centre, double half_width, double half_height, bool left) {
    for (int j = 0; j < 8; ++j) {
        const double step = M_PI / 4 * j;
        const double angle = left ? M_PI + step : -step;
        out[j] = {centre.x + half_width * std::cos(angle), centre.y - half_height * std::sin(angle)};
    }
}

std::vector<Pt> frontal_points() {
    std::vector<Pt> p(kPoints);
    // Brows: 0..7 left (0 the outer end), 8..15 right (8 the outer end).
    for (int j = 0; j < 8; ++j) {
        p[j] = {85 + 10.0 * j, 170 - 8 * std::sin(M_PI * j / 7)};
        p[8 + j] = {315 - 10.0 * j, 170 - 8 * std::sin(M_PI * j / 7)};
    }
    // Eyes: 16 and 24 outer corners, 20 and 28 inner corners, on the line y = 200.
    eye_ring(&p[16], {130, 200}, 30, 10, true);
    eye_ring(&p[24], {270, 200}, 30, 10, false);
    // Nose: 32 tip, 33 bridge between the eyes, 34/35 and 41/42 its sides, 36..40 the nostrils.
    p[32] = kNoseTip;
    p[33] = {200, 200};
    p[34] = {178, 225};
    p[35] = {182, 250};
    p[36] = {185, 290};
    p[37] = {192, 295};
    p[38] = {200, 298};
    p[39] = {208, 295};
    p[40] = {215, 290};
    p[41] = {218, 250};
    p[42] = {222, 225};
    // Mouth: 43 and 49 the corners, upper lip between them, lower lip and inner points after.
    p[43] = {140, 400};
    for (int j = 1; j <= 5; ++j) p[43 + j] = {140 + 20.0 * j, 400 - 15 * std::sin(M_PI * j / 6)};
    p[49] = {260, 400};
    for (int j = 1; j <= 5; ++j) p[49 + j] = {260 - 20.0 * j, 400 + 22 * std::sin(M_PI * j / 6)};
    for (int j = 0; j < 6; ++j) p[55 + j] = {160 + 16.0 * j, 402 + 4 * std::sin(M_PI * j / 5)};
    // Face contour from the left temple over the chin to the right temple; its ends repeat.
    for (int j = 0; j < 19; ++j) {
        const double angle = M_PI * std::min(std::max(j - 2, 0), 14) / 14;
        p[61 + j] = {200 - 140 * std::cos(angle), 200 + 280 * std::sin(angle)};
    }
    // Eye centres.
    p[80] = {130, 200};
    p[81] = {270, 200};
    return p;
}

std::vector<short> to_shorts(const std::vector<Pt>& p) {
    std::vector<short> out;
    out.reserve(2 * p.size());
    for (const Pt& q : p) {
        out.push_back(static_cast<short>(std::lround(q.x)));
        out.push_back(static_cast<short>(std::lround(q.y)));
    }
    return out;
}

}  // namespace

std::vector<short> frontal_face() { return to_shorts(frontal_points()); }

std::vector<short> face_with_pose(float yaw, float pitch) {
    std::vector<Pt> p = frontal_points();
    p[32].x += yaw / kYawPerPixel;
    p[32].y += pitch / kPitchPerPixel;
    return to_shorts(p);
}

std::vector<short> scaled(const std::vector<short>& face, float factor) {
    std::vector<short> out(face.size());
    for (size_t i = 0; i < face.size(); ++i) out[i] = static_cast<short>(std::lround(face[i] * factor));
    return out;
}

}  // namespace zev::layout
