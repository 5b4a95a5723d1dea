// The test host as a program: loads libzevoran.so, opens its "alive" filter the way a video-call
// host does, sets the properties given, feeds the frames of a video, a folder of pictures or one
// picture (repeated) on its video thread, and prints every event the kit fires until the attempt
// ends. The phone is a constant upright one (the kit's default accelerometer).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame_source.h"
#include "tool_options.h"
#include "server_settings.h"
#include "test_host.h"

namespace {

struct Options {
    std::string library = ZEV_LIBRARY_PATH;
    std::string input;
    std::vector<std::pair<std::string, std::string>> properties;
    bool control = true;
    double fps = 15.0;
    long max_frames = 1000;
    std::string kept_path;
};

void declare(CLI::App& app, Options& o, std::vector<std::string>& properties, bool& no_control) {
    app.description("Loads the kit into a miniature video-call host, opens its \"alive\" filter, feeds it frames "
                    "and prints every event it fires until the attempt ends.");
    app.add_option("INPUT", o.input, "a video file, a folder of pictures or one picture (fed again and again)")
        ->required();
    app.add_option("--library", o.library, "the kit's shared library (default: the one built beside this program)")
        ->option_text("PATH");
    app.add_option("--property", properties,
                   "a host property, e.g. set_property='{\"appKey\":\"k\",\"requestId\":\"r\"}' (repeatable)")
        ->option_text("KEY=VALUE")
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return text.find('=') == std::string::npos ? "KEY=VALUE expected, not " + text : "";
            },
            "KEY=VALUE"));
    app.add_flag("--no-control", no_control, "the host offers no extension control: no provider, no events");
    app.add_option("--fps", o.fps, "frames a second (default 15)")->option_text("N")->check(
        zev::tools::positive_number());
    app.add_option("--max-frames", o.max_frames, "at most N frames (default 1000)")->option_text("N");
    app.add_option("--kept", o.kept_path, "take the kept face in place of the server verification and write it to FILE")
        ->option_text("FILE");
    app.footer("Environment: ZEVORAN_SERVER_ADDRESS and ZEVORAN_CA_FILE name the verification server.");
}

// Events that end an attempt.
bool final_event(int64_t code) {
    return code == 0 || code == 1001 || code == 1002 || code == 1003 || (code >= 1005 && code <= 1008) ||
           code == 3001 || code == 3002;
}

struct Kept {
    std::mutex mutex;
    std::string path;
    bool written = false;
    std::size_t bytes = 0;
};

void take_kept(const unsigned char* jpeg, int size, void* context) {
    auto* kept = static_cast<Kept*>(context);
    std::lock_guard<std::mutex> lock(kept->mutex);
    std::ofstream out(kept->path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg), size);
    kept->written = static_cast<bool>(out);
    kept->bytes = static_cast<std::size_t>(size);
}

// Reads the command line into o; -1 to go on, otherwise the exit code.
int read_options(int argc, char** argv, Options& o) {
    std::vector<std::string> properties;
    bool no_control = false;
    CLI::App app{"", "zevoran_test_host"};
    declare(app, o, properties, no_control);
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    o.control = !no_control;
    for (const std::string& text : properties) {
        const auto eq = text.find('=');
        o.properties.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    }
    return -1;
}

// Loads the kit, points it at the verification server and opens the input; null (with the reason
// printed) when one of them fails.
std::unique_ptr<zev::tools::FrameSource> prepare(const Options& o) {
    using zev::testhost::TestHost;
    TestHost::control().setAvailable(o.control);
    std::string error;
    if (!TestHost::loadLibrary(o.library, error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", o.library.c_str(), error.c_str());
        return nullptr;
    }
    if (!zev::testhost::configure_server_from_environment(false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    std::unique_ptr<zev::tools::FrameSource> source = zev::tools::FrameSource::open(o.input, error);
    if (!source) std::fprintf(stderr, "%s\n", error.c_str());
    return source;
}

// Prints the events fired since the last call, each after label; true when one of them ends the attempt.
bool print_new_events(std::size_t& printed, const char* label) {
    const auto events = zev::testhost::TestHost::events().all();
    bool ended = false;
    for (; printed < events.size(); ++printed) {
        std::printf("%s  event %lld %s\n", label, static_cast<long long>(events[printed].code),
                    events[printed].message.c_str());
        if (final_event(events[printed].code)) ended = true;
    }
    return ended;
}

// Feeds frames at the options' rate, from the start again when the input runs out, until the attempt
// ends, the kept face is written or max_frames are fed. Returns the frames fed.
long feed(zev::testhost::TestHost& host, std::unique_ptr<zev::tools::FrameSource> source, const Options& o,
          Kept& kept, std::size_t& printed) {
    const auto period = std::chrono::duration<double>(1.0 / o.fps);
    bool ended = false;
    cv::Mat bgr;
    std::string name;
    std::string error;
    std::vector<unsigned char> bgra;
    long frames = 0;
    bool first_pass = true;  // pictures that do not decode are named once, not on every pass
    while (!ended && frames < o.max_frames) {
        if (!source->next(bgr, name)) {
            if (first_pass) zev::tools::report_unreadable(*source, stdout);
            first_pass = false;
            source = zev::tools::FrameSource::open(o.input, error);  // again from the start
            if (!source || !source->next(bgr, name)) break;
        }
        if (first_pass) {
            zev::tools::report_unreadable(*source, stdout);
        } else {
            source->take_unreadable();
        }
        zev::tools::to_bgra(bgr, bgra);
        host.sendFrame(zev::testhost::HostFrame::fromBgra(bgr.cols, bgr.rows, bgra.data()));
        ++frames;
        char label[32];
        std::snprintf(label, sizeof(label), "frame %5ld", frames);
        if (print_new_events(printed, label)) ended = true;
        {
            std::lock_guard<std::mutex> lock(kept.mutex);
            if (kept.written) ended = true;
        }
        std::this_thread::sleep_for(period);
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int exit_code = read_options(argc, argv, o); exit_code >= 0) return exit_code;
    std::unique_ptr<zev::tools::FrameSource> source = prepare(o);
    if (!source) return 1;
    using zev::testhost::TestHost;
    static Kept kept;
    kept.path = o.kept_path;
    if (!o.kept_path.empty()) TestHost::hooks().set_verification_sink(take_kept, &kept);

    std::printf("registration functions run: %d\n", TestHost::runRegistrations());
    TestHost host;
    if (!host.openFilter()) {
        std::printf("no \"alive\" filter: the kit registered no provider (no extension control)\n");
        return o.control ? 1 : 0;
    }
    host.start();
    std::printf("\n");  // the adapter's traces carry no line feed
    for (const auto& [key, value] : o.properties) host.setProperty(key, value);

    std::size_t printed = 0;
    const long frames = feed(host, std::move(source), o, kept, printed);
    host.stop();
    std::printf("\n");
    TestHost::hooks().reset();
    print_new_events(printed, "after stop ");
    std::printf("%ld frames fed\n", frames);
    if (kept.written) std::printf("kept face: %s (%zu bytes)\n", kept.path.c_str(), kept.bytes);
    TestHost::hooks().shutdown();
    if (frames == 0 && o.max_frames > 0) {
        std::printf("no frame could be read from %s\n", o.input.c_str());
        return 1;
    }
    return 0;
}
