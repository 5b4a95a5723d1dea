// The action road's tracking step.
#include "roads/action/action_road.h"

namespace zev {

int ActionRoad::track_face(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points, Info* info) {
    const float low = m_settings.min_percent();
    const float high = m_settings.max_percent();
    // The hooks take over only when they report tracks_faces. Both paths get the face-size bounds,
    // which are read from the settings on every call.
    if (m_hooks != nullptr && m_hooks->tracks_faces()) return m_hooks->track_face(image, face, points, info, low, high);
    return m_tracker.update(image, face, points, info, low, high);
}

}  // namespace zev
