/*
 * Builds the encrypted verification request and turns the server's answer or a transport failure
 * into one VerificationEvent. build_verification_request checks the credentials in a fixed order
 * and stops at the first failure, so when several are missing only the earliest is reported. Only
 * after every check passes does it write the inner JSON, encrypt it with the decoded secret and
 * wipe the plain text. answer_event reads the reply strictly, and a malformed shape gets the same
 * event code as a network failure.
 */
#include "SilentAuth/verification_request.h"

#include <openssl/crypto.h>

#include <limits>

#include "SilentAuth/refusal_messages.h"
#include "Tools/Network/http_client.h"
#include "Tools/ZEVCryptoTool.h"
#include "Tools/ZEVTool.h"
#include "Tools/base64_codec.h"
#include "event_table.h"

namespace zev::sdk {

namespace {

constexpr std::size_t kPhotoLine = 64;

// The decoded secret, wiped when it goes.
struct KeyBytes {
    ZEVData bytes;
    // Running at the end of the enclosing scope, this clears the key on every return of
    // build_verification_request, refusals included.
    ~KeyBytes() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

VerificationEvent not_built(const char* why) {
    return transport_event(zev::net::kHttpRequestNotBuilt, std::string("The request could not be built (") + why + ")");
}

VerificationEvent malformed(const char* why) {
    return transport_event(zev::net::kHttpBadServerResponse,
                           std::string("The verification answer is not in the expected form (") + why + ")");
}

}  // namespace

// Skips each continuation byte (10xxxxxx) and counts a lead byte F0 to F4 as two units. Example:
// "a😀" is 61 F0 9F 98 80, giving 1 + 2 = 3.
std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += (c >= 0xF0 && c <= 0xF4) ? 2 : 1;
    }
    return units;
}

std::string photo_text(ZEVByteView jpeg) {
    const std::string line = zev::base64_encode(jpeg.data(), jpeg.size());
    std::string text;
    // Reserves two bytes per 64 characters: 130 characters reserve 4 extra bytes for their two
    // breaks, while at an exact multiple of 64 the guess is two bytes over.
    text.reserve(line.size() + line.size() / kPhotoLine * 2);
    // append clamps at the end, so the last line may be shorter; no CR LF follows it, and an empty
    // photo gives empty text.
    for (std::size_t at = 0; at < line.size(); at += kPhotoLine) {
        if (at > 0) text += "\r\n";
        text.append(line, at, kPhotoLine);
    }
    return text;
}

VerificationRequest build_verification_request(const VerificationCredentials& credentials, ZEVByteView jpeg,
                                               const std::string& trade_date) {
    VerificationRequest request;
    if (!credentials.appKey) {
        request.refusal = VerificationEvent{kEventNoAppKey, event_message(kEventNoAppKey, std::nullopt)};
        return request;
    }
    if (!credentials.appSecret) {
        request.refusal = VerificationEvent{kEventNoAppSecret, event_message(kEventNoAppSecret, std::nullopt)};
        return request;
    }
    if (!credentials.requestId || credentials.requestId->empty()) {
        request.refusal = VerificationEvent{kEventBadRequestId, "requestId不能为空"};
        return request;
    }
    // Counted in UTF-16 units, so 50 ASCII characters pass but 26 characters above U+FFFF (52
    // units) are refused.
    if (utf16_length(*credentials.requestId) > kMaxRequestIdUnits) {
        request.refusal = VerificationEvent{kEventBadRequestId, "requestId长度不能超50"};
        return request;
    }
    KeyBytes key;
    // A failed decode leaves key.bytes empty, which the size check below refuses with the same
    // bad-secret event.
    if (auto decoded = ZEVCryptoTool::base64DecodedDataWithString(std::string_view(*credentials.appSecret))) {
        key.bytes = std::move(*decoded);
    }
    if (key.bytes.size() < kKeyBytes) {
        request.refusal = VerificationEvent{kEventBadAppSecret, "请查看appSecret是否正确"};
        return request;
    }

    const nlohmann::json inner = {
        {"photo", photo_text(jpeg)},
        {"trade_date", trade_date},
        {"trans_id", *credentials.appKey + "_" + *credentials.requestId},
    };
    std::optional<std::string> inner_text = ZEVTool::convertToJsonData(inner);
    if (!inner_text) {
        request.refusal = not_built("the inner JSON could not be written");
        return request;
    }
    std::optional<std::string> cipher = ZEVCryptoTool::ZEVAESEncrypt(std::string_view(*inner_text), ZEVByteView(key.bytes));
    // The plain text, photo and trans_id included, is wiped before the result is checked, so it is
    // cleared on failure too.
    OPENSSL_cleanse(inner_text->data(), inner_text->size());
    if (!cipher || cipher->empty()) {
        request.refusal = not_built("the encryption failed");
        return request;
    }
    request.body = {{"app_key", *credentials.appKey}, {"data_content", std::move(*cipher)}};
    return request;
}

VerificationEvent answer_event(const nlohmann::json& answer) {
    if (!answer.is_object()) return malformed("not a JSON object");
    bool success = false;  // a missing "success" counts as false
    if (auto it = answer.find("success"); it != answer.end()) {
        if (!it->is_boolean()) return malformed("\"success\" is not a boolean");
        success = it->get<bool>();
    }
    if (success) {
        // Only a numeric code proves anything: a missing or odd "data" or "code" is no verdict.
        auto data = answer.find("data");
        if (data == answer.end() || !data->is_object()) return malformed("\"data\" is not an object");
        auto code = data->find("code");
        if (code == data->end() || !(code->is_number_integer() || code->is_number_unsigned())) {
            return malformed("\"data\".\"code\" is not an integer");
        }
        // An unsigned value above INT32_MAX, such as 3000000000, is refused here; after this check
        // get<int64_t> below cannot lose the value.
        const bool in_range = code->is_number_unsigned()
                                  ? code->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                                  : code->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                        code->get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (!in_range) return malformed("\"data\".\"code\" is out of range");
        const int32_t value = static_cast<int32_t>(code->get<int64_t>());
        // Any other in-range code, negative ones included, is a refusal whose text comes from
        // refusal_message.
        if (value == 0) return VerificationEvent{kEventLive, event_message(kEventLive, std::nullopt)};
        return VerificationEvent{kEventServerRefused, refusal_message(value)};
    }
    std::string message;  // an absent (or null) message is the empty text
    // Reached when "success" is false or missing; a present "errorMsg" that is neither null nor a
    // string makes the answer malformed.
    if (auto it = answer.find("errorMsg"); it != answer.end() && !it->is_null()) {
        if (!it->is_string()) return malformed("\"errorMsg\" is not a text");
        message = it->get<std::string>();
    }
    return VerificationEvent{kEventServerRefused, std::move(message)};
}

// Example: code 7 with "timed out" gives "Network ErrorCode:7, Message:timed out".
VerificationEvent transport_event(int64_t code, const std::string& description) {
    return VerificationEvent{kEventTransportFailed,
                             "Network ErrorCode:" + std::to_string(code) + ", Message:" + description};
}

}  // namespace zev::sdk
