// Lifecycle and set-up functions of the flat interface. Each function tests its handle first and
// forwards to the backend; the frame roads live in their own files.
#include "zevoran_facedet_interface.h"

#include <cstdio>
#include <new>

#include "engine_log.h"
#include "facedet_backend.h"

namespace {

// Static so the returned pointer stays valid after the call; every call rewrites this one buffer,
// so callers share it.
char g_version_text[20];

// Turns an interface handle back into the backend that ZEVORAN_Face_Initialize returned; every
// caller tests the handle for null before this cast.
CZevoranFaceDetBackend* backend_of(void* handle) { return static_cast<CZevoranFaceDetBackend*>(handle); }

}  // namespace

extern "C" const char* ZEVORAN_Face_GetVersionNumber(void) {
    // snprintf is bounded by the buffer's 20 bytes, and "3.3.0" with its terminator fits well
    // inside.
    std::snprintf(g_version_text, sizeof g_version_text, "%d.%d.%d", 3, 3, 0);
    return g_version_text;
}

extern "C" FACE_ENGINE_HANDLE ZEVORAN_Face_Initialize(unsigned int /*flags*/, const char* text) {
    // Nothing may leave the interface as an exception: a failed creation gives a null handle.
    try {
        auto* backend = new CZevoranFaceDetBackend(text);
        // When init answers false, the backend is deleted before null is returned, so no handle to
        // a partly set-up backend reaches the caller.
        if (!backend->init(1, 300)) {
            delete backend;
            return nullptr;
        }
        return backend;
    } catch (...) {
        return nullptr;
    }
}

extern "C" int ZEVORAN_Face_Release(FACE_ENGINE_HANDLE handle) {
    if (handle == nullptr) {
        ZLOG("#1...............(ZEVORAN_Face_Release pHandle NULL).............");
        return FACE_ERROR_NULL;
    }
    // The backend is gone from here on; the try below guards only the log line.
    delete backend_of(handle);
    try {
        ZLOG("#1..............(ZEVORAN_Face_Release).................");
    } catch (...) {
        try {
            ZLOG("#1...............(ZEVORAN_Face_Release invalid).............");
        } catch (...) {
        }
        // Reached only when the log line itself threw; the backend was already deleted above.
        return -2;
    }
    return FACE_SUCCESS;
}

int ZEVORAN_Face_SetLivenessStatus(void* handle, int status) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    return backend_of(handle)->set_alive_detection(status);
}

int ZEVORAN_Face_SetCheckMask(void* handle, int mask) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    // The mask is stored as given, with no range check, and a non-null handle always succeeds.
    backend_of(handle)->m_checkMask = mask;
    return FACE_SUCCESS;
}

extern "C" int ZEVORAN_Face_SetFacePercent(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent) {
    if (handle == nullptr) {
        ZLOG("#1...........(ZEVORAN_Face_SetFacePercent min_percent max_percent: %.2f, %.2f pHandle NULL)..........",
             min_percent, max_percent);
        return FACE_ERROR_NULL;
    }
    // Any checking of the two percents is left to the backend, whose answer is returned unchanged.
    return backend_of(handle)->set_face_percent(min_percent, max_percent);
}

extern "C" int ZEVORAN_Face_SetFaceFrame(FACE_ENGINE_HANDLE handle, float x, float y, float width, float height) {
    if (handle == nullptr) {
        ZLOG("#1...........(ZEVORAN_Face_SetFaceFrame x y w h: %.2f, %.2f, %.2f, %.2f pHandle NULL)..........", x, y,
             width, height);
        return FACE_ERROR_NULL;
    }
    return backend_of(handle)->set_face_frame(x, y, width, height);
}

extern "C" int ZEVORAN_Face_SetAliveType(FACE_ENGINE_HANDLE handle, unsigned char type) {
    if (handle == nullptr) {
        ZLOG("#1...........(ZEVORAN_Face_SetAliveType type: %d pHandle NULL)..........", type);
        return FACE_ERROR_NULL;
    }
    return backend_of(handle)->set_alive_type(type);
}

extern "C" int ZEVORAN_Face_SetLostTime(FACE_ENGINE_HANDLE handle, unsigned char seconds) {
    if (handle == nullptr) {
        ZLOG("#1...........(ZEVORAN_Face_SetLostTime losttime: %d pHandle NULL)..........", seconds);
        return FACE_ERROR_NULL;
    }
    return backend_of(handle)->set_face_losttime(seconds);
}

int ZEVORAN_Face_GetLog(void* handle, char* /*buffer*/, unsigned int* length) {
    // The engine keeps no per-handle log: a valid call always reports an empty one.
    if (handle == nullptr || length == nullptr || *length == 0) return FACE_ERROR_NULL;
    *length = 0;
    return FACE_SUCCESS;
}
