// Who an engine log line says wrote it: the engine module it belongs to (not its file) and the
// operation it serves. Lines written by the function they sit in name their module only and carry
// that function's signature; lines written on behalf of another operation name one identity below.
// The texts are the ones the engine's log readers have always matched, so they stay as they are even
// where the code that writes them has moved or changed shape.
#pragma once

namespace zev {

// The six modules the lines name.
namespace log_module {
inline constexpr char kInterface[] = "zevoran_facedet_interface.cpp";  // the flat interface, backend, roads
inline constexpr char kTracker[] = "facealign.cpp";                    // the face tracker
inline constexpr char kDetector[] = "ncnnssd.cpp";                     // the face detector
inline constexpr char kNetworks[] = "ncnn_feature_extractor.cpp";      // the networks' runner
inline constexpr char kShake[] = "FaceShakeDetector.cpp";              // the head-movement machines
inline constexpr char kActions[] = "LivDetProcess.cpp";                // the action detectors
}  // namespace log_module

struct LogIdentity {
    const char* module;
    const char* signature;
};

namespace log_identity {

// Backend operations whose work the roads and the sharpness rater do.
inline constexpr LogIdentity kSetAliveDetection{log_module::kInterface,
                                                "int CZevoranFaceDetBackend::set_alive_detection(int)"};
inline constexpr LogIdentity kIsMouthExist{
    log_module::kInterface,
    "int CZevoranFaceDetBackend::isMouthExist(std::vector<cv::Point_<float> >&, cv::Mat&, Info*)"};
inline constexpr LogIdentity kIsEyeExist{
    log_module::kInterface,
    "int CZevoranFaceDetBackend::isEyeExist(std::vector<cv::Point_<float> >&, cv::Mat&, Info*)"};
inline constexpr LogIdentity kFacedetProcess{log_module::kInterface,
                                             "int CZevoranFaceDetBackend::facedet_process(Image*, int, Info*, int)"};
inline constexpr LogIdentity kFacedetFaceProcess{
    log_module::kInterface,
    "int CZevoranFaceDetBackend::facedet_face_process(Image*, zev::FrameView&, cv::Rect&, int, Info*)"};
inline constexpr LogIdentity kFacedetAliveProcess{
    log_module::kInterface,
    "int CZevoranFaceDetBackend::facedet_alive_process(short int*, int, const zev::FrameView&, int*, int*, int*, "
    "Info*)"};
inline constexpr LogIdentity kIsWholeFace{
    log_module::kInterface,
    "bool CZevoranFaceDetBackend::isWholeFace(std::vector<cv::Point_<float> >&, cv::Mat&, Info*)"};
inline constexpr LogIdentity kCheckRoi{log_module::kInterface, "int CZevoranFaceDetBackend::check_roi(Image*)"};
inline constexpr LogIdentity kGetIou{log_module::kInterface, "float CZevoranFaceDetBackend::GetIOU(Image*, cv::Rect&)"};
inline constexpr LogIdentity kFacedetAliveCollect{
    log_module::kInterface,
    "int CZevoranFaceDetBackend::facedet_alive_collect(Image*, const zev::FrameView&, int, cv::Rect&, int, int, "
    "Info*)"};
inline constexpr LogIdentity kFacedetProcessedImg{
    log_module::kInterface,
    "int CZevoranFaceDetBackend::facedet_processed_img(Image*, const zev::FrameView&, int, cv::Rect&, int, int, "
    "Info*)"};
inline constexpr LogIdentity kGetCollectedImages{log_module::kInterface,
                                                 "int CZevoranFaceDetBackend::get_collected_images(int, int, Image*)"};
inline constexpr LogIdentity kGetProcessedImages{log_module::kInterface,
                                                 "int CZevoranFaceDetBackend::get_processed_images(int, int, Image*)"};
inline constexpr LogIdentity kFacedetSilentProcess{
    log_module::kInterface, "int CZevoranFaceDetBackend::facedet_silent_process(Image*, int, Info*, Quality*, int)"};
inline constexpr LogIdentity kGetSilentImage{log_module::kInterface,
                                             "int CZevoranFaceDetBackend::get_silent_image(Image*)"};
inline constexpr LogIdentity kFacedetProcessedLog{
    log_module::kInterface, "void CZevoranFaceDetBackend::facedet_processed_log(const std::string&, int)"};
inline constexpr LogIdentity kIsblur{log_module::kInterface, "int CZevoranFaceDetBackend::isblur(const cv::Mat&)"};
inline constexpr LogIdentity kIsblurRegister{log_module::kInterface,
                                             "int CZevoranFaceDetBackend::isblur_register(const cv::Mat&)"};
// The silent road's step that fills an accepted frame's results.
inline constexpr LogIdentity kAcceptSilentFrame{
    log_module::kInterface,
    "void CZevoranFaceDetBackend::accept_silent_frame(Image*, Info*, const zev::FrameView&, const cv::Rect&, "
    "std::vector<cv::Point_<float> >&)"};

// Flat interface functions whose work a road does; their lines carry the C signature text.
inline constexpr LogIdentity kSilenceEdge{log_module::kInterface,
                                          "int ZEVORAN_Silence_Edge(FACE_ENGINE_HANDLE, Image *)"};
inline constexpr LogIdentity kIdcardSetFrame{log_module::kInterface,
                                             "int ZEVORAN_IDcard_SetFrame(float, float, float, float)"};
inline constexpr LogIdentity kIdcardDetect{log_module::kInterface,
                                           "int ZEVORAN_IDcard_Detect(Image *, int, IDcard *, int)"};
inline constexpr LogIdentity kIdcardGetImage{log_module::kInterface, "int ZEVORAN_IDcard_GetImage(Image *, int)"};
inline constexpr LogIdentity kIdcardReleaseImage{log_module::kInterface, "int ZEVORAN_IDcard_ReleaseImage(Image *)"};

// The named head-shake machines' rating of one angle.
inline constexpr LogIdentity kLeftShakeCalcMode{log_module::kShake, "ShakeMode FaceLeftShakeState::CalcMode(float)"};
inline constexpr LogIdentity kRightShakeCalcMode{log_module::kShake, "ShakeMode FaceRightShakeState::CalcMode(float)"};

// The action detectors' step for one frame.
inline constexpr LogIdentity kLeftShakeProcessing{
    log_module::kActions, "virtual int CLivLeftShake::Processing(const short int*, int, cv::Mat&, int*)"};
inline constexpr LogIdentity kRightShakeProcessing{
    log_module::kActions, "virtual int CLivRightShake::Processing(const short int*, int, cv::Mat&, int*)"};
inline constexpr LogIdentity kNodProcessing{
    log_module::kActions, "virtual int CLivDetectNode::Processing(const short int*, int, cv::Mat&, int*)"};
inline constexpr LogIdentity kBlinkProcessing{
    log_module::kActions, "virtual int CLivDetectBlink::Processing(const short int*, int, cv::Mat&, int*)"};
inline constexpr LogIdentity kMouthProcessing{
    log_module::kActions, "virtual int CLivDetectMouth::Processing(const short int*, int, cv::Mat&, int*)"};

}  // namespace log_identity
}  // namespace zev
