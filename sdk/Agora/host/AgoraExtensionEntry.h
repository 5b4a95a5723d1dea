// The host's plain entry points for extension providers. The host library defines them; an
// extension library calls them (see Agora/host_entry_points.h for how the kit reaches them).
#pragma once

#include "Agora/host/AgoraExtensionInterfaces.h"

#define AGORA_HOST_API __attribute__((visibility("default")))

namespace agora::rtc {

// A provider's version as declared to the host.
struct ExtensionVersion {
    int major_v = 0;
    int minor_v = 0;
    int micro_v = 0;
};

// A provider's registration function, run by the host once it takes providers.
using agora_ext_entry_func_t = void (*)();

}  // namespace agora::rtc

extern "C" {
// Records a provider's registration function under its vendor name.
AGORA_HOST_API void registerProviderEntry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry);
// Declares a provider's version.
AGORA_HOST_API void declareProviderVersion(const char* vendor, agora::rtc::ExtensionVersion version);
// The host's extension control, or null while none exists.
AGORA_HOST_API agora::rtc::IExtensionControl* getAgoraExtensionControl();
}
