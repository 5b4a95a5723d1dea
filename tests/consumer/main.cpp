// An app's first calls into the installed kit: both logs off, the engine's version (that of the
// package it was built against), an engine opened, asked for results that the header names, and
// closed, and one SDK setting refused and one taken. With the logs off it writes nothing to
// standard error.
#include <cstdio>
#include <cstring>

#include "zevoran_facedet_interface.h"
#include "zevoran_sdk_settings.h"

static int fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

int main() {
    if (ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_OFF, nullptr, nullptr) != ZEVORAN_SDK_OK ||
        ZEVORAN_SDK_SetLog(ZEVORAN_SDK_LOG_OFF, 0) != ZEVORAN_SDK_OK)
        return fail("the logs did not turn off");
    const char* version = ZEVORAN_Face_GetVersionNumber();
    if (version == nullptr || std::strcmp(version, ZEV_EXPECTED_VERSION) != 0) return fail("wrong engine version");
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) return fail("the engine did not open");
    if (ZEVORAN_Face_SetFacePercent(engine, 0.45f, 0.9f) != FACE_SUCCESS) return fail("face percent refused");
    Image picture = {};
    unsigned char not_jpeg[4] = {1, 2, 3, 4};
    picture.data = not_jpeg;
    picture.size = 4;
    if (ZEVORAN_Silence_Edge(engine, &picture) != FACE_ERROR_NOT_JPEG) return fail("a picture that is no JPEG was judged");
    Image empty_frame = {};
    Info info = {};
    Quality quality = {};
    if (ZEVORAN_Face_SilentDetect(engine, &empty_frame, 0, &info, &quality, 0) != FACE_ERROR_NULL)
        return fail("an empty frame was judged");
    if (ZEVORAN_Face_SetLivenessStatus(engine, 0) != FACE_ERROR_ALIVE_COUNT) return fail("liveness stopped without frames");
    if (ZEVORAN_Face_Release(engine) != FACE_SUCCESS) return fail("the engine did not close");
    if (ZEVORAN_SDK_SetServerAddress("http://verify.example") != ZEVORAN_SDK_BAD_VALUE)
        return fail("a plain-http server was taken");
    if (ZEVORAN_SDK_SetServerAddress("https://verify.example:8443") != ZEVORAN_SDK_OK)
        return fail("an https server was refused");
    std::printf("consumer ok: engine %s opened and closed\n", version);
    return 0;
}
