/*
 * Builds SDK error objects and small texts from platform information, time, Base64 and JSON
 * helpers. It also keeps the device identifier in the platform secret store, with the bundle
 * identifier as the service.
 */
#include "Tools/ZEVTool.h"

#include <sys/time.h>

#include <ctime>

#include "Platform/console.h"
#include "Platform/installed_secret_store.h"
#include "Platform/settings.h"
#include "Platform/system_info.h"
#include "Tools/base64_codec.h"
#include "Tools/json_text.h"
#include "Tools/tool_time.h"

extern "C" const char ZEV_ERROR_DOMAIN[] = "ZEVErrorDomain";
extern "C" const char ZEV_LOCALIZED_DESCRIPTION_KEY[] = "NSLocalizedDescription";

namespace {
constexpr char kDeviceIdAccount[] = "zev_user_uuid";
}

std::string ZEVError::localizedDescription() const {
    auto it = userInfo.find(ZEV_LOCALIZED_DESCRIPTION_KEY);
    return it == userInfo.end() ? std::string() : it->second;
}

ZEVError ZEVTool::errorWithCode(int64_t code, const std::string& errorInfo) {
    return ZEVError{ZEV_ERROR_DOMAIN, code, userInfo(errorInfo)};
}

ZEVUserInfo ZEVTool::userInfo(const std::string& text) { return ZEVUserInfo{{ZEV_LOCALIZED_DESCRIPTION_KEY, text}}; }

std::string ZEVTool::machineName() {
    const zev::platform::SystemInfo info = zev::platform::system_info();
    std::string text = info.machine + "_" + info.systemName + info.systemVersion + "_" +
                       zev::platform::Settings::appVersion() + "_iOS";
    return zev::drop_blank_at_16(std::move(text));
}

std::string ZEVTool::timeStamp() {
    timeval now {};
    gettimeofday(&now, nullptr);
    // Seconds and microseconds are joined into fractional seconds before millisecond_stamp formats
    // them; tv_sec 1 with tv_usec 500000 gives 1.5.
    return zev::millisecond_stamp(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) * 1e-6);
}

std::string ZEVTool::timeStr() { return zev::request_time_text(std::time(nullptr)); }

std::string ZEVTool::base64forData(ZEVByteView data) { return zev::base64_encode(data.data(), data.size()); }

std::optional<std::string> ZEVTool::convertToJsonData(const nlohmann::json& dictionary) {
    std::string text;
    std::string error;
    if (!zev::write_json(dictionary, text, error)) {
        zev::platform::console_write(error);
        return std::nullopt;
    }
    // The compact form: no blank and no line feed anywhere, string contents included.
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\n') compact += c;
    }
    return compact;
}

std::optional<std::string> ZEVTool::deviceId() {
    auto store = zev::platform::secret_store();
    const std::string service = zev::platform::Settings::bundleIdentifier();
    // The vendor identifier is written only when no value is stored yet, so later calls keep
    // returning the first one. The second read also reports a failed write as nothing.
    if (!store->read(service, kDeviceIdAccount)) {
        store->write(service, kDeviceIdAccount, zev::platform::vendor_identifier());
    }
    return store->read(service, kDeviceIdAccount);
}
