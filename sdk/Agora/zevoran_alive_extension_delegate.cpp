/*
 * Backs the alive filter by handing the host's start, stop, properties and frames to ZEVManager's
 * static calls, and answers fixed values everywhere else. GetExtensionConfig asks for synchronous
 * processing of BGRA raw pixels on an independent thread. ProcessFrame always answers 1, so the
 * filter always goes on to build an output frame. The context pointer from OnCreate is only
 * stored.
 */
#include "Agora/zevoran_alive_extension_delegate.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "Agora/trace.h"
#include "Tools/utf8.h"
#include "ZEVManager.h"

namespace agora::rtc::extension {

namespace {

// A property text: the bytes up to the first NUL and at most `size` of them, read as UTF-8.
// Bytes that are not UTF-8 give no text at all.
std::optional<std::string_view> property_text(const char* bytes, std::size_t size) {
    if (bytes == nullptr) return std::nullopt;
    const void* nul = std::memchr(bytes, '\0', size);
    // Without a NUL in the first size bytes, all size bytes are taken; for example, bytes a, b,
    // NUL, c with size 4 give length 2.
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
    if (!zev::is_valid_utf8(reinterpret_cast<const unsigned char*>(bytes), length)) return std::nullopt;
    return std::string_view(bytes, length);
}

}  // namespace

void ZEVORANExtensionDelegate::OnCreate(ExtensionContext* context) { context_ = context; }

void ZEVORANExtensionDelegate::OnDestroy() { zev::sdk::trace("OnDestroy"); }

void ZEVORANExtensionDelegate::OnStart() {
    ZEVManager::start();
    zev::sdk::trace("OnStart");
}

void ZEVORANExtensionDelegate::OnStop() {
    ZEVManager::destroy();
    zev::sdk::trace("OnStop");
}

void ZEVORANExtensionDelegate::SetEnabled(bool) { zev::sdk::trace("SetEnabled"); }

bool ZEVORANExtensionDelegate::IsEnabled() { return true; }

int ZEVORANExtensionDelegate::SetProperty(const char* key, const void* buf, size_t buf_size) {
    // strlen already stops at the NUL, so only the UTF-8 check can reject the key; a null or
    // non-UTF-8 key or value reaches the manager as nullopt.
    const auto key_text = key != nullptr ? property_text(key, std::strlen(key)) : std::nullopt;
    const auto value_text = property_text(static_cast<const char*>(buf), buf_size);
    ZEVManager::setPropertyWithKey(key_text, value_text);
    // Answers 0 even when a text was rejected.
    return 0;
}

int ZEVORANExtensionDelegate::GetProperty(const char*, void*, size_t) { return -1; }

int ZEVORANExtensionDelegate::ProcessFrame(const VideoFrameData& frame) {
    ZEVManager::setImageWidth(frame.width, frame.height, frame.pixels.size, frame.pixels.data);
    return 1;
}

void ZEVORANExtensionDelegate::GetExtensionConfig(ExtensionConfig& config) {
    config.process_mode = IExtensionVideoFilter::kSync;
    config.independent_thread = true;
    config.frame_type = VideoFrameData::kRawPixels;
    config.pixel_format = RawPixelBuffer::kBGRA;
}

}  // namespace agora::rtc::extension
