// Runs the engine's action road over a video, a folder of pictures or one picture, through the
// public interface: prints a CSV row per frame with the action asked for, the code, the wrong-action
// flag and what each of the road's small networks answered (so one can see why a frame was refused
// or counted),
// and writes the kept images (the collected picture at every completed sequence and both kept
// pictures at the end) as JPEG, each beside a copy with its face rectangle and landmarks drawn.
// Pictures are played as the frames of one video. The engine's timers (the action budget, the
// face-lost limit) run on the clip's own time, so a replay gives the same answers on any machine;
// --wall-clock uses real time instead.
// It links the testing build of the library, whose hooks give the replay clock and the networks' answers.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "csv_rows.h"
#include "engine_log_file.h"
#include "frame_source.h"
#include "output_paths.h"
#include "tool_main.h"
#include "tool_options.h"
#include "zev_testing.h"
#include "zevoran_facedet_interface.h"

namespace {

const char* code_name(int code) {
    switch (code) {
        case FACE_SUCCESS: return "FACE_SUCCESS";
        case FACE_PROCESS: return "FACE_PROCESS";
        case FACE_ONE_SUCCESS: return "FACE_ONE_SUCCESS";
        case FACE_NO_READY: return "FACE_NO_READY";
        case FACE_ERROR_NULL: return "FACE_ERROR_NULL";
        default: return "?";
    }
}

// What the action road's networks answered on the current frame (-1: did not run).
struct Answers {
    float eye_present[2] = {-1, -1};  // eye presence, P(visible), left and right
    float mouth_present = -1;         // mouth presence, P(visible)
    float have_eye[2] = {-1, -1};     // blink detector: P(an eye), left and right
    float open[2] = {-1, -1};         // blink detector: P(open), left and right
    float mouth_closed = -1;          // mouth detector: P(closed)
    int eyes_rated = 0;
    int presence_eyes = 0;
};

Answers g_answers;

float class0(const float* values, int count, bool scores) {
    if (count != 2) return -1;
    const float a = values[0];
    const float b = values[1];
    return scores ? 1.0f / (1.0f + std::exp(b - a)) : a;
}

// Called by the engine after each inference of an embedded model, on the engine's thread.
void observe(const char* name, const float* out, int count, void*) {
    Answers& a = g_answers;
    const std::string model = name;
    if (model == "eye_exist" && a.presence_eyes < 2) {
        a.eye_present[a.presence_eyes++] = class0(out, count, true);
    } else if (model == "mouth_exist") {
        a.mouth_present = class0(out, count, true);
    } else if (model == "ncnn_havEye_proto" && a.eyes_rated < 2) {
        a.have_eye[a.eyes_rated++] = class0(out, count, false);
    } else if (model == "ncnn_blink_proto" && a.eyes_rated > 0) {
        a.open[a.eyes_rated - 1] = class0(out, count, false);
    } else if (model == "mouth_pelto") {
        a.mouth_closed = class0(out, count, true);
    }
}

// A probability with two decimals, or an empty field where the network did not run.
void add_answer(zev::tools::CsvRow& row, float p) {
    if (p < 0) {
        row.text("");
    } else {
        row.number(static_cast<double>(p), 2);
    }
}

const char* action_name(int action) {
    static const char* const names[] = {"blink", "shake left", "shake right", "nod", "open mouth"};
    return action >= 0 && action <= 4 ? names[action] : "?";
}

struct Options {
    std::string input;
    std::string out_dir = "action-out";
    std::string engine_log;
    int alive_type = -1;  // -1: the engine's default (three actions)
    int lost_seconds = 0;
    int rotation = 0;
    int width = 0;  // width of the returned pictures, 0 for the kept size
    double fps = 15;  // rate of pictures, and of a video that does not tell
    bool liveness = false;
    bool wall_clock = false;
    long max_frames = -1;
};

void declare(CLI::App& app, Options& o) {
    app.description(
        "Runs the engine's action road over a video, a folder of pictures or one picture and prints a CSV row for "
        "each frame: the code, the action asked for, and the networks' class-0 probabilities: presence of mouth "
        "and eyes (visible), have-eye (an eye) and blink (open) for the left and right eye, mouth state (closed); "
        "empty where a network did not run on the frame. Pictures are played in name order as the frames of one "
        "video at --fps, so the engine tracks the face from one picture to the next.");
    app.add_option("INPUT", o.input, "a video file, a folder of pictures or one picture")->required();
    app.add_option("--type", o.alive_type,
                   "alive type (0, 3, 5, 9, 11, 13, 25, 26, 28, 32 blink, 33 shake, 34 nod, 35 mouth); default: "
                   "the engine's three actions")
        ->option_text("N");
    app.add_option("--out", o.out_dir,
                   "writes DIR/success-K-collected.jpg at each completed sequence and DIR/collected.jpg, "
                   "DIR/processed.jpg at the end, each with a *-marked.jpg copy showing the geometry (default action-out)")
        ->option_text("DIR");
    app.add_option("--rotation", o.rotation, "rotation of the frames in degrees")->option_text("DEG");
    app.add_option("--lost-time", o.lost_seconds, "face-lost limit in seconds")->option_text("S");
    app.add_option("--width", o.width, "width of the returned pictures (default 0: the kept size)")->option_text("W");
    app.add_flag("--liveness", o.liveness, "switch the liveness check on");
    app.add_option("--max", o.max_frames, "at most N frames (default: all)")->option_text("N");
    app.add_option("--engine-log", o.engine_log, "where the engine's diagnostics go (default: not made)")
        ->option_text("FILE");
    app.add_option("--fps", o.fps, "rate of pictures, and of a video that does not tell (default 15)")
        ->option_text("N")
        ->check(zev::tools::positive_number());
    app.add_flag("--wall-clock", o.wall_clock,
                 "time the engine by real time (default: by the clip, a video's time stamps or pictures at --fps)");
}

// Writes one returned record as `stem`.jpg and `stem`-marked.jpg (face rectangle, landmarks, eye
// centre and mouth top drawn), and says whether its geometry lies inside the picture.
void write_record(const Image& r, const std::string& stem) {
    const std::string path = stem + ".jpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f != nullptr && std::fwrite(r.data, 1, static_cast<size_t>(r.size), f) == static_cast<size_t>(r.size);
    if (f == nullptr || std::fclose(f) != 0 || !written) std::fprintf(stderr, "  cannot write %s\n", path.c_str());
    const cv::Mat jpeg(1, r.size, CV_8UC1, r.data);
    cv::Mat picture = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    if (picture.empty()) {
        std::fprintf(stderr, "  %s: does not decode\n", path.c_str());
        return;
    }
    const cv::Rect2f bounds(0, 0, static_cast<float>(picture.cols), static_cast<float>(picture.rows));
    int outside = 0;
    for (int i = 0; i < ZEVORAN_LANDMARK_COUNT; ++i) {
        const cv::Point2f p(r.key_points[i][0], r.key_points[i][1]);
        if (!bounds.contains(p)) ++outside;
        cv::circle(picture, p, 2, cv::Scalar(0, 255, 255), -1);
    }
    const cv::Rect2f face(r.face_rect[0], r.face_rect[1], r.face_rect[2], r.face_rect[3]);
    cv::rectangle(picture, face, cv::Scalar(0, 220, 0), 2);
    cv::circle(picture, cv::Point2f(r.eye_center[0], r.eye_center[1]), 4, cv::Scalar(255, 0, 0), -1);
    cv::circle(picture, cv::Point2f(r.mouth_top[0], r.mouth_top[1]), 4, cv::Scalar(0, 0, 255), -1);
    if (!cv::imwrite(stem + "-marked.jpg", picture)) std::fprintf(stderr, "  cannot write %s-marked.jpg\n", stem.c_str());
    std::fprintf(stderr, "  %s: %dx%d, %d bytes, type %d, face %.0f %.0f %.0f %.0f (%s), %d landmarks outside%s%s\n",
                path.c_str(), picture.cols, picture.rows, r.size, r.type, face.x, face.y, face.width, face.height,
                (face & bounds) == face ? "inside" : "NOT inside", outside, r.name[0] ? ", name " : "", r.name);
}

// Fetches the picture of one queue into DIR/`stem`; false when it held none.
bool fetch(FACE_ENGINE_HANDLE engine, bool collected, int width, const std::string& stem) {
    Image record{};
    const int n = collected ? ZEVORAN_Face_GetCollectedImages(engine, width, 1, &record)
                            : ZEVORAN_Face_GetProcessedImages(engine, width, 1, &record);
    if (n < 1) return false;
    write_record(record, stem);
    ZEVORAN_Face_ReleaseImage(engine, &record);
    return true;
}

const std::vector<std::string> kColumns = {
    "frame",     "name",          "time_ms",          "code",              "meaning",       "asked",
    "wrong",     "status",        "collected",        "processed",         "mouth_present", "left_eye_present",
    "right_eye_present", "left_have_eye", "right_have_eye", "left_open", "right_open", "mouth_closed"};

void write_row(long frame, const std::string& name, double time_ms, int code, const Info& info, const Answers& a) {
    char status[8];
    std::snprintf(status, sizeof status, "0x%02x", static_cast<unsigned>(info.face_status) & 0xffu);
    zev::tools::CsvRow row;
    row.number(static_cast<long long>(frame)).text(name).number(time_ms, 1).number(static_cast<long long>(code));
    row.text(code_name(code));
    row.text(action_name(info.alive_action)).number(static_cast<long long>(info.error_action)).text(status);
    row.number(static_cast<long long>(info.collected_image_count)).number(static_cast<long long>(info.processed_image_count));
    for (float p : {a.mouth_present, a.eye_present[0], a.eye_present[1], a.have_eye[0], a.have_eye[1], a.open[0],
                    a.open[1], a.mouth_closed}) {
        add_answer(row, p);
    }
    row.write();
}

struct Tally {
    std::map<int, long> counts;
    long frames = 0;
    int successes = 0;
    int wrong_actions = 0;
    int unreadable = 0;
};

// The frames through the action road, one CSV row each, with the collected picture of every
// completed sequence written to the output folder.
void run_frames(const Options& o, FACE_ENGINE_HANDLE engine, zev::tools::FrameSource& source, Tally& t) {
    cv::Mat picture;
    std::string name;
    std::vector<unsigned char> pixels;
    auto record = std::make_unique<Image>();
    zev_testing_set_network_observer(observe, nullptr);
    zev::tools::write_csv_header(kColumns);
    while ((o.max_frames < 0 || t.frames < o.max_frames) && source.next(picture, name)) {
        t.unreadable += zev::tools::report_unreadable(source);
        if (!o.wall_clock) zev_testing_set_replay_time_ms(source.time_ms());
        *record = zev::tools::frame_record(picture, pixels);
        Info info{};
        g_answers = Answers{};
        const int code = ZEVORAN_Face_AliveDetect(engine, record.get(), o.rotation, &info, 0);
        ++t.counts[code];
        t.wrong_actions += info.error_action;
        write_row(t.frames, name, source.time_ms(), code, info, g_answers);
        if (code == FACE_SUCCESS) {
            ++t.successes;
            const std::string stem = o.out_dir + "/success-" + std::to_string(t.successes) + "-collected";
            if (!fetch(engine, true, o.width, stem)) std::fprintf(stderr, "  (no collected picture)\n");
        }
        ++t.frames;
    }
    t.unreadable += zev::tools::report_unreadable(source);
}

int run(int argc, char** argv) {
    Options o;
    CLI::App app{"", "zevoran_action"};
    declare(app, o);
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    std::string error;
    auto source = zev::tools::FrameSource::open(o.input, error, o.fps);
    if (!source || !zev::tools::prepare_output_folder("--out", o.out_dir, error) ||
        !zev::tools::engine_log_to_file("--engine-log", o.engine_log, error)) {
        return zev::tools::path_error(app, error);
    }
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) {
        std::fprintf(stderr, "the engine could not be opened\n");
        return zev::tools::kRunFailedExit;
    }
    if (o.alive_type >= 0 && ZEVORAN_Face_SetAliveType(engine, static_cast<unsigned char>(o.alive_type)) != 0) {
        ZEVORAN_Face_Release(engine);
        return zev::tools::usage_error(app, "--type " + std::to_string(o.alive_type) + ": not a known alive type");
    }
    if (o.lost_seconds > 0) ZEVORAN_Face_SetLostTime(engine, static_cast<unsigned char>(o.lost_seconds));
    if (o.liveness) ZEVORAN_Face_SetLivenessStatus(engine, 1);

    Tally t;
    run_frames(o, engine, *source, t);
    zev_testing_end_replay_time();
    if (t.frames == 0 && t.unreadable > 0) {
        ZEVORAN_Face_Release(engine);
        return zev::tools::path_error(app, "no frame could be read from " + o.input + " (every picture was unreadable)");
    }
    std::fprintf(stderr, "%ld frames, %d completed sequences, %d wrong actions\n", t.frames, t.successes,
                 t.wrong_actions);
    for (const auto& [code, n] : t.counts) {
        std::fprintf(stderr, "  %-17s %6ld  (%.1f %%)\n", code_name(code), n, t.frames ? 100.0 * n / t.frames : 0.0);
    }
    if (!fetch(engine, true, o.width, o.out_dir + "/collected")) std::fprintf(stderr, "no collected picture left\n");
    if (!fetch(engine, false, o.width, o.out_dir + "/processed")) std::fprintf(stderr, "no processed picture\n");
    ZEVORAN_Face_Release(engine);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return zev::tools::run_guarded("zevoran_action", [&] { return run(argc, argv); });
}
