// The video filter the host creates: it forwards the host's filter calls to its delegate and hands
// every frame back unchanged, as a new frame that the host's memory pool builds from the same data.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Agora/ExtensionDelegate.h"
#include "Agora/host/AgoraExtensionInterfaces.h"

namespace agora::rtc::extension {

// A named extension that owns its delegate.
template <typename FrameData>
class IExtension {
public:
    explicit IExtension(std::string name) : name_(std::move(name)) {}
    virtual ~IExtension() = default;

    virtual const char* getName() const { return name_.c_str(); }
    // Takes the delegate into shared ownership, dropping the one held before.
    virtual void SetDelegate(ExtensionDelegate<FrameData>* delegate) { delegate_.reset(delegate); }
    virtual ExtensionDelegate<FrameData>* GetDelegate() const { return delegate_.get(); }

private:
    std::string name_;
    std::shared_ptr<ExtensionDelegate<FrameData>> delegate_;
};

class ExtensionVideoFilter : public IExtension<VideoFrameData>, public IExtensionVideoFilter {
public:
    explicit ExtensionVideoFilter(std::string name) : IExtension<VideoFrameData>(std::move(name)) {}

    // The filter's own operations.
    void getProcessMode(ProcessMode& mode, bool& independent_thread) override;
    int start(agora_refptr<Control> control) override;
    int stop() override;
    void getVideoFormatWanted(VideoFrameData::Type& type, RawPixelBuffer::Format& format) override;
    int pendVideoFrame(agora_refptr<IVideoFrame> frame) override;
    int adaptVideoFrame(agora_refptr<IVideoFrame> in, agora_refptr<IVideoFrame>& out) override;
    void setEnabled(bool enable) override;
    bool isEnabled() const override;
    int setProperty(const char* key, const void* buf, size_t buf_size) override;
    int getProperty(const char* key, void* buf, size_t buf_size) const override;
    bool onDataStreamWillStart() override;
    void onDataStreamWillStop() override;

    // Fixed answers of the host interface.
    int adaptVideoFrame(const media::base::VideoFrame& in, media::base::VideoFrame& out) override;
    bool isExternal() override { return true; }
    bool isExtensionFilter() override { return true; }
    bool getRotationApplied() override { return false; }

protected:
    ~ExtensionVideoFilter() override = default;

private:
    ExtensionConfig config() const;
    agora_refptr<Control> control() const;
    // Steps shared by both frame roads: the new frame built from `in`'s data, or an empty
    // reference (with the result to answer) when the filter does not process the frame.
    agora_refptr<IVideoFrame> passFrame(const agora_refptr<IVideoFrame>& in, ProcessMode wanted, int& result);

    // start (a host thread) replaces the control while the video thread reads it.
    mutable std::mutex control_mutex_;
    agora_refptr<Control> control_;
};

}  // namespace agora::rtc::extension
