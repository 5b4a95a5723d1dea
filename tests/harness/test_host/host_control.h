// The host's extension control and its records of what extensions did at load and registration
// time. One per process, like the host's own.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Agora/host/AgoraExtensionEntry.h"
#include "event_log.h"
#include "host_api.h"

namespace zev::testhost {

struct ProviderEntry {
    std::string vendor;
    agora::rtc::agora_ext_entry_func_t entry = nullptr;
};

struct DeclaredVersion {
    std::string vendor;
    agora::rtc::ExtensionVersion version;
};

class ZEV_TEST_HOST_API HostControl : public agora::rtc::IExtensionControl {
public:
    static HostControl& instance();

    int registerProvider(const char* vendor, agora::agora_refptr<agora::rtc::IExtensionProvider> provider) override;
    int fireEvent(const char* vendor, const char* extension, const char* key, const char* value) override;

    // Whether getAgoraExtensionControl yields this control (true at first).
    void setAvailable(bool available) { available_.store(available); }
    bool available() const { return available_.load(); }

    EventLog& events() { return events_; }
    // Called on the firing thread for every event, after it is recorded, like an app whose host
    // delivers events synchronously. Empty: none.
    using EventListener = std::function<void(const HostEvent&)>;
    void setEventListener(EventListener listener);

    // Registration records.
    void addEntry(const char* vendor, agora::rtc::agora_ext_entry_func_t entry);
    void addVersion(const char* vendor, agora::rtc::ExtensionVersion version);
    std::vector<ProviderEntry> entries() const;
    std::vector<DeclaredVersion> versions() const;
    // The providers registered under `vendor`, oldest first.
    std::vector<agora::agora_refptr<agora::rtc::IExtensionProvider>> providers(const std::string& vendor) const;
    // Drops every provider reference (the host lets them go).
    void dropProviders();

private:
    HostControl() = default;
    ~HostControl() override = default;

    std::atomic<bool> available_{true};
    EventLog events_;
    std::mutex listener_mutex_;
    EventListener listener_;
    mutable std::mutex mutex_;
    std::vector<ProviderEntry> entries_;
    std::vector<DeclaredVersion> versions_;
    std::map<std::string, std::vector<agora::agora_refptr<agora::rtc::IExtensionProvider>>> providers_;
};

}  // namespace zev::testhost
