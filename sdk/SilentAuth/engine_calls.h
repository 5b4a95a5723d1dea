// The engine functions the SDK calls, reached through one table so that tests and demos can put a
// scripted engine in the real one's place. The SDK calls them only under ZEVFaceDetector's lock.
#pragma once

#include "zevoran_facedet_interface.h"

namespace zev::sdk {

struct EngineCalls {
    const char* (*getVersionNumber)();
    FACE_ENGINE_HANDLE (*initialize)(unsigned int flags, const char* model_path);
    int (*setAliveType)(FACE_ENGINE_HANDLE handle, unsigned char type);
    int (*setFacePercent)(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent);
    int (*silentDetect)(FACE_ENGINE_HANDLE handle, Image* frame, int rotation, Info* info, Quality* quality,
                        int unused);
    int (*silentGetImage)(FACE_ENGINE_HANDLE handle, int width, int flags, Image* image);
    int (*silentReleaseImage)(FACE_ENGINE_HANDLE handle, Image* image);
    int (*release)(FACE_ENGINE_HANDLE handle);
};

// The table in use: the real engine unless a stand-in was installed.
const EngineCalls& engine_calls();

// The real engine's functions.
const EngineCalls& real_engine_calls();

// Installs a stand-in (copied; every entry must be set) or, with nullptr, the real engine again.
// Swap only while no engine handle is open.
void set_engine_calls(const EngineCalls* calls);

}  // namespace zev::sdk
