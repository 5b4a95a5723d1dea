// The flat interface, every function of it. Each tests its handle first and forwards to the backend
// or to its road; the roads live in their own files.
#include "zevoran_facedet_interface.h"

#include <cstdio>
#include <exception>
#include <new>

#include "core/engine_log.h"
#include "core/frame_encode.h"
#include "core/image_release.h"
#include "core/status_log.h"
#include "core/tool.h"
#include "interface/facedet_backend.h"
#include "roads/card/idcard_road.h"
#include "roads/single_image/silence_edge.h"

// The module this file's log lines name.
using zev::log_module::kInterface;

namespace {

// One buffer shared by all callers. Each call to ZEVORAN_Face_GetVersionNumber rewrites it and
// returns the same pointer; "3.3.0" needs 6 of its 20 bytes.
char g_version_text[20];

// Turns the opaque handle from ZEVORAN_Face_Initialize back into its backend.
CZevoranFaceDetBackend* backend_of(void* handle) { return static_cast<CZevoranFaceDetBackend*>(handle); }

}  // namespace

extern "C" const char* ZEVORAN_Face_GetVersionNumber(void) {
    std::snprintf(g_version_text, sizeof g_version_text, "%d.%d.%d", 3, 3, 0);
    return g_version_text;
}

// The flags are ignored and every handle starts with init(1, 300). A backend whose tracker fails
// to initialise is deleted before a null handle is returned.
extern "C" FACE_ENGINE_HANDLE ZEVORAN_Face_Initialize(unsigned int /*flags*/, const char* text) {
    // Nothing may leave the interface as an exception: a failed creation gives a null handle.
    try {
        auto* backend = new CZevoranFaceDetBackend(text);
        if (!backend->init(1, 300)) {
            delete backend;
            return nullptr;
        }
        return backend;
    } catch (...) {
        return nullptr;
    }
}

// After this call the handle points to freed memory and must not be passed to any other function.
// FACE_ERROR_RELEASE comes back only when the closing log line itself throws.
extern "C" int ZEVORAN_Face_Release(FACE_ENGINE_HANDLE handle) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1...............(ZEVORAN_Face_Release pHandle NULL).............");
        return FACE_ERROR_NULL;
    }
    delete backend_of(handle);
    try {
        ZLOG(kInterface, "#1..............(ZEVORAN_Face_Release).................");
    } catch (...) {
        try {
            ZLOG(kInterface, "#1...............(ZEVORAN_Face_Release invalid).............");
        } catch (...) {
        }
        return FACE_ERROR_RELEASE;
    }
    return FACE_SUCCESS;
}

int ZEVORAN_Face_SetLivenessStatus(void* handle, int status) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    return backend_of(handle)->set_alive_detection(status);
}

// Any mask value is accepted; only a null handle fails.
int ZEVORAN_Face_SetCheckMask(void* handle, int mask) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    backend_of(handle)->set_check_mask(mask);
    return FACE_SUCCESS;
}

extern "C" int ZEVORAN_Face_SetFacePercent(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent) {
    if (handle == nullptr) {
        ZLOG(kInterface,
             "#1...........(ZEVORAN_Face_SetFacePercent min_percent max_percent: %.2f, %.2f pHandle NULL)..........",
             min_percent, max_percent);
        return FACE_ERROR_NULL;
    }
    // The percent checks are the backend's; this function adds only the null-handle test and its
    // log line.
    return backend_of(handle)->set_face_percent(min_percent, max_percent);
}

extern "C" int ZEVORAN_Face_SetFaceFrame(FACE_ENGINE_HANDLE handle, float x, float y, float width, float height) {
    if (handle == nullptr) {
        ZLOG(kInterface,
             "#1...........(ZEVORAN_Face_SetFaceFrame x y w h: %.2f, %.2f, %.2f, %.2f pHandle NULL)..........", x, y,
             width, height);
        return FACE_ERROR_NULL;
    }
    return backend_of(handle)->set_face_frame(x, y, width, height);
}

extern "C" int ZEVORAN_Face_SetAliveType(FACE_ENGINE_HANDLE handle, unsigned char type) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1...........(ZEVORAN_Face_SetAliveType type: %d pHandle NULL)..........", type);
        return FACE_ERROR_NULL;
    }
    return backend_of(handle)->set_alive_type(type);
}

extern "C" int ZEVORAN_Face_SetLostTime(FACE_ENGINE_HANDLE handle, unsigned char seconds) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1...........(ZEVORAN_Face_SetLostTime losttime: %d pHandle NULL)..........", seconds);
        return FACE_ERROR_NULL;
    }
    return backend_of(handle)->set_face_losttime(seconds);
}

// The caller must pass a non-zero capacity in *length. The buffer is never written, and *length
// comes back as 0.
int ZEVORAN_Face_GetLog(void* handle, char* /*buffer*/, unsigned int* length) {
    // The engine keeps no per-handle log: a valid call always reports an empty one.
    if (handle == nullptr || length == nullptr || *length == 0) return FACE_ERROR_NULL;
    *length = 0;
    return FACE_SUCCESS;
}

// The action road and its kept images.

extern "C" int ZEVORAN_Face_AliveDetect(FACE_ENGINE_HANDLE handle, Image* frame, int rotation, Info* info,
                                        int reserved) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    // Nothing may leave the interface as an exception: a failure anywhere in the step is a failed frame.
    try {
        return backend_of(handle)->facedet_process(frame, rotation, info, reserved);
    } catch (const std::exception& e) {
        ZLOG(kInterface, "action road failure: %s", e.what());
    } catch (...) {
        ZLOG(kInterface, "action road failure");
    }
    // Reached only after an exception was logged, so the caller cannot tell it apart from other
    // FACE_ERROR_NULL results.
    return FACE_ERROR_NULL;
}

// Drains the action road's collected images into the caller's records. An exception while encoding
// or copying is reported as FACE_ERROR_NULL.
extern "C" int ZEVORAN_Face_GetCollectedImages(FACE_ENGINE_HANDLE handle, int width, int max_count, Image* images) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1..............(ZEVORAN_Face_GetCollectedImages pHandle NULL)...............");
        return FACE_ERROR_NULL;
    }
    ZLOG(kInterface, "#1...........(ZEVORAN_Face_GetCollectedImages)............");
    try {
        return backend_of(handle)->get_collected_images(width, max_count, images);
    } catch (...) {
        return FACE_ERROR_NULL;
    }
}

// Same contract as ZEVORAN_Face_GetCollectedImages, but reads the images the action road kept
// after processing.
extern "C" int ZEVORAN_Face_GetProcessedImages(FACE_ENGINE_HANDLE handle, int width, int max_count, Image* images) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1..............(ZEVORAN_Face_GetLogImages pHandle NULL)...............");
        return FACE_ERROR_NULL;
    }
    ZLOG(kInterface, "#1...........(ZEVORAN_Face_GetLogImages)............");
    try {
        return backend_of(handle)->get_processed_images(width, max_count, images);
    } catch (...) {
        return FACE_ERROR_NULL;
    }
}

// The handle is only tested for null; the record is released on its own, whichever handle produced
// it.
extern "C" int ZEVORAN_Face_ReleaseImage(FACE_ENGINE_HANDLE handle, Image* image) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1.............(ZEVORAN_Face_ReleaseImage pHandle NULL)................");
        return FACE_ERROR_NULL;
    }
    ZLOG(kInterface, "#1.............(ZEVORAN_Face_ReleaseImage)...............");
    return zev::release_image_record(image);
}

// The silent road and the single-image check.

extern "C" int ZEVORAN_Face_SilentDetect(FACE_ENGINE_HANDLE handle, Image* frame, int rotation, Info* info,
                                         Quality* quality, int unused) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    // The last argument is passed on, but the backend drops it before calling the silent road.
    return backend_of(handle)->facedet_silent_process(frame, rotation, info, quality, unused);
}

// The width and flags arguments are ignored; the kept frame always comes back 400 pixels wide, as
// the backend declares.
extern "C" int ZEVORAN_Face_SilentGetImage(FACE_ENGINE_HANDLE handle, int /*width*/, int /*flags*/, Image* image) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1..............(ZEVORAN_FACE_SilentGetImage pHandle NULL)...............");
        return FACE_ERROR_NULL;
    }
    ZLOG(kInterface, "#1...........(ZEVORAN_FACE_SilentGetImage)............");
    if (image == nullptr) return FACE_ERROR_NULL;  // the kept frame stays for a call with a record
    return backend_of(handle)->get_silent_image(image);
}

// A null handle gives FACE_ERROR_RELEASE here, where ZEVORAN_Face_ReleaseImage gives
// FACE_ERROR_NULL.
extern "C" int ZEVORAN_Face_SilentReleaseImage(FACE_ENGINE_HANDLE handle, Image* image) {
    if (handle == nullptr) {
        ZLOG(kInterface, "#1.............(ZEVORAN_FACE_SilentReleaseImage pHandle NULL)................");
        return FACE_ERROR_RELEASE;
    }
    ZLOG(kInterface, "#1.............(ZEVORAN_FACE_SilentReleaseImage)...............");
    return zev::release_image_record(image);
}

extern "C" int ZEVORAN_Silence_Edge(FACE_ENGINE_HANDLE handle, Image* image) {
    // With a null handle the check still runs, given no network; check_single_image decides what
    // that means.
    return zev::check_single_image(handle != nullptr ? &backend_of(handle)->silent_network() : nullptr, image);
}

// The card road (no handle: the card state is the process's).

extern "C" int ZEVORAN_IDcard_SetFrame(float x, float y, float width, float height) {
    return zev::card::set_frame(x, y, width, height);
}

// The unused and flags arguments are dropped; only the frame and the result record reach the card
// road.
extern "C" int ZEVORAN_IDcard_Detect(Image* frame, int /*unused*/, IDcard* card, int /*flags*/) {
    return zev::card::detect(frame, card);
}

extern "C" int ZEVORAN_IDcard_GetImage(Image* image, int width) { return zev::card::get_image(image, width); }

extern "C" int ZEVORAN_IDcard_ReleaseImage(Image* image) { return zev::card::release_image(image); }

// The status log and the frame encoder.

extern "C" int ZEVORAN_GetLog(Text* t) { return zev::drain_status_log(t, {kInterface, __PRETTY_FUNCTION__}); }

// t->data must come from array new, as ZEVORAN_GetLog provides it. Nulling it makes a second
// release of the same record return FACE_ERROR_RELEASE instead of freeing twice.
extern "C" int ZEVORAN_ReleaseLog(Text* t) {
    if (t == nullptr || t->data == nullptr) return FACE_ERROR_RELEASE;
    delete[] t->data;
    t->data = nullptr;
    return FACE_SUCCESS;
}

// Returns 0 for a null frame or one whose byte count is negative. Otherwise output must hold
// ZEVORAN_ENCODE_CAPACITY(width, height) bytes, the limit encode_frame is given.
int ZEVORAN_Face_Encode(Image* frame, int rotation, char* output) {
    if (frame == nullptr) return 0;
    const long long bytes = zev::frame_byte_count(*frame);
    if (bytes < 0) return 0;
    return zev::encode_frame(frame, rotation, output, ZEVORAN_ENCODE_CAPACITY(frame->width, frame->height));
}
