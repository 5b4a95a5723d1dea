// Runs the engine's silent road over a video, a folder of pictures or one picture, through the
// public interface only: prints one CSV row per frame (code and measures), writes the kept frame as
// JPEG and, on request, annotated frames showing what the engine saw. Pictures are played as the
// frames of one video, so the engine tracks the face from one to the next; --each judges every
// picture alone, with an engine handle of its own.

#include <cstdio>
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
#include "zevoran_facedet_interface.h"

namespace {

// Words for the CSV "meaning" column and for the summary. Any code not listed shows as "?".
const char* code_text(int code) {
    switch (code) {
        case FACE_SUCCESS: return "accepted";
        case FACE_ERROR_NULL: return "bad frame";
        case FACE_ERROR_NO_FACE: return "no face";
        case FACE_ERROR_LIGHT: return "too dark or too bright";
        case FACE_ERROR_MULTI_FACE: return "several faces";
        case FACE_ERROR_NO_LANDMARKS: return "no landmarks";
        default: return "?";
    }
}

struct Options {
    std::string input;
    std::string out_dir = "silent-out";
    std::string engine_log;
    bool annotate = false;
    bool each = false;
    // -1 means no limit.
    long max_frames = -1;
};

void declare(CLI::App& app, Options& o) {
    app.description("Runs the engine's silent road over a video, a folder of pictures or one picture and prints a CSV "
                    "row for each frame: its code and measures. Pictures are played in name order as the frames of "
                    "one video at 15 a second, so the engine tracks the face from one picture to the next and the "
                    "answers depend on their order; --each judges every picture alone.");
    app.add_option("INPUT", o.input, "a video file, a folder of pictures or one picture")->required();
    app.add_option("--out", o.out_dir,
                   "writes DIR/kept.jpg, the last accepted frame, 400 px wide (with --each DIR/kept-NNNNN.jpg for "
                   "every accepted picture; default silent-out)")
        ->option_text("DIR");
    app.add_flag("--each", o.each, "judges each picture (or video frame) alone, with a fresh engine handle");
    app.add_flag("--annotate", o.annotate, "also writes DIR/annotated/NNNNN.jpg, what the engine saw");
    app.add_option("--max", o.max_frames, "at most N frames (default: all)")->option_text("N");
    app.add_option("--engine-log", o.engine_log, "where the engine's diagnostics go (default: not made)")
        ->option_text("FILE");
}

// Null when the engine cannot be made. Every handle gets the same settings, so the fresh handles
// of --each judge like the shared one.
FACE_ENGINE_HANDLE open_engine() {
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) return nullptr;
    ZEVORAN_Face_SetAliveType(engine, 0);
    ZEVORAN_Face_SetFacePercent(engine, 0.45f, 0.9f);
    return engine;
}

void annotate(const cv::Mat& frame, const Image& record, const Quality& q, int code, const std::string& name,
              const std::string& path) {
    cv::Mat view;
    cv::flip(frame, view, 1);  // the engine's geometry refers to the mirrored frame
    // BGR colours: green for an accepted frame (code 0), red for any other code.
    const cv::Scalar colour = code == 0 ? cv::Scalar(0, 220, 0) : cv::Scalar(0, 0, 230);
    // A face width of 0 means there is no face box to draw.
    if (q.face_w > 0) cv::rectangle(view, cv::Rect(q.face_x, q.face_y, q.face_w, q.face_h), colour, 2);
    if (code == 0) {
        // Landmarks are drawn only for accepted frames.
        for (int i = 0; i < ZEVORAN_LANDMARK_COUNT; ++i) {
            cv::circle(view, cv::Point2f(record.key_points[i][0], record.key_points[i][1]), 2, cv::Scalar(0, 255, 255),
                       -1);
        }
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s  code %d (%s)  bright %.0f blur %d", name.c_str(), code, code_text(code),
                  q.brightness, q.blur);
    // A thick black pass under a thin white one keeps the text readable on any background.
    cv::putText(view, text, cv::Point(8, 22), cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(0, 0, 0), 3);
    cv::putText(view, text, cv::Point(8, 22), cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(255, 255, 255), 1);
    if (!cv::imwrite(path, view)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void write_row(long frame, const std::string& name, double time_ms, int code, const Quality& q, const Info& info) {
    char status[8];
    // Only the low byte is shown, as two hex digits. "0xff" plus its terminator fits the 8 bytes.
    std::snprintf(status, sizeof status, "0x%02x", static_cast<unsigned>(info.face_status) & 0xffu);
    // The column order must match the header written in run().
    zev::tools::CsvRow()
        .number(static_cast<long long>(frame))
        .text(name)
        .number(time_ms, 1)
        .number(static_cast<long long>(code))
        .text(code_text(code))
        .number(static_cast<long long>(q.face_x))
        .number(static_cast<long long>(q.face_y))
        .number(static_cast<long long>(q.face_w))
        .number(static_cast<long long>(q.face_h))
        .number(q.brightness, 1)
        .number(q.bright_score, 3)
        .number(static_cast<long long>(q.blur))
        .number(q.face_percent, 3)
        .text(status)
        .write();
}

// Writes the engine's kept frame to `path`; false when it has none.
bool write_kept(FACE_ENGINE_HANDLE engine, const std::string& path) {
    Image kept{};
    // A non-zero return means the engine holds no kept frame. The result only says whether a frame
    // was kept: a failed file write is reported below but still returns true.
    if (ZEVORAN_Face_SilentGetImage(engine, 320, 1, &kept) != 0) return false;
    bool written = false;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        // Counts as written only when every byte went out and the file also closed without error.
        written = std::fwrite(kept.data, 1, static_cast<size_t>(kept.size), f) == static_cast<size_t>(kept.size);
        written = std::fclose(f) == 0 && written;
    }
    if (written) {
        std::fprintf(stderr, "kept frame: %s (%d bytes, face %.0f %.0f %.0f %.0f)\n", path.c_str(), kept.size,
                     kept.face_rect[0], kept.face_rect[1], kept.face_rect[2], kept.face_rect[3]);
    } else {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    // The kept image is released whether or not it reached the file.
    ZEVORAN_Face_SilentReleaseImage(engine, &kept);
    return true;
}

// The frames through the engine, one CSV row each; the number of frames, or -1 when an engine
// could not be opened.
long run_frames(const Options& o, zev::tools::FrameSource& source, std::map<int, long>& counts, int& unreadable) {
    // When this first engine cannot be opened, the loop never runs and -1 is returned.
    FACE_ENGINE_HANDLE engine = open_engine();
    long frames = 0;
    cv::Mat picture;
    std::string name;
    std::vector<unsigned char> pixels;
    auto record = std::make_unique<Image>();
    while (engine != nullptr && (o.max_frames < 0 || frames < o.max_frames) && source.next(picture, name)) {
        // The unreadable counts are summed for run(), which uses them to tell an input of
        // unreadable pictures from an empty one.
        unreadable += zev::tools::report_unreadable(source);
        // With --each, the first frame uses the handle opened above. Every later frame first gets
        // a fresh one, so nothing carries over from frame to frame. A failed reopen stops the
        // loop, and the -1 below then hides the frames already done.
        if (o.each && frames > 0) {
            ZEVORAN_Face_Release(engine);
            engine = open_engine();
            if (engine == nullptr) break;
        }
        *record = zev::tools::frame_record(picture, pixels);
        Info info{};
        Quality q{};
        const int code = ZEVORAN_Face_SilentDetect(engine, record.get(), 0, &info, &q, 0);
        // Tallied by code for the summary that run() prints.
        ++counts[code];
        write_row(frames, name, source.time_ms(), code, q, info);
        char number[24];
        // Zero-padded to five digits, so frame 7 is written as 00007.jpg.
        std::snprintf(number, sizeof number, "%05ld", frames);
        if (o.annotate) annotate(picture, *record, q, code, name, o.out_dir + "/annotated/" + number + ".jpg");
        // The kept frame must be fetched now, before the next frame replaces this handle.
        if (o.each && code == 0) write_kept(engine, o.out_dir + "/kept-" + number + ".jpg");
        ++frames;
    }
    if (engine == nullptr) return -1;
    // Without --each, the single shared handle gives one kept.jpg after the last frame.
    if (!o.each && !write_kept(engine, o.out_dir + "/kept.jpg")) std::fprintf(stderr, "no accepted frame to keep\n");
    ZEVORAN_Face_Release(engine);
    return frames;
}

int run(int argc, char** argv) {
    Options o;
    CLI::App app{"", "zevoran_silent"};
    declare(app, o);
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    std::string error;
    auto source = zev::tools::FrameSource::open(o.input, error);
    // With --annotate, the annotated subfolder is the one prepared, since the annotated files are
    // written into it.
    if (!source || !zev::tools::prepare_output_folder("--out", o.out_dir + (o.annotate ? "/annotated" : ""), error) ||
        !zev::tools::engine_log_to_file("--engine-log", o.engine_log, error)) {
        return zev::tools::path_error(app, error);
    }
    zev::tools::write_csv_header({"frame", "name", "time_ms", "code", "meaning", "face_x", "face_y", "face_w",
                                  "face_h", "brightness", "bright_score", "blur", "face_percent", "status"});
    std::map<int, long> counts;
    int unreadable = 0;
    const long frames = run_frames(o, *source, counts, unreadable);
    if (frames < 0) {
        std::fprintf(stderr, "the engine could not be opened\n");
        return zev::tools::kRunFailedExit;
    }
    // A last report after the loop covers pictures skipped when the source reached its end.
    unreadable += zev::tools::report_unreadable(*source);
    // Zero frames with nothing unreadable is not an error: the summary simply shows 0 frames.
    if (frames == 0 && unreadable > 0) {
        return zev::tools::path_error(app, "no frame could be read from " + o.input + " (every picture was unreadable)");
    }
    std::fprintf(stderr, "%ld frames%s\n", frames, o.each ? ", each judged alone" : "");
    for (const auto& [code, n] : counts) {
        // The percentage falls back to 0.0 when no frame was run, which avoids dividing by zero.
        std::fprintf(stderr, "  code %4d %-22s %6ld  (%.1f %%)\n", code, code_text(code), n,
                     frames ? 100.0 * n / frames : 0.0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return zev::tools::run_guarded("zevoran_silent", [&] { return run(argc, argv); });
}
