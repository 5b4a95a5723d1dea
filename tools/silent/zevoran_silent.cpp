// Runs the engine's silent road over a video, a folder of pictures or one picture, through the
// public interface only: prints each frame's code and measures, writes the kept frame as JPEG and,
// on request, annotated frames showing what the engine saw.

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "engine_log_file.h"
#include "frame_source.h"
#include "tool_options.h"
#include "zevoran_facedet_interface.h"

namespace {

const char* code_text(int code) {
    switch (code) {
        case 0: return "accepted";
        case -4: return "bad frame";
        case -11: return "no face";
        case -13: return "too dark or too bright";
        case -16: return "several faces";
        case -17: return "no landmarks";
        default: return "?";
    }
}

struct Options {
    std::string input;
    std::string out_dir = "silent-out";
    std::string engine_log = "/dev/null";
    bool annotate = false;
    long max_frames = -1;
};

void declare(CLI::App& app, Options& o) {
    app.description("Runs the engine's silent road over a video, a folder of pictures or one picture and prints "
                    "each frame's code and measures.");
    app.add_option("INPUT", o.input, "a video file, a folder of pictures or one picture")->required();
    app.add_option("--out", o.out_dir, "writes DIR/kept.jpg, the last accepted frame, 400 px wide (default silent-out)")
        ->option_text("DIR");
    app.add_flag("--annotate", o.annotate, "also writes DIR/annotated/NNNNN.jpg, what the engine saw");
    app.add_option("--max", o.max_frames, "at most N frames (default: all)")->option_text("N");
    app.add_option("--engine-log", o.engine_log, "where the engine's diagnostics go (default: discarded)")
        ->option_text("FILE");
}

void annotate(const cv::Mat& frame, const Image& record, const Quality& q, int code, const std::string& name,
              const std::string& path) {
    cv::Mat view;
    cv::flip(frame, view, 1);  // the engine's geometry refers to the mirrored frame
    const cv::Scalar colour = code == 0 ? cv::Scalar(0, 220, 0) : cv::Scalar(0, 0, 230);
    if (q.face_w > 0) cv::rectangle(view, cv::Rect(q.face_x, q.face_y, q.face_w, q.face_h), colour, 2);
    if (code == 0) {
        for (int i = 0; i < ZEVORAN_LANDMARK_COUNT; ++i) {
            cv::circle(view, cv::Point2f(record.key_points[i][0], record.key_points[i][1]), 2, cv::Scalar(0, 255, 255),
                       -1);
        }
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s  code %d (%s)  bright %.0f blur %d", name.c_str(), code, code_text(code),
                  q.brightness, q.blur);
    cv::putText(view, text, cv::Point(8, 22), cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(0, 0, 0), 3);
    cv::putText(view, text, cv::Point(8, 22), cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(255, 255, 255), 1);
    cv::imwrite(path, view);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"", "zevoran_silent"};
    declare(app, o);
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    std::string error;
    auto source = zev::tools::FrameSource::open(o.input, error);
    if (!source) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::filesystem::create_directories(o.out_dir + (o.annotate ? "/annotated" : ""));
    zev::tools::send_engine_log_to(o.engine_log);

    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) {
        std::printf("the engine could not be opened\n");
        return 1;
    }
    ZEVORAN_Face_SetAliveType(engine, 0);
    ZEVORAN_Face_SetFacePercent(engine, 0.45f, 0.9f);

    std::map<int, long> counts;
    long frames = 0;
    cv::Mat picture;
    std::string name;
    std::vector<unsigned char> pixels;
    auto record = std::make_unique<Image>();
    int unreadable = 0;
    while ((o.max_frames < 0 || frames < o.max_frames) && source->next(picture, name)) {
        unreadable += zev::tools::report_unreadable(*source, stdout);
        *record = zev::tools::frame_record(picture, pixels);
        Info info{};
        Quality q{};
        const int code = ZEVORAN_Face_SilentDetect(engine, record.get(), 0, &info, &q, 0);
        ++counts[code];
        std::printf("%-24s code %4d %-22s face %4d %4d %4d %4d  bright %6.1f score %.3f  blur %2d  percent %.3f"
                    "  status 0x%02x\n",
                    name.c_str(), code, code_text(code), q.face_x, q.face_y, q.face_w, q.face_h, q.brightness,
                    q.bright_score, q.blur, q.face_percent, static_cast<unsigned>(info.face_status) & 0xffu);
        if (o.annotate) {
            char path[64];
            std::snprintf(path, sizeof path, "/annotated/%05ld.jpg", frames);
            annotate(picture, *record, q, code, name, o.out_dir + path);
        }
        ++frames;
    }
    unreadable += zev::tools::report_unreadable(*source, stdout);
    if (frames == 0 && unreadable > 0) {
        std::printf("no frame could be read (every picture was unreadable)\n");
        ZEVORAN_Face_Release(engine);
        return 1;
    }

    std::printf("\n%ld frames\n", frames);
    for (const auto& [code, n] : counts) {
        std::printf("  code %4d %-22s %6ld  (%.1f %%)\n", code, code_text(code), n, frames ? 100.0 * n / frames : 0.0);
    }
    Image kept{};
    if (ZEVORAN_Face_SilentGetImage(engine, 320, 1, &kept) == 0) {
        const std::string path = o.out_dir + "/kept.jpg";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(kept.data, 1, static_cast<size_t>(kept.size), f);
            std::fclose(f);
            std::printf("kept frame: %s (%d bytes, face %.0f %.0f %.0f %.0f)\n", path.c_str(), kept.size,
                        kept.face_rect[0], kept.face_rect[1], kept.face_rect[2], kept.face_rect[3]);
        }
        ZEVORAN_Face_SilentReleaseImage(engine, &kept);
    } else {
        std::printf("no accepted frame to keep\n");
    }
    ZEVORAN_Face_Release(engine);
    return 0;
}
