// The kit's way to the host's entry points. The kit ships without the host: the host library that
// loads it provides them. They are bound weakly, so the kit also loads into a process without a
// host; then there is nothing to register with and no control to send events to.
#pragma once

#include "Agora/host/AgoraExtensionEntry.h"

namespace zev::agora_host {

// True when the process has the host's entry points.
bool host_present();

// registerProviderEntry; false (nothing done) without a host.
bool register_provider_entry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry);

// declareProviderVersion; false (nothing done) without a host.
bool declare_provider_version(const char* vendor, agora::rtc::ExtensionVersion version);

// getAgoraExtensionControl; null without a host or while the host has no control.
agora::rtc::IExtensionControl* extension_control();

}  // namespace zev::agora_host
