// The kit's main job, driven through the public interface only: opens an engine handle the way the
// SDK does, shows what it configured, and closes it.
#include <cstdio>

#include "zevoran_facedet_interface.h"

namespace {

int report(const char* what, int code) {
    std::printf("  %-44s -> %d\n", what, code);
    return code;
}

}  // namespace

int main() {
    std::printf("Zevoran face engine %s\n", ZEVORAN_Face_GetVersionNumber());
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) {
        std::fprintf(stderr, "the engine could not be opened\n");
        return 1;
    }
    std::printf("engine opened; configuration:\n");
    int failures = 0;
    failures += report("alive type 0 (one action)", ZEVORAN_Face_SetAliveType(engine, 0)) != 0;
    failures += report("face percent 0.45 .. 0.90", ZEVORAN_Face_SetFacePercent(engine, 0.45f, 0.9f)) != 0;
    failures += report("face-lost time 10 s", ZEVORAN_Face_SetLostTime(engine, 10)) != 0;
    failures += report("release", ZEVORAN_Face_Release(engine)) != 0;
    std::printf(failures == 0 ? "done\n" : "done with %d failed calls\n", failures);
    return failures == 0 ? 0 : 1;
}
