/*
 * Wraps the host's three C entry points. They are declared weak, so their addresses are null when
 * no loaded library defines them, and each wrapper checks its own address before calling, so
 * without a host it does nothing and reports that.
 */
#include "Agora/host_entry_points.h"

// Weak references: resolved against the host library at load time, null when there is none.
extern "C" {
__attribute__((weak)) void registerProviderEntry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry);
__attribute__((weak)) void declareProviderVersion(const char* vendor, agora::rtc::ExtensionVersion version);
__attribute__((weak)) agora::rtc::IExtensionControl* getAgoraExtensionControl();
}

namespace zev::agora_host {

bool host_present() {
    // All three entry points are required: a host that defines only some of them counts as absent.
    return registerProviderEntry != nullptr && declareProviderVersion != nullptr &&
           getAgoraExtensionControl != nullptr;
}

bool register_provider_entry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry) {
    if (registerProviderEntry == nullptr) return false;
    registerProviderEntry(vendor, entry);
    return true;
}

bool declare_provider_version(const char* vendor, agora::rtc::ExtensionVersion version) {
    if (declareProviderVersion == nullptr) return false;
    declareProviderVersion(vendor, version);
    return true;
}

agora::rtc::IExtensionControl* extension_control() {
    return getAgoraExtensionControl != nullptr ? getAgoraExtensionControl() : nullptr;
}

}  // namespace zev::agora_host
