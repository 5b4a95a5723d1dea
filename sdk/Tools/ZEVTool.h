// Small conversions of the SDK: error objects, the device description, time texts, Base64 text,
// compact JSON text and the persistent device identifier. Class-level operations only.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Tools/ZEVTypes.h"
#include "zev_export.h"

// The SDK's error domain, "ZEVErrorDomain".
extern "C" ZEV_EXPORT const char ZEV_ERROR_DOMAIN[];

// Key of the description in an error's user information.
extern "C" ZEV_EXPORT const char ZEV_LOCALIZED_DESCRIPTION_KEY[];

using ZEVUserInfo = std::map<std::string, std::string>;

// An error object: domain, code and user information.
struct ZEV_EXPORT ZEVError {
    std::string domain;
    int64_t code = 0;
    ZEVUserInfo userInfo;

    // The text under ZEV_LOCALIZED_DESCRIPTION_KEY (empty when there is none).
    std::string localizedDescription() const;
};

class ZEV_EXPORT ZEVTool {
public:
    ZEVTool() = delete;

    // An error in "ZEVErrorDomain" with that code and userInfo(errorInfo).
    static ZEVError errorWithCode(int64_t code, const std::string& errorInfo);
    // {ZEV_LOCALIZED_DESCRIPTION_KEY: text}
    static ZEVUserInfo userInfo(const std::string& text);

    // "<machine>_<system name><system version>_<app version>_iOS", with the character at index 16
    // removed when it is a blank.
    static std::string machineName();

    // Milliseconds since 1970-01-01 00:00 UTC, rounded to a whole number ("%.f").
    static std::string timeStamp();

    // "yyyyMMddHHmmss" of the local wall-clock time plus 8 seconds.
    static std::string timeStr();

    // Standard Base64 text, one line.
    static std::string base64forData(ZEVByteView data);

    // The JSON text of an object with every blank and line feed removed (also inside strings);
    // nothing when it cannot be written (the reason goes to the console).
    static std::optional<std::string> convertToJsonData(const nlohmann::json& dictionary);

    // The device identifier kept in the secret store (service: the bundle identifier, account
    // "zev_user_uuid"), made from the vendor identifier on first use; nothing when the store
    // holds none even after writing.
    static std::optional<std::string> deviceId();
};
