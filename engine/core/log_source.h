// The source name each engine log line carries: the engine module the writing file belongs to, not
// the file itself. Six modules name the lines: zevoran_facedet_interface (the flat interface, the
// backend and its roads), facealign (the face tracker), ncnnssd (the face detector),
// ncnn_feature_extractor (the networks' runner), FaceShakeDetector (the head-movement machines) and
// LivDetProcess (the action detectors). The table is keyed on the file name without folders and
// extension, so a file keeps its module wherever it sits and whatever a unity build merges it with.
#pragma once

namespace zev {

struct LogSourceEntry {
    const char* stem;    // file name without folders and extension
    const char* source;  // what its lines carry
};

namespace log_source_names {
inline constexpr const char kInterface[] = "zevoran_facedet_interface.cpp";
inline constexpr const char kTracker[] = "facealign.cpp";
inline constexpr const char kDetector[] = "ncnnssd.cpp";
inline constexpr const char kNetworks[] = "ncnn_feature_extractor.cpp";
inline constexpr const char kShake[] = "FaceShakeDetector.cpp";
inline constexpr const char kActions[] = "LivDetProcess.cpp";
}  // namespace log_source_names

// Every engine source file (the log-source test checks that none is missing).
inline constexpr LogSourceEntry kLogSources[] = {
    // The flat interface, the backend, its roads and the pieces they share.
    {"zevoran_facedet_interface", log_source_names::kInterface},
    {"facedet_backend", log_source_names::kInterface},
    {"backend_probe", log_source_names::kInterface},
    {"run_state_fields", log_source_names::kInterface},
    {"backend_signatures", log_source_names::kInterface},
    {"handle_settings", log_source_names::kInterface},
    {"face_detect_param", log_source_names::kInterface},
    {"action_road", log_source_names::kInterface},
    {"action_sequence", log_source_names::kInterface},
    {"action_track", log_source_names::kInterface},
    {"action_handle", log_source_names::kInterface},
    {"presence_checks", log_source_names::kInterface},
    {"kept_images", log_source_names::kInterface},
    {"kept_crop", log_source_names::kInterface},
    {"image_elem", log_source_names::kInterface},
    {"image_release", log_source_names::kInterface},
    {"silent_road", log_source_names::kInterface},
    {"iqa_sharpness", log_source_names::kInterface},
    {"silence_edge", log_source_names::kInterface},
    {"idcard_road", log_source_names::kInterface},
    {"idcard_network", log_source_names::kInterface},
    {"idcard_rect", log_source_names::kInterface},
    {"idcard_face_guard", log_source_names::kInterface},
    {"run_state", log_source_names::kInterface},
    {"status_log", log_source_names::kInterface},
    {"engine_log", log_source_names::kInterface},
    {"log_source", log_source_names::kInterface},
    {"engine_clock", log_source_names::kInterface},
    {"replay_clock", log_source_names::kInterface},
    {"engine_random", log_source_names::kInterface},
    {"frame_view", log_source_names::kInterface},
    {"frame_encode", log_source_names::kInterface},
    {"linear_resize", log_source_names::kInterface},
    {"jpeg_codec", log_source_names::kInterface},
    {"jpeg_scans", log_source_names::kInterface},
    {"output_size", log_source_names::kInterface},
    {"tool", log_source_names::kInterface},
    {"model_registry", log_source_names::kInterface},
    // The face tracker.
    {"facealign", log_source_names::kTracker},
    // The face detector.
    {"ncnnssd", log_source_names::kDetector},
    {"detection_output", log_source_names::kDetector},
    {"mv_box", log_source_names::kDetector},
    // The networks' runner.
    {"ncnn_feature_extractor", log_source_names::kNetworks},
    {"net_slot", log_source_names::kNetworks},
    {"net_output", log_source_names::kNetworks},
    // The head-movement machines.
    {"FaceShakeDetector", log_source_names::kShake},
    {"transition_count", log_source_names::kShake},
    // The action detectors.
    {"LivDetProcess", log_source_names::kActions},
    {"LivDetEyeMouth", log_source_names::kActions},
    {"PoseEstimation", log_source_names::kActions},
};

namespace log_source_detail {

constexpr const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') base = p + 1;
    }
    return base;
}

// True when `base` is `stem` followed by an extension.
constexpr bool has_stem(const char* base, const char* stem) {
    while (*stem != '\0' && *base == *stem) {
        ++base;
        ++stem;
    }
    return *stem == '\0' && *base == '.';
}

}  // namespace log_source_detail

// The source name for a line written from `path` (a __FILE__ text): its module's when the file is
// one of the engine's, else the file's own path (a test's or a tool's lines name their own file).
constexpr const char* log_source(const char* path) {
    const char* base = log_source_detail::base_name(path);
    for (const LogSourceEntry& entry : kLogSources) {
        if (log_source_detail::has_stem(base, entry.stem)) return entry.source;
    }
    return path;
}

}  // namespace zev
