/*
 * The one extension control of the process, which the loaded library reaches through the C entry
 * points at the end. registerProviderEntry and declareProviderVersion append records, and
 * getAgoraExtensionControl hands out the singleton unless it has been made unavailable. Through
 * that control the library then registers providers and fires events. Registration records and
 * providers share mutex_, while the listener has its own mutex, so a firing thread never holds the
 * registration lock while it calls out. Null vendor strings are stored as empty ones.
 */
#include "host_control.h"

namespace zev::testhost {

HostControl& HostControl::instance() {
    // Never destroyed: extension threads may still fire events while the process exits.
    static HostControl* control = new HostControl();
    return *control;
}

int HostControl::registerProvider(const char* vendor, agora::agora_refptr<agora::rtc::IExtensionProvider> provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Providers under one vendor accumulate in registration order, and a null vendor files them
    // under the empty key.
    providers_[vendor != nullptr ? vendor : ""].push_back(provider);
    return 0;
}

int HostControl::fireEvent(const char* vendor, const char* extension, const char* key, const char* value) {
    // The event is recorded before the listener runs, so a listener that looks at the log already
    // finds it.
    HostEvent event = parse_event(vendor, extension, key, value);
    events_.record(event);
    EventListener listener;
    {
        std::lock_guard<std::mutex> lock(listener_mutex_);
        // The listener is copied under its lock, so another thread may replace it with
        // setEventListener while this copy runs.
        listener = listener_;
    }
    if (listener) listener(event);  // outside the lock: the listener may drive the extension
    return 0;
}

void HostControl::setEventListener(EventListener listener) {
    std::lock_guard<std::mutex> lock(listener_mutex_);
    listener_ = std::move(listener);
}

void HostControl::addEntry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({vendor != nullptr ? vendor : "", entry});
}

void HostControl::addVersion(const char* vendor, agora::rtc::ExtensionVersion version) {
    std::lock_guard<std::mutex> lock(mutex_);
    versions_.push_back({vendor != nullptr ? vendor : "", version});
}

std::vector<ProviderEntry> HostControl::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<DeclaredVersion> HostControl::versions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return versions_;
}

std::vector<agora::agora_refptr<agora::rtc::IExtensionProvider>> HostControl::providers(const std::string& vendor) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = providers_.find(vendor);
    // An unknown vendor gives an empty list; otherwise the caller gets copied references that keep
    // the providers alive.
    if (found == providers_.end()) return {};
    return found->second;
}

void HostControl::dropProviders() {
    std::map<std::string, std::vector<agora::agora_refptr<agora::rtc::IExtensionProvider>>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The map is swapped out under the lock, and the references are released when `dropped`
        // goes out of scope after the lock is gone, so code run by a provider's release cannot
        // block on mutex_.
        dropped.swap(providers_);
    }
}

}  // namespace zev::testhost

// The host's entry points, found by the extension library when it is loaded.
extern "C" {

AGORA_HOST_API void registerProviderEntry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry) {
    zev::testhost::HostControl::instance().addEntry(vendor, entry);
}

AGORA_HOST_API void declareProviderVersion(const char* vendor, agora::rtc::ExtensionVersion version) {
    zev::testhost::HostControl::instance().addVersion(vendor, version);
}

AGORA_HOST_API agora::rtc::IExtensionControl* getAgoraExtensionControl() {
    zev::testhost::HostControl& control = zev::testhost::HostControl::instance();
    // Null once setAvailable(false) has been called, so the library finds no control to register
    // with.
    return control.available() ? &control : nullptr;
}

}
