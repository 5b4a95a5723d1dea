// What a filter needs from the code behind it: the delegate interface, the configuration record
// it answers, and the per-extension context record that the provider keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Agora/host/AgoraExtensionInterfaces.h"

namespace agora::rtc::extension {

// One record per extension name, held by the provider; delegates point into it.
struct ExtensionContext {
    std::string provider_name;
    int32_t type = IExtensionProvider::UNKNOWN;  // 5 until the extension is enumerated
    std::string extension_name;
    IExtensionControl* control = nullptr;  // not owned; null until the host gave one
};

// How the delegate wants its frames; the asker zeroes it first.
struct ExtensionConfig {
    int32_t process_mode;         // IExtensionVideoFilter::ProcessMode
    bool independent_thread;      // the host calls the filter on a thread of its own
    int32_t frame_type;           // VideoFrameData::Type
    int32_t pixel_format;         // RawPixelBuffer::Format
};

template <typename FrameData>
class ExtensionDelegate {
public:
    virtual ~ExtensionDelegate() = default;
    virtual void OnCreate(ExtensionContext* context) = 0;
    virtual void OnDestroy() = 0;
    virtual void OnStart() = 0;
    virtual void OnStop() = 0;
    virtual void SetEnabled(bool enable) = 0;
    virtual bool IsEnabled() = 0;
    virtual int SetProperty(const char* key, const void* buf, size_t buf_size) = 0;
    virtual int GetProperty(const char* key, void* buf, size_t buf_size) = 0;
    // Answers 0 when the frame was not taken.
    virtual int ProcessFrame(const FrameData& frame) = 0;
    virtual void GetExtensionConfig(ExtensionConfig& config) = 0;
};

}  // namespace agora::rtc::extension
