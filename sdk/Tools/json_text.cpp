/*
 * Reads JSON text into nlohmann::json under size, depth and unique-name limits, and writes JSON
 * values back as compact text with its own escaping. read_json checks size and bracket depth
 * before parsing, then records object names through the parser callback. write_json walks the
 * value recursively through write_value and write_string, and leaves out empty on any failure.
 */
#include "Tools/json_text.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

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
            // NaN and infinities have no JSON form, so they fail the write.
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
                // Nested values recurse, and the first failure stops the whole write with its
                // error text.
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
                // Names go through write_string, so invalid UTF-8 in a name fails the write just
                // as it does in a value.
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

// The deepest nesting of arrays and objects in `text`, counting brackets outside strings; stops
// counting once `limit` is passed. Exact for JSON text, and a bound for anything else.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    // Brackets inside strings are skipped, with backslash escapes honoured, so [{"a":"]]"}] has
    // depth 2.
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                // Stopping as soon as the limit is passed bounds the work on deeply nested text.
                if (deepest > limit) return deepest;
                break;
            case ']':
            case '}':
                // Stray closing brackets never take the depth below zero.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

}  // namespace

JsonRead read_json(std::string_view text, const JsonLimits& limits, nlohmann::json& out) {
    out = nullptr;
    if (text.size() > limits.maxBytes) return JsonRead::TooLarge;
    // Size and depth are checked on the raw text, so oversized or too deeply nested input is
    // refused without parsing.
    if (nesting_depth(text, limits.maxDepth) > limits.maxDepth) return JsonRead::TooDeep;
    try {
        // Names seen so far in each object that is open; the parser calls back in document order.
        std::vector<std::set<std::string>> open_objects;
        bool repeated = false;
        const nlohmann::json::parser_callback_t note_names = [&](int, nlohmann::json::parse_event_t event,
                                                                 nlohmann::json& parsed) {
            // With uniqueNames off, nothing is tracked and repeated names are not reported.
            if (!limits.uniqueNames) return true;
            switch (event) {
                case nlohmann::json::parse_event_t::object_start: open_objects.emplace_back(); break;
                case nlohmann::json::parse_event_t::key:
                    // A name already in the innermost open object's set marks the text as
                    // repeated. Parsing goes on, and the flag is checked only after a successful
                    // parse.
                    if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
                        repeated = true;
                    }
                    break;
                case nlohmann::json::parse_event_t::object_end:
                    if (!open_objects.empty()) open_objects.pop_back();
                    break;
                default: break;
            }
            return true;
        };
        // With allow_exceptions false, a syntax error comes back as a discarded value instead of
        // throwing. A top-level scalar also counts as NotJson.
        nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), note_names, false);
        if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return JsonRead::NotJson;
        if (repeated) return JsonRead::RepeatedName;
        out = std::move(parsed);
        return JsonRead::Ok;
    } catch (const std::exception&) {
        out = nullptr;
        return JsonRead::NotJson;
    }
}

bool write_json(const nlohmann::json& value, std::string& out, std::string& error) {
    // Both outputs are cleared first, so a caller never sees text or an error from an earlier
    // call.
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
