// The signatures the backend's log lines carry. The roads do the backend's work and write its lines
// on its behalf, so each line still names the backend operation it serves; each of those operations
// checks at compile time that its text here is its own (ZEV_CHECK_SIGNATURE, with GCC).
#pragma once

namespace zev {
namespace backend_signature {

inline constexpr char kSetAliveDetection[] = "int CZevoranFaceDetBackend::set_alive_detection(int)";
inline constexpr char kIsMouthExist[] =
    "int CZevoranFaceDetBackend::isMouthExist(std::vector<cv::Point_<float> >&, cv::Mat&, Info*)";
inline constexpr char kIsEyeExist[] =
    "int CZevoranFaceDetBackend::isEyeExist(std::vector<cv::Point_<float> >&, cv::Mat&, Info*)";
inline constexpr char kFacedetProcess[] = "int CZevoranFaceDetBackend::facedet_process(Image*, int, Info*, int)";
inline constexpr char kFacedetFaceProcess[] =
    "int CZevoranFaceDetBackend::facedet_face_process(Image*, zev::FrameView&, cv::Rect&, int, Info*)";
inline constexpr char kFacedetAliveProcess[] =
    "int CZevoranFaceDetBackend::facedet_alive_process(short int*, int, const zev::FrameView&, int*, int*, int*, "
    "Info*)";
inline constexpr char kIsWholeFace[] =
    "bool CZevoranFaceDetBackend::isWholeFace(std::vector<cv::Point_<float> >&, cv::Mat&, Info*)";
inline constexpr char kCheckRoi[] = "int CZevoranFaceDetBackend::check_roi(Image*)";
inline constexpr char kGetIou[] = "float CZevoranFaceDetBackend::GetIOU(Image*, cv::Rect&)";
inline constexpr char kFacedetAliveCollect[] =
    "int CZevoranFaceDetBackend::facedet_alive_collect(Image*, const zev::FrameView&, int, cv::Rect&, int, int, "
    "Info*)";
inline constexpr char kFacedetProcessedImg[] =
    "int CZevoranFaceDetBackend::facedet_processed_img(Image*, const zev::FrameView&, int, cv::Rect&, int, int, "
    "Info*)";
inline constexpr char kGetCollectedImages[] = "int CZevoranFaceDetBackend::get_collected_images(int, int, Image*)";
inline constexpr char kGetProcessedImages[] = "int CZevoranFaceDetBackend::get_processed_images(int, int, Image*)";
inline constexpr char kFacedetSilentProcess[] =
    "int CZevoranFaceDetBackend::facedet_silent_process(Image*, int, Info*, Quality*, int)";
inline constexpr char kGetSilentImage[] = "int CZevoranFaceDetBackend::get_silent_image(Image*)";
inline constexpr char kFacedetProcessedLog[] =
    "void CZevoranFaceDetBackend::facedet_processed_log(const std::string&, int)";
inline constexpr char kIsblur[] = "int CZevoranFaceDetBackend::isblur(const cv::Mat&)";
inline constexpr char kIsblurRegister[] = "int CZevoranFaceDetBackend::isblur_register(const cv::Mat&)";
// The silent road's step that fills an accepted frame's results was once a backend operation of its
// own; its line keeps that operation's name.
inline constexpr char kAcceptSilentFrame[] =
    "void CZevoranFaceDetBackend::accept_silent_frame(Image*, Info*, const zev::FrameView&, const cv::Rect&, "
    "std::vector<cv::Point_<float> >&)";

}  // namespace backend_signature

constexpr bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace zev

// Inside a backend operation: its signature must be `text` (other compilers write signatures their
// own way; the lines then keep GCC's form).
#if defined(__GNUC__) && !defined(__clang__)
#define ZEV_CHECK_SIGNATURE(text) \
    static_assert(zev::same_text(__PRETTY_FUNCTION__, text), "the line signature differs from the operation's")
#else
#define ZEV_CHECK_SIGNATURE(text) static_assert(true, "")
#endif
