// The test host as a program: loads libzevoran.so, opens its "alive" filter the way a video-call
// host does, sets the properties given, feeds the frames of a video, a folder of pictures or one
// picture (repeated) on its video thread, and prints every event the kit fires until the attempt
// ends. The phone is a constant upright one (the kit's default accelerometer).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame_source.h"
#include "server_settings.h"
#include "test_host.h"

namespace {

// main turns the command line into Options and then readies the process in a fixed order:
// extension control, the library, the server from the environment, the frame source and, with
// --kept, a sink writing into the static Kept. Only then are the registrations run and the filter
// opened, started and given its properties. Each loop pass feeds one frame and prints the new
// entries of the host's whole event log. The loop stops on an attempt-ending event, a written kept
// face, the frame limit or a source that cannot restart, and the hooks are reset and shut down
// last.
struct Options {
    std::string library = ZEV_LIBRARY_PATH;
    std::string input;
    std::vector<std::pair<std::string, std::string>> properties;
    bool control = true;
    double fps = 15.0;
    // Caps the frames fed; zero or less means the loop never feeds one.
    long max_frames = 1000;
    // Empty unless --kept is given, and only a non-empty path installs the sink.
    std::string kept_path;
};

void usage() {
    std::fprintf(stderr,
                 "usage: zevoran_test_host INPUT [--library PATH] [--property KEY=VALUE]... [--no-control]\n"
                 "                         [--fps N] [--max-frames N] [--kept FILE]\n"
                 "  INPUT: a video file, a folder of pictures or one picture (fed again and again)\n"
                 "  --library     the kit's shared library (default: the one built beside this program)\n"
                 "  --property    a host property, e.g. set_property='{\"appKey\":\"k\",\"requestId\":\"r\"}'\n"
                 "  --no-control  the host offers no extension control: no provider, no events\n"
                 "  --kept FILE   take the kept face in place of the server verification and write it to FILE\n"
                 "environment: ZEVORAN_SERVER_ADDRESS and ZEVORAN_CA_FILE name the verification server\n");
}

// value consumes the next argument by advancing i, so a flag's value is never read as an option,
// and fails when the flag is last; a second positional input is refused.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& dst) {
            if (i + 1 >= argc) return false;
            dst = argv[++i];
            return true;
        };
        std::string text;
        if (a == "--library") {
            if (!value(o.library)) return false;
        } else if (a == "--property") {
            if (!value(text)) return false;
            // The split is at the first '=', so --property a=b=c gives key a and value b=c.
            const auto eq = text.find('=');
            if (eq == std::string::npos) return false;
            o.properties.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else if (a == "--no-control") {
            o.control = false;
        } else if (a == "--fps") {
            if (!value(text)) return false;
            o.fps = std::strtod(text.c_str(), nullptr);
            // strtod gives 0 for text that is not a number, and a NaN fails the comparison too, so
            // both are refused.
            if (!(o.fps > 0.0)) return false;
        } else if (a == "--max-frames") {
            if (!value(text)) return false;
            o.max_frames = std::strtol(text.c_str(), nullptr, 10);
        } else if (a == "--kept") {
            if (!value(o.kept_path)) return false;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else if (o.input.empty()) {
            o.input = a;
        } else {
            return false;
        }
    }
    return !o.input.empty();
}

// Events that end an attempt.
bool final_event(int64_t code) {
    // 1005 to 1008 are inclusive; 1004 and any code not listed let the loop go on.
    return code == 0 || code == 1001 || code == 1002 || code == 1003 || (code >= 1005 && code <= 1008) ||
           code == 3001 || code == 3002;
}

// Shared by take_kept and the frame loop; the mutex guards the fields once the path is set.
struct Kept {
    std::mutex mutex;
    std::string path;
    bool written = false;
    std::size_t bytes = 0;
};

// Each call reopens the file with truncation, so a later kept face replaces the earlier one;
// written is true only if open and write left the stream good, while bytes records the size either
// way.
void take_kept(const unsigned char* jpeg, int size, void* context) {
    auto* kept = static_cast<Kept*>(context);
    std::lock_guard<std::mutex> lock(kept->mutex);
    std::ofstream out(kept->path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg), size);
    kept->written = static_cast<bool>(out);
    kept->bytes = static_cast<std::size_t>(size);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    using zev::testhost::TestHost;
    TestHost::control().setAvailable(o.control);
    std::string error;
    if (!TestHost::loadLibrary(o.library, error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", o.library.c_str(), error.c_str());
        return 1;
    }
    if (!zev::testhost::configure_server_from_environment(false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<zev::tools::FrameSource> source = zev::tools::FrameSource::open(o.input, error);
    if (!source) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Static, so the object the sink's context points at stays alive for the whole program rather
    // than only main's scope.
    static Kept kept;
    kept.path = o.kept_path;
    if (!o.kept_path.empty()) TestHost::hooks().set_verification_sink(take_kept, &kept);

    std::printf("registration functions run: %d\n", TestHost::runRegistrations());
    TestHost host;
    if (!host.openFilter()) {
        std::printf("no \"alive\" filter: the kit registered no provider (no extension control)\n");
        // Without extension control no filter is the expected result, so that exit is 0; with
        // control it is a failure.
        return o.control ? 1 : 0;
    }
    host.start();
    std::printf("\n");  // the adapter's traces carry no line feed
    for (const auto& [key, value] : o.properties) host.setProperty(key, value);

    // The sleep follows each frame's work, so at --fps 15 it is about 0.067 s and the real rate is
    // somewhat lower.
    const auto period = std::chrono::duration<double>(1.0 / o.fps);
    // The event log is read whole each time; printed counts the entries already shown, so only new
    // ones print.
    std::size_t printed = 0;
    bool ended = false;
    cv::Mat bgr;
    std::string name;
    std::vector<unsigned char> bgra;
    long frames = 0;
    while (!ended && frames < o.max_frames) {
        if (!source->next(bgr, name)) {
            // When the source runs out it is reopened; if the reopen or its first frame fails, the
            // loop stops.
            source = zev::tools::FrameSource::open(o.input, error);  // again from the start
            if (!source || !source->next(bgr, name)) break;
        }
        zev::tools::to_bgra(bgr, bgra);
        host.sendFrame(zev::testhost::HostFrame::fromBgra(bgr.cols, bgr.rows, bgra.data()));
        ++frames;
        auto events = TestHost::events().all();
        for (; printed < events.size(); ++printed) {
            std::printf("frame %5ld  event %lld %s\n", frames, static_cast<long long>(events[printed].code),
                        events[printed].message.c_str());
            if (final_event(events[printed].code)) ended = true;
        }
        {
            // Locked because the sink may write these fields while the loop reads them.
            std::lock_guard<std::mutex> lock(kept.mutex);
            if (kept.written) ended = true;
        }
        std::this_thread::sleep_for(period);
    }
    host.stop();
    std::printf("\n");
    TestHost::hooks().reset();
    auto events = TestHost::events().all();
    for (; printed < events.size(); ++printed) {
        std::printf("after stop   event %lld %s\n", static_cast<long long>(events[printed].code),
                    events[printed].message.c_str());
    }
    std::printf("%ld frames fed\n", frames);
    if (kept.written) std::printf("kept face: %s (%zu bytes)\n", kept.path.c_str(), kept.bytes);
    TestHost::hooks().shutdown();
    return 0;
}
