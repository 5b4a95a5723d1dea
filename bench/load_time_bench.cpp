// Loading the kit's library and opening the first engine handle, as an app does it at start-up: each
// run is a fresh process (this program started again) so that nothing is loaded already. Prints the
// median and spread of dlopen, of the handle's opening (version query, creation, alive type, face
// percent, as the SDK opens it) and of the first silent-road frame, in wall-clock time and in the
// process's CPU time (which waits less on a busy machine), and how many shared objects the process
// holds once the library is in.
#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zevoran_facedet_interface.h"

extern char** environ;

namespace {

// Wall-clock and CPU milliseconds since a starting point.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpu_ms();

    static double cpu_ms() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    double wall_ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    }
    double cpu_since() const { return cpu_ms() - cpu; }
};

int count_objects(dl_phdr_info*, size_t, void* data) {
    ++*static_cast<int*>(data);
    return 0;
}

// One measured start-up; prints the wall and CPU times of loading, opening and the first frame and
// the number of shared objects on one line.
int child(const char* path) {
    const Stopwatch t0;
    void* lib = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    const double load = t0.wall_ms();
    const double load_cpu = t0.cpu_since();
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int objects = 0;
    dl_iterate_phdr(count_objects, &objects);
    auto version = reinterpret_cast<const char* (*)()>(dlsym(lib, "ZEVORAN_Face_GetVersionNumber"));
    auto init = reinterpret_cast<FACE_ENGINE_HANDLE (*)(unsigned, const char*)>(dlsym(lib, "ZEVORAN_Face_Initialize"));
    auto alive_type = reinterpret_cast<int (*)(FACE_ENGINE_HANDLE, unsigned char)>(dlsym(lib, "ZEVORAN_Face_SetAliveType"));
    auto percent = reinterpret_cast<int (*)(FACE_ENGINE_HANDLE, float, float)>(dlsym(lib, "ZEVORAN_Face_SetFacePercent"));
    auto detect = reinterpret_cast<int (*)(FACE_ENGINE_HANDLE, Image*, int, Info*, Quality*, int)>(
        dlsym(lib, "ZEVORAN_Face_SilentDetect"));
    auto release = reinterpret_cast<int (*)(FACE_ENGINE_HANDLE)>(dlsym(lib, "ZEVORAN_Face_Release"));
    if (!version || !init || !alive_type || !percent || !detect || !release) return 1;

    // The engine writes its diagnostics to standard error; keep them out of the figures' way.
    std::fflush(stderr);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    const Stopwatch t1;
    version();
    FACE_ENGINE_HANDLE h = init(0, nullptr);
    if (h == nullptr) return 1;
    alive_type(h, 0);
    percent(h, 0.45f, 0.9f);
    const double opened = t1.wall_ms();
    const double opened_cpu = t1.cpu_since();

    std::vector<unsigned char> pixels(640 * 480 * 4, 128);
    Image frame;
    std::memset(&frame, 0, sizeof frame);
    frame.data = pixels.data();
    frame.width = 640;
    frame.height = 480;
    frame.channels = 4;
    frame.size = static_cast<int>(pixels.size());
    Info info;
    Quality quality;
    const Stopwatch t2;
    detect(h, &frame, 0, &info, &quality, 0);
    const double first = t2.wall_ms();
    const double first_cpu = t2.cpu_since();
    release(h);
    std::printf("%f %f %f %f %f %f %d\n", load, opened, first, load_cpu, opened_cpu, first_cpu, objects);
    return 0;
}

void report(const char* what, std::vector<double> wall, std::vector<double> cpu) {
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("  %-36s wall median %7.1f ms (min %7.1f, max %7.1f)   cpu median %7.1f ms (min %7.1f)\n", what,
                wall[wall.size() / 2], wall.front(), wall.back(), cpu[cpu.size() / 2], cpu.front());
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv("ZEV_LIBRARY");
    if (path == nullptr) path = ZEV_LIBRARY_PATH;
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(path);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    std::vector<double> load, opened, first, total, load_cpu, opened_cpu, first_cpu, total_cpu;
    int objects = 0;
    for (int i = 0; i < runs; ++i) {
        int out[2];
        if (pipe(out) != 0) return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char child_flag[] = "--child";
        char* args[] = {argv[0], child_flag, nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string text;
        char buf[256];
        ssize_t n = 0;
        while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        double l = 0, o = 0, f = 0, lc = 0, oc = 0, fc = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %d", &l, &o, &f, &lc, &oc, &fc, &objects) != 7) {
            std::printf("run %d failed\n", i);
            return 1;
        }
        load.push_back(l);
        opened.push_back(o);
        first.push_back(f);
        total.push_back(l + o);
        load_cpu.push_back(lc);
        opened_cpu.push_back(oc);
        first_cpu.push_back(fc);
        total_cpu.push_back(lc + oc);
    }
    double avg[3] = {0, 0, 0};
    if (getloadavg(avg, 3) < 0) avg[0] = -1;
    std::printf("library load and first handle, %d fresh processes (%s), load average %.1f\n", runs, path, avg[0]);
    std::printf("  shared objects in the process after dlopen: %d\n", objects);
    report("dlopen", load, load_cpu);
    report("first handle (open as the SDK does)", opened, opened_cpu);
    report("load + first handle", total, total_cpu);
    report("first silent frame (640x480)", first, first_cpu);
    return 0;
}
