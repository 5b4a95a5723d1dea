// What must hold when the host hands the kit a property value: values over the length or depth
// limit are refused before parsing, what is taken is an object or an array that writes and reads
// back the same, and only a taken "set_property" object with a text "appKey" changes the app key.
// Input layout: one byte whose lowest bit picks the key ("set_property" or another), then the
// value. Shared by the libFuzzer harness and the SDK test that replays the seed corpus.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Tools/json_text.h"
#include "ZEVManager.h"

namespace zev::fuzz {

inline std::size_t json_depth(const nlohmann::json& value) {
    if (!value.is_structured()) return 0;
    std::size_t deepest = 0;
    for (const auto& item : value) deepest = std::max(deepest, json_depth(item));
    return deepest + 1;
}

inline std::string check_property(const unsigned char* data, std::size_t size) {
    if (size == 0) return "";
    const std::string key = (data[0] & 1) != 0 ? "set_property" : "other";
    const std::string_view value(reinterpret_cast<const char*>(data) + 1, size - 1);

    nlohmann::json parsed;
    const JsonLimits limits{ZEVManager::kMaxPropertyBytes, ZEVManager::kMaxPropertyDepth, false};
    const JsonRead read = read_json(value, limits, parsed);
    if (value.size() > ZEVManager::kMaxPropertyBytes && read != JsonRead::TooLarge) return "an over-long value was read";
    if (read == JsonRead::RepeatedName) return "property values may repeat names";
    if (read == JsonRead::Ok) {
        if (!parsed.is_object() && !parsed.is_array()) return "took a value that is neither an object nor an array";
        if (json_depth(parsed) > ZEVManager::kMaxPropertyDepth) return "took a value nested beyond the limit";
        nlohmann::json again;
        std::string text;
        try {
            text = parsed.dump();
        } catch (const std::exception&) {
            return "a value that was read cannot be written";
        }
        if (read_json(text, {text.size(), ZEVManager::kMaxPropertyDepth, false}, again) != JsonRead::Ok || again != parsed) {
            return "a value that was read does not read back the same";
        }
    }

    ZEVManager& manager = ZEVManager::manager();
    std::optional<std::string> expected = manager.appKey();
    if (read == JsonRead::Ok && key == "set_property" && parsed.is_object()) {
        const auto member = parsed.find("appKey");
        if (member != parsed.end() && member->is_string()) expected = member->get<std::string>();
    }
    ZEVManager::setPropertyWithKey(std::string_view(key), value);
    if (manager.appKey() != expected) return "the stored app key is not the one the value carried";
    return "";
}

}  // namespace zev::fuzz
