// The SDK's JSON writer. It writes like the phone platform's writer does in its compact form:
// "/" as "\/", control characters as "\b", "\f", "\n", "\r", "\t" or "\u00XX", other characters
// as they are (UTF-8). Only objects and arrays may stand at the top; text must be valid UTF-8
// and numbers finite.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zev {

// Writes `value` with no blank or line break between tokens. False (with a reason) when the
// value cannot be written.
bool write_json(const nlohmann::json& value, std::string& out, std::string& error);

}  // namespace zev
