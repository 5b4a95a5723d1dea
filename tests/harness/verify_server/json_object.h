// The verification server's reading of JSON objects from clients: the request body and its
// decrypted content. An object that names a member twice is refused, as the kit refuses such an
// answer: which of the two values counts would depend on the reader.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace zev::verify {

enum class JsonObjectRead {
    Ok,
    NotObject,    // not JSON text, or JSON whose top level is not an object
    RepeatedName  // some object in it names a member twice
};

// `out` is null unless Ok. Never throws.
JsonObjectRead read_json_object(std::string_view text, nlohmann::json& out);

}  // namespace zev::verify
