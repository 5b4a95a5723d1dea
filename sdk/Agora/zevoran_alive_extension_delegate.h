// The delegate behind the "alive" filter: it hands the host's start, stop, properties and frames
// to the liveness manager.
#pragma once

#include "Agora/ExtensionDelegate.h"

namespace agora::rtc::extension {

class ZEVORANExtensionDelegate : public ExtensionDelegate<VideoFrameData> {
public:
    void OnCreate(ExtensionContext* context) override;
    void OnDestroy() override;
    void OnStart() override;
    void OnStop() override;
    void SetEnabled(bool enable) override;
    bool IsEnabled() override;
    int SetProperty(const char* key, const void* buf, size_t buf_size) override;
    int GetProperty(const char* key, void* buf, size_t buf_size) override;
    int ProcessFrame(const VideoFrameData& frame) override;
    void GetExtensionConfig(ExtensionConfig& config) override;

    ExtensionContext* context() const { return context_; }

private:
    ExtensionContext* context_ = nullptr;  // inside the provider's map, not owned
};

}  // namespace agora::rtc::extension
