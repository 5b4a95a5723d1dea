#include "Agora/zevoran_alive_extension_provider.h"

#include "Agora/host_entry_points.h"
#include "Agora/zevoran_alive_extension_delegate.h"
#include "zevoran_framework_version.h"

namespace agora::rtc::extension {

namespace {
constexpr const char* kVendor = "zevoran";
constexpr const char* kExtensionName = "alive";
}  // namespace

void ZEVORANExtensionProvider::OnPreRegisterExtensions(std::vector<ExtensionMetaInfo>& extensions) {
    ExtensionMetaInfo alive;
    alive.type = VIDEO_PRE_PROCESSING_FILTER;
    alive.extension_name = kExtensionName;
    extensions.push_back(alive);
}

const char* ZEVORANExtensionProvider::GetProviderName() { return kVendor; }

void ZEVORANExtensionProvider::OnRegisterExtension(IExtension<VideoFrameData>* filter) {
    filter->SetDelegate(new ZEVORANExtensionDelegate());
}

void register_zevoran_to_agora() {
    IExtensionControl* control = zev::agora_host::extension_control();
    ExtensionVersion version;
    version.major_v = ZEVORAN_FRAMEWORK_VERSION_MAJOR;
    version.minor_v = ZEVORAN_FRAMEWORK_VERSION_MINOR;
    version.micro_v = ZEVORAN_FRAMEWORK_VERSION_MICRO;
    zev::agora_host::declare_provider_version(kVendor, version);
    if (control == nullptr) return;
    // The local reference goes at the end of this scope, leaving the host's own reference alone.
    agora_refptr<IExtensionProvider> provider(new RefCountedObject<ZEVORANExtensionProvider>());
    control->registerProvider(kVendor, provider);
}

// Runs when the library is loaded: the host records the registration function and calls it once
// it is ready. Nothing else of the kit starts here.
__attribute__((constructor)) static void _zevoran_provider_entry() {
    zev::agora_host::register_provider_entry(kVendor, register_zevoran_to_agora);
}

}  // namespace agora::rtc::extension
