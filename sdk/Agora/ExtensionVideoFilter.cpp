/*
 * Forwards the host's filter calls to the filter's delegate, or answers defaults when it has none:
 * kBypass for frames, -1 for properties, false for isEnabled and a value-initialized config. The
 * delegate's ExtensionConfig is read afresh on each call and sets the process mode, the threading
 * and the wanted frame format. Frames take one of two roads by mode: adaptVideoFrame (kSync) hands
 * the new frame back through out, and pendVideoFrame (kAsync) delivers it through the Control
 * given to start. Both roads build that frame with the host's memory pool, so start must come
 * before any frame is processed.
 */
#include "Agora/ExtensionVideoFilter.h"

#include "Agora/trace.h"

namespace agora::rtc::extension {

ExtensionConfig ExtensionVideoFilter::config() const {
    ExtensionConfig config{};
    if (auto* delegate = GetDelegate()) delegate->GetExtensionConfig(config);
    return config;
}

agora_refptr<IExtensionVideoFilter::Control> ExtensionVideoFilter::control() const {
    std::lock_guard<std::mutex> lock(control_mutex_);
    return control_;
}

void ExtensionVideoFilter::getProcessMode(ProcessMode& mode, bool& independent_thread) {
    zev::sdk::trace("ExtensionVideoFilter::getProcessMode");
    const ExtensionConfig wanted = config();
    mode = static_cast<ProcessMode>(wanted.process_mode);
    independent_thread = wanted.independent_thread;
}

void ExtensionVideoFilter::getVideoFormatWanted(VideoFrameData::Type& type, RawPixelBuffer::Format& format) {
    const ExtensionConfig wanted = config();
    type = static_cast<VideoFrameData::Type>(wanted.frame_type);
    format = static_cast<RawPixelBuffer::Format>(wanted.pixel_format);
}

int ExtensionVideoFilter::start(agora_refptr<Control> control) {
    zev::sdk::trace("ExtensionVideoFilter::start");
    {
        std::lock_guard<std::mutex> lock(control_mutex_);
        // Assigning only when the pointer differs skips an AddRef/Release pair when the host
        // passes the same control again.
        if (control_.get() != control.get()) control_ = control;
    }
    if (auto* delegate = GetDelegate()) delegate->OnStart();
    return 0;
}

int ExtensionVideoFilter::stop() {
    zev::sdk::trace("ExtensionVideoFilter::stop");
    if (auto* delegate = GetDelegate()) delegate->OnStop();
    return 0;
}

agora_refptr<IVideoFrame> ExtensionVideoFilter::passFrame(const agora_refptr<IVideoFrame>& in, ProcessMode wanted,
                                                          int& result) {
    result = kBypass;
    auto* delegate = GetDelegate();
    if (delegate == nullptr || !in) return nullptr;
    // A filter configured for kAsync answers kBypass to adaptVideoFrame, and one configured for
    // kSync does the same to pendVideoFrame.
    if (config().process_mode != wanted) return nullptr;
    VideoFrameData data;
    in->getVideoFrameData(data);
    // A delegate answering 0 lets the frame pass unprocessed, so the result stays kBypass.
    if (delegate->ProcessFrame(data) == 0) return nullptr;
    agora_refptr<Control> kept = control();
    if (!kept) return nullptr;  // no start yet
    agora_refptr<IVideoFrameMemoryPool> pool = kept->getMemoryPool();
    if (!pool) return nullptr;
    // The delegate gets data by const reference, so the new frame carries the same description and
    // pixel pointer that were read from in.
    agora_refptr<IVideoFrame> frame = pool->createVideoFrame(data, nullptr, 0);
    // When the pool builds no frame, the result stays kBypass.
    if (frame) result = kSuccess;
    return frame;
}

int ExtensionVideoFilter::adaptVideoFrame(agora_refptr<IVideoFrame> in, agora_refptr<IVideoFrame>& out) {
    int result = kBypass;
    agora_refptr<IVideoFrame> frame = passFrame(in, kSync, result);
    // out is left untouched unless a frame was built.
    if (result == kSuccess) out = frame;
    return result;
}

int ExtensionVideoFilter::pendVideoFrame(agora_refptr<IVideoFrame> in) {
    int result = kBypass;
    agora_refptr<IVideoFrame> frame = passFrame(in, kAsync, result);
    if (result != kSuccess) return result;
    agora_refptr<Control> kept = control();
    kept->deliverVideoFrame(frame);
    return kSuccess;
}

int ExtensionVideoFilter::adaptVideoFrame(const media::base::VideoFrame&, media::base::VideoFrame&) {
    return kBypass;
}

void ExtensionVideoFilter::setEnabled(bool enable) {
    if (auto* delegate = GetDelegate()) delegate->SetEnabled(enable);
}

bool ExtensionVideoFilter::isEnabled() const {
    auto* delegate = GetDelegate();
    return delegate != nullptr && delegate->IsEnabled();
}

int ExtensionVideoFilter::setProperty(const char* key, const void* buf, size_t buf_size) {
    auto* delegate = GetDelegate();
    return delegate != nullptr ? delegate->SetProperty(key, buf, buf_size) : -1;
}

int ExtensionVideoFilter::getProperty(const char* key, void* buf, size_t buf_size) const {
    auto* delegate = GetDelegate();
    return delegate != nullptr ? delegate->GetProperty(key, buf, buf_size) : -1;
}

bool ExtensionVideoFilter::onDataStreamWillStart() {
    zev::sdk::trace("ExtensionVideoFilter::onDataStreamWillStart");
    return true;
}

void ExtensionVideoFilter::onDataStreamWillStop() { zev::sdk::trace("ExtensionVideoFilter::onDataStreamWillStop"); }

}  // namespace agora::rtc::extension
