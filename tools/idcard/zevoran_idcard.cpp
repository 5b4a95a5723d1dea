// Identity-card capture over a video or pictures: feeds every frame to the card road, prints one
// line per frame (with the wall time the road took on it), and writes each captured card as a JPEG.
// Frames are timed by the clip (video time, or --fps for pictures), so the 2.5-second hold is
// measured in the clip's time however fast the frames are processed; --wall-clock uses real time
// instead. Pictures that cannot be read are named and skipped; nothing readable at all is an error.
//
//   zevoran_idcard [options] VIDEO | PICTURE... | FOLDER...
//     --out DIR         where captured cards go (default: current folder)
//     --width N         width of the written card (default 0: the crop's own size)
//     --region x,y,w,h  frame region to search (default: the whole frame); every value must be
//                       above 0 and the region must lie inside the frame
//     --fps N           rate of pictures, or of a video that does not tell (default 15)
//     --first           stop after the first captured card
//     --wall-clock      time the hold by real time
//     --quiet           no per-frame lines, only captures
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

#include "engine_log.h"
#include "frame_source.h"
#include "replay_clock.h"
#include "zevoran_facedet_interface.h"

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

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--out DIR] [--width N] [--region x,y,w,h] [--fps N] [--first] [--wall-clock] "
                 "[--quiet] VIDEO | PICTURE... | FOLDER...\n",
                 argv0);
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--out") {
            const char* v = value();
            if (!v) return false;
            o.out = v;
        } else if (a == "--width") {
            const char* v = value();
            if (!v) return false;
            o.width = std::atoi(v);
        } else if (a == "--region") {
            const char* v = value();
            int end = 0;
            if (!v || std::sscanf(v, "%f,%f,%f,%f%n", &o.region[0], &o.region[1], &o.region[2], &o.region[3], &end) != 4 ||
                v[end] != '\0')
                return false;
            o.region_text = v;
        } else if (a == "--fps") {
            const char* v = value();
            if (!v || std::atof(v) <= 0) return false;
            o.fps = std::atof(v);
        } else if (a == "--first") {
            o.first = true;
        } else if (a == "--wall-clock") {
            o.wall_clock = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    return !o.inputs.empty();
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

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage(argv[0]);
    const bool use_region = !o.region_text.empty();
    if (use_region && !region_values_ok(o)) {
        std::fprintf(stderr,
                     "--region %s: x, y, width and height must all be greater than 0 (width and height at least "
                     "1); the card road ignores a region with a 0 in it and would search the whole frame\n",
                     o.region_text.c_str());
        return 2;
    }
    std::string error;
    auto frames = zev::tools::FrameSource::open(o.inputs, error, o.fps);
    if (!frames) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (std::getenv("ZEV_ENGINE_LOG") == nullptr) zev::set_log_sink([](const std::string&) {});

    if (use_region && ZEVORAN_IDcard_SetFrame(o.region[0], o.region[1], o.region[2], o.region[3]) != 0) {
        std::fprintf(stderr, "--region %s refused by the engine\n", o.region_text.c_str());
        return 2;
    }

    if (!o.quiet) std::printf("frame,time_ms,wall_ms,code,x,y,w,h,file\n");
    cv::Mat bgr;
    std::vector<unsigned char> pixels;
    std::string frame_name;
    int captured = 0;
    int unreadable = 0;
    long long index = 0;
    while (frames->next(bgr, frame_name)) {
        unreadable += zev::tools::report_unreadable(*frames);
        if (use_region && !region_fits(o, bgr.cols, bgr.rows)) {
            std::fprintf(stderr, "--region %s does not lie inside frame %s (%dx%d)\n", o.region_text.c_str(),
                         frame_name.c_str(), bgr.cols, bgr.rows);
            zev::end_replay_time();
            return 2;
        }
        const double time_ms = frames->time_ms();
        if (!o.wall_clock) zev::set_replay_time_ms(time_ms);
        Image record = zev::tools::frame_record(bgr, pixels);
        IDcard card;
        const auto wall_start = std::chrono::steady_clock::now();
        const int code = ZEVORAN_IDcard_Detect(&record, 0, &card, 0);
        const double wall_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
        std::string path;
        if (code == IDCARD_FRONT_SUCCESS || code == IDCARD_BACK_SUCCESS) {
            if (!write_card(o, ++captured, code, path)) path = "(no image)";
        }
        if (!o.quiet) {
            std::printf("%lld,%.1f,%.2f,%d,%.0f,%.0f,%.0f,%.0f,%s\n", index, time_ms, wall_ms, code, card.card_rect[0],
                        card.card_rect[1], card.card_rect[2], card.card_rect[3], frame_name.c_str());
        }
        if (!path.empty()) std::fprintf(stderr, "%s side at %.1f s -> %s\n",
                                        code == IDCARD_FRONT_SUCCESS ? "front" : "back", time_ms / 1000.0,
                                        path.c_str());
        ++index;
        if (o.first && captured > 0) break;
    }
    zev::end_replay_time();
    unreadable += zev::tools::report_unreadable(*frames);
    std::fprintf(stderr, "%lld frames, %d cards captured\n", index, captured);
    if (index == 0) {
        std::fprintf(stderr, "no frame could be read%s\n", unreadable > 0 ? " (every picture was unreadable)" : "");
        return 1;
    }
    return 0;
}
