/*
 * Keeps one ExtensionContext per extension name in an ordered map and passes the host's provider
 * calls on to the subclass hooks. enumerateExtensions gets the list from OnPreRegisterExtensions,
 * copies it out to the host and fills one record per name. createVideoFilter builds a counted
 * ExtensionVideoFilter, lets OnRegisterExtension attach its delegate, then gives that delegate a
 * pointer to the record of its name.
 */
#include "Agora/ExtensionProvider.h"

namespace agora::rtc::extension {

// operator[] default-constructs a record on first use, so a name never enumerated still gets one;
// map nodes never move, so the reference stays valid as other names are added.
ExtensionContext& ExtensionProvider::contextFor(const std::string& name) { return contexts_[name]; }

const ExtensionContext* ExtensionProvider::context(const std::string& name) const {
    auto found = contexts_.find(name);
    return found != contexts_.end() ? &found->second : nullptr;
}

void ExtensionProvider::setExtensionControl(IExtensionControl* control) {
    control_ = control;
    for (auto& entry : contexts_) entry.second.control = control;
}

void ExtensionProvider::enumerateExtensions(ExtensionMetaInfo* extension_list, int& extension_count) {
    std::vector<ExtensionMetaInfo> entries;
    OnPreRegisterExtensions(entries);
    extension_count = static_cast<int>(entries.size());
    const char* provider_name = GetProviderName();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (extension_list != nullptr) extension_list[i] = entries[i];
        // A null name is filed under the empty string, so all null names share one record.
        const std::string name = entries[i].extension_name != nullptr ? entries[i].extension_name : "";
        ExtensionContext& record = contextFor(name);
        record.provider_name = provider_name != nullptr ? provider_name : "";
        record.type = entries[i].type;
        record.extension_name = name;
        record.control = control_;
    }
}

agora_refptr<IAudioFilter> ExtensionProvider::createAudioFilter(const char*) { return nullptr; }

agora_refptr<IVideoSinkBase> ExtensionProvider::createVideoSink(const char*) { return nullptr; }

void ExtensionProvider::setProperty(const char*, const char*) {}

agora_refptr<IExtensionVideoFilter> ExtensionProvider::createVideoFilter(const char* name) {
    const std::string filter_name = name != nullptr ? name : "";
    auto* filter = new RefCountedObject<ExtensionVideoFilter>(filter_name);
    // The returned reference is the filter's first: it keeps the filter alive from here on.
    agora_refptr<IExtensionVideoFilter> reference(filter);
    OnRegisterExtension(filter);
    // Only OnRegisterExtension attaches a delegate; when it attaches none, no context is handed
    // out.
    if (auto* delegate = filter->GetDelegate()) delegate->OnCreate(&contextFor(filter_name));
    return reference;
}

}  // namespace agora::rtc::extension
