/*
 * Builds the JSON value for an event code from the event table and fires it through the host's
 * extension control under fixed vendor, extension and key names, fetching the control anew on each
 * call.
 */
#include "event_delivery.h"

#include "Agora/host_entry_points.h"
#include "event_table.h"

namespace zev::sdk {

namespace {
constexpr const char* kVendor = "zevoran";
constexpr const char* kExtensionName = "alive";
constexpr const char* kEventKey = "result";
}  // namespace

void deliver_event(int64_t code, ZEVTextArg message) {
    const std::string value = event_value(code, event_message(code, message));
    agora::rtc::IExtensionControl* control = zev::agora_host::extension_control();
    if (control == nullptr) return;  // no control: the event is dropped
    control->fireEvent(kVendor, kExtensionName, kEventKey, value.c_str());
}

}  // namespace zev::sdk
