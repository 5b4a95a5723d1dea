// What must hold for a verification server's answer body: the network tool hands on only JSON
// objects or arrays in which no object names a member twice, and the answer becomes event 0 only
// for "success" true with the integer "code" 0; other answers become 3002 with their text or 3001.
// Shared by the libFuzzer harness and the server test that replays the seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "SilentAuth/ZEVSilentAuthTool.h"
#include "SilentAuth/verification_request.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "Tools/Network/http_client.h"
#include "event_table.h"

namespace zev::fuzz {

inline std::size_t json_members(const nlohmann::json& value) {
    if (!value.is_structured()) return 0;
    std::size_t members = value.is_object() ? value.size() : 0;
    for (const auto& item : value) members += json_members(item);
    return members;
}

inline bool is_int32(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (v.is_number_integer()) {
        const int64_t n = v.get<int64_t>();
        return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
    }
    return false;
}

// The member `name` of an object, or null.
inline const nlohmann::json* member_of(const nlohmann::json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(name);
    return found == value.end() ? nullptr : &*found;
}

// "data"."code" as a 32-bit number, when the answer holds one.
inline std::optional<int32_t> answer_code(const nlohmann::json& answer) {
    const nlohmann::json* data = member_of(answer, "data");
    const nlohmann::json* code = data != nullptr ? member_of(*data, "code") : nullptr;
    if (code == nullptr || !is_int32(*code)) return std::nullopt;
    return static_cast<int32_t>(code->get<int64_t>());
}

inline std::string check_http_answer(const unsigned char* data, std::size_t size) {
    net::HttpResponse response;
    response.status = 200;
    response.contentType = "application/json;charset=UTF-8";
    response.body.assign(reinterpret_cast<const char*>(data), size);
    nlohmann::json answer;
    ZEVError error;
    if (!ZEVNetworkTool::readResponse(response, answer, error)) {
        if (error.code != net::kHttpNotJson) return "an unreadable body gave another error than not-JSON";
        return answer.is_null() ? "" : "a refused body left a value";
    }
    if (!answer.is_object() && !answer.is_array()) return "handed on a value that is neither an object nor an array";
    // Every member name the parser met is still there: none was overwritten by a later one.
    std::size_t names = 0;
    const auto counted = nlohmann::json::parse(
        response.body,
        [&](int, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if (event == nlohmann::json::parse_event_t::key) ++names;
            return true;
        },
        false);
    if (counted.is_discarded() || names != json_members(answer)) return "handed on an answer with a repeated name";

    const sdk::VerificationEvent event = sdk::answer_event(answer);
    const nlohmann::json* success = member_of(answer, "success");
    const bool said_success = success != nullptr && success->is_boolean() && success->get<bool>();
    const std::optional<int32_t> code = answer_code(answer);
    if (event.code == sdk::kEventLive) {
        return said_success && code == 0 ? "" : "event 0 without \"success\" true and \"code\" 0";
    }
    if (event.code == sdk::kEventServerRefused) {
        if (said_success) {
            if (!code || *code == 0) return "3002 for a success without a refusal code";
            return event.message == ZEVSilentAuthTool::getErrorMsgWithErrorCode(*code) ? ""
                                                                                       : "3002 with another text than the code's";
        }
        if (!answer.is_object() || (success != nullptr && !success->is_boolean())) {
            return "3002 for an answer not in the server's form";
        }
        const nlohmann::json* message = member_of(answer, "errorMsg");
        if (message != nullptr && !message->is_null() && !message->is_string()) return "3002 for an \"errorMsg\" that is no text";
        const std::string expected = message != nullptr && message->is_string() ? message->get<std::string>() : "";
        return event.message == expected ? "" : "3002 with another text than \"errorMsg\"";
    }
    if (event.code == sdk::kEventTransportFailed) {
        return event.message.rfind("Network ErrorCode:", 0) == 0 ? "" : "3001 without the transport text";
    }
    return "an answer became an event other than 0, 3001 or 3002";
}

}  // namespace zev::fuzz
