/*
 * Parses JSON with nlohmann::json's callback parser and keeps one set of member names for each
 * object still open. A name seen twice in the same object marks the text, while the same name in
 * different or nested objects does not. Parse errors are not thrown, because allow_exceptions is
 * false; they come back as a discarded value.
 */
#include "json_object.h"

#include <set>
#include <string>
#include <vector>

namespace zev::verify {

JsonObjectRead read_json_object(std::string_view text, nlohmann::json& out) {
    out = nullptr;
    try {
        // The member names of every object still open, innermost last (the parser reports in order).
        std::vector<std::set<std::string>> open;
        bool repeated = false;
        const nlohmann::json::parser_callback_t note = [&](int, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
            using Event = nlohmann::json::parse_event_t;
            if (event == Event::object_start) {
                open.emplace_back();
            } else if (event == Event::object_end) {
                if (!open.empty()) open.pop_back();
            } else if (event == Event::key && !open.empty()) {
                // `|| repeated` keeps an earlier repeat once found. For example,
                // {"a":1,"b":{"a":2},"a":3} is marked at the third "a", which repeats a name in
                // the outer set.
                repeated = !open.back().insert(parsed.get<std::string>()).second || repeated;
            }
            return true;
        };
        // The callback returns true for every event, so it only records names and never removes
        // anything from the result.
        nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), note, false);
        if (parsed.is_discarded() || !parsed.is_object()) return JsonObjectRead::NotObject;
        if (repeated) return JsonObjectRead::RepeatedName;
        out = std::move(parsed);
        return JsonObjectRead::Ok;
    } catch (const std::exception&) {
        out = nullptr;
        return JsonObjectRead::NotObject;  // out of memory while parsing
    }
}

}  // namespace zev::verify
