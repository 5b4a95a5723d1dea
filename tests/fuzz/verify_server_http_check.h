// What must hold when the verification server reads a request: a complete head ends at the first
// blank line within the head cap, with at most the header cap of lower-case token names and values
// free of line breaks; the body length it takes stays within the body cap. A whole request then goes
// to the verification service, and its body also as the decrypted content of a request of a known
// app (so that the fuzzer reaches past the encryption): every answer is in the server's form, a body
// or content that names a member twice is refused, and the same request sent again is never
// examined (a replay). Shared by the libFuzzer harness and the server test that replays the seeds.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "http_message.h"
#include "verification_service.h"

namespace zev::fuzz {

constexpr const char* kFuzzApp = "fuzz";
constexpr const char* kFuzzKey = "0123456789abcdef";
// The fixed time of the service's clock, as a trade_date: seeds carry it to pass the date check.
constexpr const char* kFuzzTradeDate = "20260101120000";

inline std::string head_broken(std::string_view buffer, const verify::HttpRequest& request, std::size_t head_bytes) {
    const std::size_t blank_line = buffer.find("\r\n\r\n");
    if (blank_line == std::string_view::npos || head_bytes != blank_line + 4) return "the head does not end at the blank line";
    if (head_bytes > verify::kMaxHeadBytes) return "a head beyond the cap";
    if (request.headers.size() > verify::kMaxHeaders) return "more headers than the cap";
    if (request.method.empty() || request.target.empty() || request.target[0] != '/') return "no method or target";
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || std::any_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isupper(c) != 0 || c == ':' || c <= ' ' || c >= 0x7F;
            })) {
            return "a header name that is not a lower-case token";
        }
        if (value.find_first_of("\r\n") != std::string::npos) return "a header value with a line break";
    }
    return "";
}

// Whether JSON text names a member twice in some object: the names the parser meets, against the
// members left once a later value has overwritten an earlier one.
inline bool names_a_member_twice(const std::string& text) {
    std::size_t names = 0;
    const nlohmann::json parsed = nlohmann::json::parse(
        text,
        [&](int, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if (event == nlohmann::json::parse_event_t::key) ++names;
            return true;
        },
        false);
    std::size_t members = 0;
    const std::function<void(const nlohmann::json&)> count = [&](const nlohmann::json& v) {
        if (v.is_object()) members += v.size();
        if (v.is_structured()) {
            for (const auto& item : v) count(item);
        }
    };
    count(parsed);
    return parsed.is_object() && names != members;
}

// The answer is in the server's form: {"success": true, "data": {"code": n}} with status 200, or
// {"success": false, "errorMsg": text}.
inline std::string answer_broken(const verify::HttpReply& reply) {
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    if (!answer.is_object() || !answer.contains("success") || !answer["success"].is_boolean()) {
        return "an answer not in the server's form";
    }
    if (!answer["success"].get<bool>()) {
        return answer.value("errorMsg", nlohmann::json()).is_string() ? "" : "a refusal without its text";
    }
    if (reply.status != 200) return "an examined request with an error status";
    const nlohmann::json code = answer.value("data", nlohmann::json::object()).value("code", nlohmann::json());
    return code.is_number_integer() ? "" : "an examined request without its code";
}

inline std::string encrypted_content(const std::string& plain) {
    std::string cipher(plain.size() + 32, '\0');
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kFuzzKey), nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    std::string text(4 * ((static_cast<std::size_t>(n + tail) + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(cipher.data()), n + tail);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// The service's configuration: the one app, the photo examined without the single-image check.
inline verify::ServiceConfig fuzz_config() {
    verify::ServiceConfig config;
    config.appKeys[kFuzzApp].assign(kFuzzKey, kFuzzKey + 16);
    config.singleImageCheck = false;
    config.singleImageGate = false;
    return config;
}

inline std::string body_broken(const std::string& body) {
    verify::HttpRequest request;
    request.method = "POST";
    request.target = verify::VerificationService::kPath;
    request.headers = {{"content-type", "application/json"}};
    request.body = body;
    // A service of its own per input, so the replay memory starts empty; its clock at kFuzzTradeDate.
    verify::VerificationService service(fuzz_config());
    std::time_t now = 0;
    verify::parse_trade_date(kFuzzTradeDate, now);
    service.setClock([now] { return now; });
    const verify::HttpReply given = service.handle(request);
    if (std::string broken = answer_broken(given); !broken.empty()) return broken;
    if (names_a_member_twice(body) && given.status != 400) return "a body naming a member twice was not refused";

    // The same bytes as the content of a request of the known app, sent twice.
    request.body = nlohmann::json({{"app_key", kFuzzApp}, {"data_content", encrypted_content(body)}}).dump();
    const verify::HttpReply first = service.handle(request);
    if (std::string broken = answer_broken(first); !broken.empty()) return broken;
    if (names_a_member_twice(body) && first.body.find("names a member twice") == std::string::npos) {
        return "content naming a member twice was not refused";
    }
    const verify::HttpReply again = service.handle(request);
    if (std::string broken = answer_broken(again); !broken.empty()) return broken;
    if (again.body.find("\"success\":true") != std::string::npos) return "a replayed request was examined";
    return "";
}

inline std::string check_verify_server_http(const unsigned char* data, std::size_t size) {
    const std::string_view buffer(reinterpret_cast<const char*>(data), size);
    verify::HttpRequest request;
    std::size_t head_bytes = 0;
    const verify::HeadStatus status = verify::parse_head(buffer, request, head_bytes);
    switch (status) {
        case verify::HeadStatus::NeedMore:
            if (buffer.find("\r\n\r\n") != std::string_view::npos) return "asked for more after a blank line";
            return size <= verify::kMaxHeadBytes ? "" : "asked for more beyond the head cap";
        case verify::HeadStatus::TooLarge:
        case verify::HeadStatus::Malformed: return "";
        case verify::HeadStatus::Complete: break;
    }
    if (std::string broken = head_broken(buffer, request, head_bytes); !broken.empty()) return broken;
    std::size_t length = 0;
    verify::HttpReply refusal;
    if (!verify::body_length(request, length, refusal)) {
        const int s = refusal.status;
        return s == 400 || s == 411 || s == 413 || s == 501 ? "" : "a refusal with an unexpected status";
    }
    if (length > verify::kMaxBodyBytes) return "a body length over the cap";
    if (!request.hasHeader("content-length") && length != 0) return "a body length without Content-Length";
    if (size - head_bytes < length) return "";  // the rest of the body has not arrived
    return body_broken(std::string(buffer.substr(head_bytes, length)));
}

}  // namespace zev::fuzz
