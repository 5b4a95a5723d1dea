// The host's extension interfaces: the filter interfaces an extension implements, the provider
// interface that hands filters to the host, and the host's extension control (provider
// registration and event firing). Operations are listed in the order of their table slots.
#pragma once

#include <cstddef>

#include "Agora/host/AgoraRefCounted.h"
#include "Agora/host/AgoraVideoFrame.h"

namespace agora::rtc {

class IExtensionProvider;

// The host's side of the extension road.
class IExtensionControl {
public:
    // Registers a provider under a vendor name; the host keeps its own reference.
    virtual int registerProvider(const char* vendor, agora_refptr<IExtensionProvider> provider) = 0;
    // Passes an event of an extension to the app: four NUL-terminated texts.
    virtual int fireEvent(const char* vendor, const char* extension, const char* key, const char* value) = 0;

protected:
    virtual ~IExtensionControl() = default;
};

class IAudioFilter : public RefCountInterface {
protected:
    ~IAudioFilter() override = default;
};

class IVideoSinkBase : public RefCountInterface {
protected:
    ~IVideoSinkBase() override = default;
};

class IVideoFilterBase : public RefCountInterface {
public:
    // The older frame road; answers a ProcessResult value.
    virtual int adaptVideoFrame(const media::base::VideoFrame& in, media::base::VideoFrame& out) = 0;
    virtual void setEnabled(bool enable) = 0;
    virtual bool isEnabled() const = 0;
    virtual int setProperty(const char* key, const void* buf, size_t buf_size) = 0;
    virtual int getProperty(const char* key, void* buf, size_t buf_size) const = 0;
    virtual bool onDataStreamWillStart() = 0;
    virtual void onDataStreamWillStop() = 0;

protected:
    ~IVideoFilterBase() override = default;
};

class IVideoFilter : public IVideoFilterBase {
public:
    virtual bool isExternal() = 0;

protected:
    ~IVideoFilter() override = default;
};

class IExtensionVideoFilter : public IVideoFilter {
public:
    // How the host hands frames over: kSync through adaptVideoFrame (a result frame handed back in
    // the same call), kAsync through pendVideoFrame (the filter delivers frames itself).
    enum ProcessMode {
        kSync = 0,
        kAsync = 1,
    };
    // Results of the frame calls.
    enum ProcessResult {
        kSuccess = 0,
        kBypass = 1,  // the frame was not processed by the filter
        kDrop = 2,
    };

    // The host's per-filter services, given with start.
    class Control : public RefCountInterface {
    public:
        virtual int deliverVideoFrame(agora_refptr<IVideoFrame> frame) = 0;
        virtual agora_refptr<IVideoFrameMemoryPool> getMemoryPool() = 0;

    protected:
        ~Control() override = default;
    };

    using IVideoFilterBase::adaptVideoFrame;

    virtual bool isExtensionFilter() = 0;
    virtual void getProcessMode(ProcessMode& mode, bool& independent_thread) = 0;
    virtual int start(agora_refptr<Control> control) = 0;
    virtual int stop() = 0;
    virtual void getVideoFormatWanted(VideoFrameData::Type& type, RawPixelBuffer::Format& format) = 0;
    virtual int pendVideoFrame(agora_refptr<IVideoFrame> frame) = 0;
    virtual int adaptVideoFrame(agora_refptr<IVideoFrame> in, agora_refptr<IVideoFrame>& out) = 0;
    virtual bool getRotationApplied() = 0;

protected:
    ~IExtensionVideoFilter() override = default;
};

class IExtensionProvider : public RefCountInterface {
public:
    enum EXTENSION_TYPE {
        AUDIO_FILTER = 0,
        VIDEO_PRE_PROCESSING_FILTER = 1,
        VIDEO_POST_PROCESSING_FILTER = 2,
        AUDIO_SINK = 3,
        VIDEO_SINK = 4,
        UNKNOWN = 5,
    };
    // One extension a provider offers; the name stays valid for the life of the process.
    struct ExtensionMetaInfo {
        EXTENSION_TYPE type = UNKNOWN;
        const char* extension_name = nullptr;
    };

    virtual void setExtensionControl(IExtensionControl* control) = 0;
    // Fills the host's array (room for every entry) and sets `count` to the number of entries.
    virtual void enumerateExtensions(ExtensionMetaInfo* extension_list, int& extension_count) = 0;
    virtual agora_refptr<IAudioFilter> createAudioFilter(const char* name) = 0;
    virtual agora_refptr<IExtensionVideoFilter> createVideoFilter(const char* name) = 0;
    virtual agora_refptr<IVideoSinkBase> createVideoSink(const char* name) = 0;
    virtual void setProperty(const char* key, const char* value) = 0;

protected:
    ~IExtensionProvider() override = default;
};

}  // namespace agora::rtc
