// The kit's main job as a user meets it: the kit is loaded into the test host (a miniature
// video-call host), its "alive" filter is switched on with the app's credentials, and camera frames
// go through it one after another while each guidance event is printed as it arrives. When the
// kit accepts a face it encrypts the kept frame and posts it to the verification server, whose
// verdict is the last event. The frames come from a built-in sequence made from a face photo (too
// far, too dark, too close, then steady) or from a video. A contact sheet shows the run.
//
// The server comes from the environment: ZEVORAN_SERVER_ADDRESS (an https origin), ZEVORAN_CA_FILE
// (the authority to trust), ZEVORAN_APP_KEY and ZEVORAN_APP_SECRET.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "contact_sheet.h"
#include "demo_sequence.h"
#include "event_words.h"
#include "frame_source.h"
#include "output_paths.h"
#include "server_settings.h"
#include "test_host.h"
#include "tool_main.h"
#include "tool_options.h"

namespace {

using zev::testhost::TestHost;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string video;
    std::string photo = ZEV_DEMO_PHOTO;
    std::string out = "demo-out";
    double fps = 15.0;
};

// The face in the committed photo (its pixels): forehead to chin.
const cv::Rect kPhotoFace(181, 83, 92, 92);

void declare(CLI::App& app, Options& o) {
    app.description("The kit inside the test host, fed a built-in face sequence or a video, with the verification "
                    "server's verdict at the end.");
    app.add_option("--video", o.video, "run on a video (a landscape one is cut to a portrait view)")
        ->option_text("FILE");
    app.add_option("--photo", o.photo, "the face photo of the built-in sequence (default: the committed one)")
        ->option_text("FILE");
    app.add_option("--out", o.out, "where the contact sheet and the engine's log go (default demo-out)")
        ->option_text("DIR");
    app.add_option("--fps", o.fps, "frames a second, above 0 and at most 120 (default 15)")
        ->option_text("N")
        ->check(zev::tools::positive_number() & CLI::Range(0.0, 120.0));
    app.footer("Environment: ZEVORAN_SERVER_ADDRESS, ZEVORAN_CA_FILE, ZEVORAN_APP_KEY, ZEVORAN_APP_SECRET.");
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Where the frames come from: the phases of the built-in sequence or a video.
class Frames {
public:
    bool open(const Options& o, std::string& error) {
        if (!o.video.empty()) {
            video_ = zev::tools::FrameSource::open(o.video, error);
            return video_ != nullptr;
        }
        const cv::Mat photo = cv::imread(o.photo, cv::IMREAD_COLOR);
        if (photo.empty()) {
            error = "cannot read the photo " + o.photo;
            return false;
        }
        phases_ = zev::demo::builtin_phases(photo, kPhotoFace);
        return true;
    }
    // The next frame and the phase it belongs to; false when there are no more.
    bool next(cv::Mat& frame, std::string& phase) {
        if (video_) {
            cv::Mat bgr;
            std::string name;
            if (!video_->next(bgr, name)) return false;
            frame = zev::demo::portrait_frame(bgr);
            phase = "video";
            return true;
        }
        while (index_ < phases_.size()) {
            const zev::demo::Phase& p = phases_[index_];
            const bool understood = seen_ && shown_ >= p.minFrames;
            if (!understood && shown_ < p.maxFrames) {
                ++shown_;
                frame = p.frame;
                phase = p.name;
                return true;
            }
            understood_.push_back(understood);
            ++index_;
            shown_ = 0;
            seen_ = false;
        }
        return false;
    }
    // Whether each phase drew its event while it was shown (the phases not reached: no).
    void printPhases() {
        for (std::size_t i = 0; i < phases_.size(); ++i) {
            const bool seen = i < understood_.size() ? understood_[i] : i == index_ && seen_;
            std::printf("phase %-10s expected %lld: %s\n", phases_[i].name.c_str(),
                        static_cast<long long>(phases_[i].expected), seen ? "seen" : "not seen");
        }
    }
    // An event arrived while the current phase was shown.
    void saw(int64_t code) {
        if (index_ < phases_.size() && code == phases_[index_].expected) seen_ = true;
    }

private:
    std::unique_ptr<zev::tools::FrameSource> video_;
    std::vector<zev::demo::Phase> phases_;
    std::vector<bool> understood_;
    std::size_t index_ = 0;
    int shown_ = 0;
    bool seen_ = false;
};

// Prints the events that arrived since the last call and adds them to the sheet; the code of the
// final event once there is one (-1 before).
class EventPrinter {
public:
    explicit EventPrinter(zev::demo::ContactSheet& sheet) : sheet_(sheet) {}

    int64_t print(long frame, const cv::Mat& shown, const std::string& phase, Frames& frames) {
        const std::vector<zev::testhost::HostEvent> events = TestHost::events().all();
        for (; printed_ < events.size(); ++printed_) {
            const zev::testhost::HostEvent& e = events[printed_];
            std::printf("             event %-5lld %s (%s)\n", static_cast<long long>(e.code), e.message.c_str(),
                        zev::demo::event_words(e.code));
            frames.saw(e.code);
            if (e.code == last_code_) {
                ++repeats_;
            } else {
                closeRun();
                char title[64];
                std::snprintf(title, sizeof(title), "frame %ld: %s", frame, phase.c_str());
                char what[96];
                std::snprintf(what, sizeof(what), "%lld %s", static_cast<long long>(e.code), zev::demo::event_words(e.code));
                sheet_.add(shown, {title, what});
                last_code_ = e.code;
                repeats_ = 1;
            }
            if (zev::demo::is_final_event(e.code)) final_ = e.code;
            if (e.code == 1001) timedOut_ = true;
        }
        std::fflush(stdout);
        return final_;
    }
    void closeRun() {
        if (repeats_ > 1) sheet_.appendToLast("x " + std::to_string(repeats_));
    }
    bool accepted() const { return last_code_ == 2000 || final_ >= 0; }
    bool timedOut() const { return timedOut_; }

private:
    zev::demo::ContactSheet& sheet_;
    std::size_t printed_ = 0;
    int64_t last_code_ = -1;
    int repeats_ = 0;
    int64_t final_ = -1;
    bool timedOut_ = false;
};

// Standard error (the engine's lines and the kit's own) into `path` from here on.
bool send_standard_error_to(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    return true;
}

// Opens the filter with the app's credentials; false when the kit offers none.
bool start_filter(TestHost& host) {
    TestHost::runRegistrations();
    if (!host.openFilter()) return false;
    host.start();
    std::printf("\n");  // the adapter's traces end without a line feed
    const std::string request_id = "demo-" + std::to_string(std::time(nullptr));
    const nlohmann::json credentials = {
        {"appKey", env("ZEVORAN_APP_KEY")}, {"appSecret", env("ZEVORAN_APP_SECRET")}, {"requestId", request_id}};
    host.setProperty("set_property", credentials.dump());
    std::printf("filter started; request %s; server %s\n", request_id.c_str(), env("ZEVORAN_SERVER_ADDRESS").c_str());
    return true;
}

// Frames go in at the chosen rate until the kit has accepted a face or given up (a camera would
// keep running, but nothing more happens in the attempt). Returns the number sent, with the final
// event so far and the last frame and its phase.
long feed_frames(TestHost& host, Frames& frames, EventPrinter& printer, double fps, int64_t& verdict, cv::Mat& frame,
                 std::string& phase) {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    const Clock::time_point began = Clock::now();
    auto next_at = began;
    cv::Mat bgra;
    long count = 0;
    while (verdict < 0 && !printer.accepted() && !printer.timedOut() && frames.next(frame, phase)) {
        cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
        host.sendFrame(zev::testhost::HostFrame::fromBgra(bgra.cols, bgra.rows, bgra.data));
        ++count;
        std::printf("frame %4ld  %6.2f s  %-10s %dx%d\n", count,
                    std::chrono::duration<double>(Clock::now() - began).count(), phase.c_str(), frame.cols, frame.rows);
        next_at += period;
        std::this_thread::sleep_until(next_at);
        verdict = printer.print(count, frame, phase, frames);
    }
    return count;
}

int run(int argc, char** argv) {
    Options o;
    CLI::App app{"", "zevoran_demo"};
    declare(app, o);
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    std::string error;
    Frames frames;
    if (!zev::tools::prepare_output_folder("--out", o.out, error) || !frames.open(o, error)) {
        return zev::tools::path_error(app, error);
    }
    if (!TestHost::loadLibrary(ZEV_LIBRARY_PATH, error) || !zev::testhost::configure_server_from_environment(true, error)) {
        std::fprintf(stderr, "zevoran_demo: %s\n", error.c_str());
        return zev::tools::kRunFailedExit;
    }
    if (!send_standard_error_to(o.out + "/engine.log")) return zev::tools::path_error(app, o.out + "/engine.log: cannot be written");

    TestHost host;
    if (!start_filter(host)) {
        std::printf("the kit offered no \"alive\" filter\n");
        return zev::tools::kRunFailedExit;
    }
    zev::demo::ContactSheet sheet;
    EventPrinter printer(sheet);
    int64_t verdict = -1;
    cv::Mat frame;
    std::string phase;
    const long count = feed_frames(host, frames, printer, o.fps, verdict, frame, phase);
    if (count > 0) {
        std::printf("%ld frames sent; waiting for the verdict\n", count);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (verdict < 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            verdict = printer.print(count, frame, phase, frames);
        }
    }
    printer.closeRun();
    host.stop();
    std::printf("\n");
    TestHost::hooks().reset();
    TestHost::hooks().shutdown();
    if (count == 0) {
        // Standard error is the engine's log by now.
        std::printf("zevoran_demo: no frame could be read from %s\n", o.video.c_str());
        return zev::tools::kUsageExit;
    }

    frames.printPhases();
    const std::string sheet_path = o.out + "/contact_sheet.jpg";
    if (sheet.write(sheet_path)) std::printf("contact sheet: %s (%zu tiles)\n", sheet_path.c_str(), sheet.size());
    if (verdict < 0) {
        std::printf("no verdict within 30 seconds\n");
        return zev::tools::kRunFailedExit;
    }
    std::printf("verdict: event %lld (%s)\n", static_cast<long long>(verdict), zev::demo::event_words(verdict));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return zev::tools::run_guarded("zevoran_demo", [&] { return run(argc, argv); });
}
