// An app's first calls into the installed kit: the engine's version (that of the package it was
// built against), an engine opened and closed, and one SDK setting refused and one taken.
#include <cstdio>
#include <cstring>

#include "zevoran_facedet_interface.h"
#include "zevoran_sdk_settings.h"

static int fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

int main() {
    const char* version = ZEVORAN_Face_GetVersionNumber();
    if (version == nullptr || std::strcmp(version, ZEV_EXPECTED_VERSION) != 0) return fail("wrong engine version");
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) return fail("the engine did not open");
    if (ZEVORAN_Face_SetFacePercent(engine, 0.45f, 0.9f) != FACE_SUCCESS) return fail("face percent refused");
    if (ZEVORAN_Face_Release(engine) != FACE_SUCCESS) return fail("the engine did not close");
    if (ZEVORAN_SDK_SetServerAddress("http://verify.example") != ZEVORAN_SDK_BAD_VALUE)
        return fail("a plain-http server was taken");
    if (ZEVORAN_SDK_SetServerAddress("https://verify.example:8443") != ZEVORAN_SDK_OK)
        return fail("an https server was refused");
    std::printf("consumer ok: engine %s opened and closed\n", version);
    return 0;
}
