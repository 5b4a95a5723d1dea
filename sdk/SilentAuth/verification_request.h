// The server road's pure steps: the credential checks, the encrypted request body, and the event
// that the server's answer or the transport's failure becomes. Nothing here sends or logs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Tools/ZEVTypes.h"

namespace zev::sdk {

struct VerificationCredentials {
    std::optional<std::string> appKey;
    std::optional<std::string> appSecret;
    std::optional<std::string> requestId;
};

struct VerificationEvent {
    int64_t code = 0;
    std::string message;
};

// Either the body {"app_key", "data_content"} to post, or the event that ends the attempt.
struct VerificationRequest {
    std::optional<VerificationEvent> refusal;
    nlohmann::json body;
};

constexpr std::size_t kMaxRequestIdUnits = 50;
constexpr std::size_t kKeyBytes = 16;

// Length in UTF-16 code units (a character above U+FFFF counts twice; a stray byte once).
std::size_t utf16_length(std::string_view utf8);

// The photo as the server expects it: standard Base64 in lines of 64 characters joined by CR LF.
std::string photo_text(ZEVByteView jpeg);

// Checks 1005 to 1008 in order, then builds and encrypts the inner JSON {"photo", "trade_date",
// "trans_id"} with the first 16 bytes of the decoded secret. A JSON or encryption failure ends
// the attempt with 3001 (nothing is sent).
VerificationRequest build_verification_request(const VerificationCredentials& credentials, ZEVByteView jpeg,
                                               const std::string& trade_date);

// The event of the server's answer: 0 (live), 3002 (a refusal: the code's text, or "errorMsg"
// when "success" is false) or 3001 when the answer is not in the server's form.
VerificationEvent answer_event(const nlohmann::json& answer);

// 3001 with "Network ErrorCode:%ld, Message:%@".
VerificationEvent transport_event(int64_t code, const std::string& description);

}  // namespace zev::sdk
