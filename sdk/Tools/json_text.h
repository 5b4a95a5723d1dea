// The SDK's JSON writer, and its reader of JSON text that comes from outside the kit.
//
// The writer: It writes like the phone platform's writer does in its compact form:
// "/" as "\/", control characters as "\b", "\f", "\n", "\r", "\t" or "\u00XX", other characters
// as they are (UTF-8). Only objects and arrays may stand at the top; text must be valid UTF-8
// and numbers finite.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zev {

// Writes `value` with no blank or line break between tokens. False (with a reason) when the
// value cannot be written.
bool write_json(const nlohmann::json& value, std::string& out, std::string& error);

// What a reader takes from outside text.
struct JsonLimits {
    std::size_t maxBytes;  // longer text is refused unread
    std::size_t maxDepth;  // arrays and objects nested deeper are refused before parsing
    bool uniqueNames;      // an object that names a member twice is refused
};

enum class JsonRead {
    Ok,
    TooLarge,
    TooDeep,
    RepeatedName,
    NotJson  // not JSON text, or a top level that is neither an object nor an array
};

// Parses `text`, whose top level must be an object or an array. The length and the nesting depth
// are checked on the raw text first, so text over either limit costs one pass and no allocation.
// `out` is null unless Ok. Never throws (out of memory while parsing reads as NotJson).
JsonRead read_json(std::string_view text, const JsonLimits& limits, nlohmann::json& out);

}  // namespace zev
