// The provider the host registers: it tells the host which extensions it offers, keeps one context
// record per extension name and creates the video filters. Subclasses name the provider and its
// extensions and attach the delegates.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Agora/ExtensionDelegate.h"
#include "Agora/ExtensionVideoFilter.h"
#include "Agora/host/AgoraExtensionInterfaces.h"

namespace agora::rtc::extension {

class ExtensionProvider : public IExtensionProvider {
public:
    void setExtensionControl(IExtensionControl* control) override;
    void enumerateExtensions(ExtensionMetaInfo* extension_list, int& extension_count) override;
    agora_refptr<IAudioFilter> createAudioFilter(const char* name) override;
    agora_refptr<IExtensionVideoFilter> createVideoFilter(const char* name) override;
    agora_refptr<IVideoSinkBase> createVideoSink(const char* name) override;
    void setProperty(const char* key, const char* value) override;

    // The extensions this provider offers, appended to `extensions`.
    virtual void OnPreRegisterExtensions(std::vector<ExtensionMetaInfo>& extensions) = 0;
    virtual const char* GetProviderName() = 0;
    // Attaches a delegate to a newly created filter.
    virtual void OnRegisterExtension(IExtension<VideoFrameData>* filter) = 0;

    // The context record of an extension name, or null (for tests and diagnostics).
    const ExtensionContext* context(const std::string& name) const;
    std::size_t contextCount() const { return contexts_.size(); }

protected:
    ~ExtensionProvider() override = default;

private:
    // Finds the record of `name`, creating an empty one (type 5) when there is none.
    ExtensionContext& contextFor(const std::string& name);

    std::map<std::string, ExtensionContext> contexts_;  // delegates point into it: never erased
    IExtensionControl* control_ = nullptr;
};

}  // namespace agora::rtc::extension
