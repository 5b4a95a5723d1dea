// Identity-card capture over a video or pictures: feeds every frame to the card road, prints one
// CSV row per frame (with the wall time the road took on it), and writes each captured card as a
// JPEG. Pictures are played as the frames of one video. Frames are timed by the clip (video time,
// or --fps for pictures), so the 2.5-second hold is
// measured in the clip's time however fast the frames are processed; --wall-clock uses real time
// instead. Pictures that cannot be read are named and skipped; nothing readable at all is an error.
// The engine's diagnostics are discarded unless ZEV_ENGINE_LOG is set (they then go to standard error).
// It links the testing build of the library for its replay clock.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "csv_rows.h"
#include "frame_source.h"
#include "output_paths.h"
#include "tool_main.h"
#include "tool_options.h"
#include "zev_testing.h"
#include "zevoran_facedet_interface.h"
#include "zevoran_sdk_settings.h"

namespace {

struct Options {
    std::string out = ".";
    int width = 0;
    float region[4] = {0, 0, 0, 0};
    std::string region_text;
    double fps = 15;
    bool first = false;
    bool wall_clock = false;
    bool quiet = false;
    std::vector<std::string> inputs;
};

void declare(CLI::App& app, Options& o) {
    app.description("Identity-card capture over a video or pictures: one CSV row per frame, each captured card "
                    "written as a JPEG. Pictures are played in the order given (a folder's in name order) as the "
                    "frames of one video at --fps, so a card must show on pictures covering 2.5 seconds.");
    app.add_option("INPUT", o.inputs, "one video, or pictures and folders of pictures played one after the other")
        ->required()
        ->option_text("VIDEO | PICTURE... | FOLDER...");
    app.add_option("--out", o.out, "where captured cards go (default: current folder)")->option_text("DIR");
    app.add_option("--width", o.width, "width of the written card (default 0: the crop's own size)")
        ->option_text("N");
    app.add_option("--region", o.region_text,
                   "frame region to search (default: the whole frame); every value must be above 0 and the "
                   "region must lie inside the frame")
        ->option_text("x,y,w,h");
    app.add_option("--fps", o.fps, "rate of pictures, or of a video that does not tell (default 15)")
        ->option_text("N")
        ->check(zev::tools::positive_number());
    app.add_flag("--first", o.first, "stop after the first captured card");
    app.add_flag("--wall-clock", o.wall_clock, "time the hold by real time");
    app.add_flag("--quiet", o.quiet, "no per-frame lines, only captures");
}

// Reads --region into o.region; false when it is not four numbers.
bool read_region(Options& o) {
    int end = 0;
    const char* v = o.region_text.c_str();
    return std::sscanf(v, "%f,%f,%f,%f%n", &o.region[0], &o.region[1], &o.region[2], &o.region[3], &end) == 4 &&
           v[end] == '\0';
}

bool write_card(const Options& o, int number, int code, std::string& path) {
    Image jpeg;
    std::memset(&jpeg, 0, sizeof jpeg);
    if (ZEVORAN_IDcard_GetImage(&jpeg, o.width) != 0) return false;
    char name[64];
    std::snprintf(name, sizeof name, "card_%03d_%s.jpg", number, code == IDCARD_FRONT_SUCCESS ? "front" : "back");
    path = (std::filesystem::path(o.out) / name).string();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(jpeg.data), jpeg.size);
    file.close();
    const bool ok = static_cast<bool>(file);
    // Releasing also restarts both holds: the next card needs its own 2.5 seconds.
    ZEVORAN_IDcard_ReleaseImage(&jpeg);
    return ok;
}

// The road searches the whole frame when any value of the region is 0, and refuses every frame the
// region does not fit: both would only mislead here, so the tool refuses such a region up front.
bool region_values_ok(const Options& o) {
    for (float v : o.region) {
        if (!(std::isfinite(v) && v > 0)) return false;
    }
    return o.region[2] >= 1 && o.region[3] >= 1;
}

// The region as the road reads it (each value truncated toward zero) lies inside a frame of this size.
bool region_fits(const Options& o, int width, int height) {
    const double x = std::trunc(o.region[0]), y = std::trunc(o.region[1]);
    const double w = std::trunc(o.region[2]), h = std::trunc(o.region[3]);
    return x + w <= width && y + h <= height;
}

// Refuses a region the road would ignore or could never fit; -1 when it is fine (or none).
int check_region(const CLI::App& app, Options& o) {
    if (o.region_text.empty()) return -1;
    if (!read_region(o)) return zev::tools::usage_error(app, "--region " + o.region_text + ": four numbers x,y,w,h expected");
    if (!region_values_ok(o)) {
        return zev::tools::usage_error(app, "--region " + o.region_text +
                                                ": x, y, width and height must all be greater than 0 (width and "
                                                "height at least 1); the card road ignores a region with a 0 in it "
                                                "and would search the whole frame");
    }
    if (ZEVORAN_IDcard_SetFrame(o.region[0], o.region[1], o.region[2], o.region[3]) != 0) {
        return zev::tools::usage_error(app, "--region " + o.region_text + " refused by the engine");
    }
    return -1;
}

// One frame through the card road: its CSV row, and the card when one is reported. False when the
// region does not fit the frame.
bool run_frame(const Options& o, const cv::Mat& bgr, const std::string& name, long long index, double time_ms,
               int& captured) {
    if (!o.region_text.empty() && !region_fits(o, bgr.cols, bgr.rows)) {
        std::fprintf(stderr, "zevoran_idcard: --region %s does not lie inside frame %s (%dx%d)\n",
                     o.region_text.c_str(), name.c_str(), bgr.cols, bgr.rows);
        return false;
    }
    if (!o.wall_clock) zev_testing_set_replay_time_ms(time_ms);
    std::vector<unsigned char> pixels;
    Image record = zev::tools::frame_record(bgr, pixels);
    IDcard card;
    const auto wall_start = std::chrono::steady_clock::now();
    const int code = ZEVORAN_IDcard_Detect(&record, 0, &card, 0);
    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    if (!o.quiet) {
        zev::tools::CsvRow()
            .number(index)
            .text(name)
            .number(time_ms, 1)
            .number(wall_ms, 2)
            .number(static_cast<long long>(code))
            .number(static_cast<double>(card.card_rect[0]), 0)
            .number(static_cast<double>(card.card_rect[1]), 0)
            .number(static_cast<double>(card.card_rect[2]), 0)
            .number(static_cast<double>(card.card_rect[3]), 0)
            .write();
    }
    if (code == IDCARD_FRONT_SUCCESS || code == IDCARD_BACK_SUCCESS) {
        std::string path;
        if (!write_card(o, ++captured, code, path)) path = "(no image: " + path + " not written)";
        std::fprintf(stderr, "%s side at %.1f s -> %s\n", code == IDCARD_FRONT_SUCCESS ? "front" : "back",
                     time_ms / 1000.0, path.c_str());
    }
    return true;
}

int run(int argc, char** argv) {
    Options o;
    CLI::App app{"", "zevoran_idcard"};
    declare(app, o);
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    if (const int exit_code = check_region(app, o); exit_code >= 0) return exit_code;
    std::string error;
    auto frames = zev::tools::FrameSource::open(o.inputs, error, o.fps);
    if (!frames || !zev::tools::prepare_output_folder("--out", o.out, error)) return zev::tools::path_error(app, error);
    // The engine's diagnostics only on request (the model tools read them); otherwise none is made.
    if (std::getenv("ZEV_ENGINE_LOG") == nullptr) ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_OFF, nullptr, nullptr);

    if (!o.quiet) zev::tools::write_csv_header({"frame", "name", "time_ms", "wall_ms", "code", "x", "y", "w", "h"});
    cv::Mat bgr;
    std::string frame_name;
    int captured = 0;
    int unreadable = 0;
    long long index = 0;
    bool fits = true;
    while (fits && !(o.first && captured > 0) && frames->next(bgr, frame_name)) {
        unreadable += zev::tools::report_unreadable(*frames);
        fits = run_frame(o, bgr, frame_name, index, frames->time_ms(), captured);
        if (fits) ++index;
    }
    zev_testing_end_replay_time();
    if (!fits) return zev::tools::kUsageExit;
    unreadable += zev::tools::report_unreadable(*frames);
    std::fprintf(stderr, "%lld frames, %d cards captured\n", index, captured);
    if (index == 0) {
        std::string inputs;
        for (const std::string& input : o.inputs) inputs += (inputs.empty() ? "" : " ") + input;
        return zev::tools::path_error(app, "no frame could be read from " + inputs +
                                                (unreadable > 0 ? " (every picture was unreadable)" : ""));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return zev::tools::run_guarded("zevoran_idcard", [&] { return run(argc, argv); });
}
