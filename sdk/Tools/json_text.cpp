#include "Tools/json_text.h"

#include <cmath>
#include <cstdio>

#include "Tools/utf8.h"

namespace zev {

namespace {

bool write_string(const std::string& s, std::string& out, std::string& error) {
    if (!is_valid_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size())) {
        error = "JSON text is not valid UTF-8";
        return false;
    }
    out += '"';
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", c);
                    out += code;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return true;
}

bool write_value(const nlohmann::json& v, std::string& out, std::string& error) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: out += "null"; return true;
        case nlohmann::json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: out += v.dump(); return true;
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(v.get<double>())) {
                error = "invalid number in JSON write";
                return false;
            }
            out += v.dump();
            return true;
        case nlohmann::json::value_t::string: return write_string(v.get_ref<const std::string&>(), out, error);
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ',';
                first = false;
                if (!write_value(item, out, error)) return false;
            }
            out += ']';
            return true;
        }
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                if (!write_string(it.key(), out, error)) return false;
                out += ':';
                if (!write_value(it.value(), out, error)) return false;
            }
            out += '}';
            return true;
        }
        default:
            error = "unsupported value in JSON write";
            return false;
    }
}

}  // namespace

bool write_json(const nlohmann::json& value, std::string& out, std::string& error) {
    out.clear();
    error.clear();
    if (!value.is_object() && !value.is_array()) {
        error = "invalid top-level type in JSON write";
        return false;
    }
    if (!write_value(value, out, error)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace zev
