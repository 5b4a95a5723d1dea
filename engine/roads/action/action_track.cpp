// The action road's tracking step.
#include "facedet_backend.h"

int CZevoranFaceDetBackend::track_face(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points,
                                       Info* info) {
    if (m_trackOverride) return m_trackOverride(image, face, points, info, m_minPercent, m_maxPercent);
    return m_aliveDetection.update(image, face, points, info, m_minPercent, m_maxPercent);
}
