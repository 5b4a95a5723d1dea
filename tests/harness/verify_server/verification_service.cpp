/*
 * Serves the face-verification endpoint. handle runs answer, which calls refuse_framing,
 * open_content (which ends in refuse_replay) and examine_photo in that order. Each step either
 * returns a reply that ends the request or lets the next step run, and every step writes what it
 * found into one Observation. Refusals of the method, path, content type and outer JSON carry an
 * HTTP error status, and so does a full replay memory (503). Later refusals and every examined
 * photo come back with status 200 and a JSON success flag. The free functions below decode Base64,
 * decrypt AES-128-ECB, parse trade dates and read JPEG sizes for those steps.
 */
#include "verification_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "json_object.h"

namespace zev::verify {

namespace {

// Content type of every reply built by refused and examined.
constexpr const char* kJsonType = "application/json;charset=UTF-8";

// A refusal after the framing checks: HTTP 200 with success false and errorMsg. The same text is
// kept in seen.refusal, so the observer sees what the client was told.
HttpReply refused(const std::string& message, Observation& seen) {
    seen.refusal = message;
    return HttpReply{200, kJsonType, nlohmann::json({{"success", false}, {"errorMsg", message}}).dump()};
}

// Marks the request as examined: HTTP 200, success true and data.code. The code is also stored in
// seen for the observer.
HttpReply examined(int code, Observation& seen) {
    seen.success = true;
    seen.code = code;
    return HttpReply{200, kJsonType, nlohmann::json({{"success", true}, {"data", {{"code", code}}}}).dump()};
}

// Base64 is decoded here by the server's own code, not the kit's codec: the server stands in for
// the real verification peer, so a fault in the kit's encoder must not be cancelled out by the same
// fault on this side. The photo field may also carry line breaks, as MIME encoders write them.
int base64_value(unsigned char c) {
    // Maps one Base64 alphabet character to its 6-bit value, e.g. 'a' gives 26 and '/' gives 63.
    // Anything else gives -1, including '=', which decode_base64 handles before calling this.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Counts the UTF-16 code units a UTF-8 text would take. Continuation bytes (10xxxxxx) are skipped,
// and a lead byte of 0xF0 or above starts a four-byte sequence that needs a surrogate pair.
// Example: "a" (1 byte), "é" (2 bytes) and one four-byte character give 1 + 1 + 2 = 4.
std::size_t utf16_units(const std::string& utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// True when at lies no more than window seconds before or after now, both ends included, compared
// as double seconds through difftime. Example with window 300: 300 s ahead passes, 301 s ahead
// fails.
bool within_window(std::time_t at, std::time_t now, long window) {
    const double apart = std::difftime(at, now);
    return apart <= static_cast<double>(window) && apart >= -static_cast<double>(window);
}

// Reads a big-endian 16-bit value from b[at] and b[at + 1]; the caller must keep at + 1 in range.
// Example: 0x01 0xE0 gives 480.
uint16_t be16(const std::vector<unsigned char>& b, std::size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

}  // namespace

// Each app's secret must decode to at least 16 bytes; only its first 16 become the AES key, and
// the decoded copy is wiped afterwards. A repeated app_key keeps the later secret, because the map
// entry is reassigned. Absent optional members leave config's current values. On the first bad
// member it returns false, and config may already hold the apps read before it.
bool parse_config(const std::string& text, ServiceConfig& config, std::string& error) {
    // Parses without exceptions (third argument false): invalid text yields a discarded value,
    // which then fails is_object.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("apps") || !json["apps"].is_array()) {
        error = "the configuration must be a JSON object with an \"apps\" array";
        return false;
    }
    for (const nlohmann::json& app : json["apps"]) {
        // value() with a null default, so a missing member is rejected as not a string instead of
        // throwing.
        if (!app.is_object() || !app.value("app_key", nlohmann::json()).is_string() ||
            !app.value("app_secret", nlohmann::json()).is_string()) {
            error = "every app needs the texts \"app_key\" and \"app_secret\"";
            return false;
        }
        std::vector<unsigned char> secret;
        if (!decode_base64(app["app_secret"].get<std::string>(), false, secret) || secret.size() < 16) {
            error = "an app secret is not Base64 of at least 16 bytes";
            return false;
        }
        config.appKeys[app["app_key"].get<std::string>()].assign(secret.begin(), secret.begin() + 16);
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    // Checked after the loop so that an empty "apps" array is refused as well.
    if (config.appKeys.empty()) {
        error = "no app is configured";
        return false;
    }
    if (auto window = json.find("trade_date_window_seconds"); window != json.end()) {
        // Negative and fractional values are rejected. A window of 0 accepts only a trade_date in
        // the clock's own second.
        if (!window->is_number_integer() || window->get<long>() < 0) {
            error = "\"trade_date_window_seconds\" must be a whole number of seconds";
            return false;
        }
        config.tradeDateWindowSeconds = window->get<long>();
    }
    if (auto check = json.find("single_image_check"); check != json.end()) {
        // A non-string value becomes "", which fails the mode test below.
        const std::string mode = check->is_string() ? check->get<std::string>() : "";
        if (mode != "off" && mode != "report" && mode != "gate") {
            error = "\"single_image_check\" must be \"off\", \"report\" or \"gate\"";
            return false;
        }
        // "report" runs the check without letting it decide, "gate" runs it and lets it decide,
        // and "off" does neither.
        config.singleImageCheck = mode != "off";
        config.singleImageGate = mode == "gate";
    }
    return true;
}

// Each character adds 6 bits to acc, which is masked to 24 bits, and a byte is emitted whenever 8
// or more bits are pending; fewer than 8 bits left at the end are dropped. Example "TWE=": T, W
// and E give 18 bits, two bytes are emitted, 2 bits are dropped, and 4 characters with one pad
// pass the final test. out is cleared first and may hold partial bytes after a failure.
bool decode_base64(const std::string& text, bool allow_line_breaks, std::vector<unsigned char>& out) {
    out.clear();
    // Only a reservation; the exact size depends on the padding.
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    std::size_t chars = 0;
    std::size_t pads = 0;
    for (unsigned char c : text) {
        // Skipped line breaks count toward neither chars nor the length test.
        if (allow_line_breaks && (c == '\r' || c == '\n')) continue;
        // chars counts '=' too, so padding takes part in the multiple-of-4 test.
        ++chars;
        if (c == '=') {
            ++pads;
            continue;
        }
        if (pads > 0) return false;  // "=" only at the end
        const int v = base64_value(c);
        if (v < 0) return false;
        // acc only needs the pending low bits; masking keeps the shift from growing without bound.
        acc = ((acc << 6) | static_cast<unsigned>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
        }
    }
    // The length must be a multiple of 4 with at most two pads: "TWE" (3 characters) fails even
    // though it yielded two bytes.
    return chars % 4 == 0 && pads <= 2;
}

// The EVP context is freed on every path after it is created. plain is written only on success.
bool decrypt_aes128_ecb(const std::vector<unsigned char>& key, const std::vector<unsigned char>& cipher,
                        std::string& plain) {
    // ECB decrypts block by block, so the ciphertext must be one or more whole 16-byte blocks, and
    // AES-128 needs a 16-byte key.
    if (key.size() != 16 || cipher.empty() || cipher.size() % 16 != 0) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return false;
    // One block of headroom beyond the ciphertext for what the EVP calls may write.
    std::string out(cipher.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    // EVP pads with PKCS#7 by default, and DecryptFinal_ex checks and strips the padding, failing
    // on bad padding. The && chain skips the later calls once one fails.
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1 &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, cipher.data(),
                                      static_cast<int>(cipher.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        // Wipes any partly decrypted bytes before reporting failure.
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    // n bytes from Update plus tail from Final, with the padding removed. Example: a 32-byte
    // ciphertext whose last block is all padding gives 16 bytes.
    out.resize(static_cast<std::size_t>(n + tail));
    plain = std::move(out);
    return true;
}

// Digits 0–3 are the year, 4–5 the month, 6–7 the day, 8–9 the hour, 10–11 the minute and 12–13
// the second. mktime reads them as local time, with tm_isdst -1 letting the library decide
// daylight saving.
bool parse_trade_date(const std::string& text, std::time_t& at) {
    if (text.size() != 14) return false;
    for (unsigned char c : text) {
        if (std::isdigit(c) == 0) return false;
    }
    // The substrings are all digits by now, so atoi reads each field exactly.
    auto field = [&](std::size_t from, std::size_t n) { return std::atoi(text.substr(from, n).c_str()); };
    std::tm parts{};
    parts.tm_year = field(0, 4) - 1900;
    parts.tm_mon = field(4, 2) - 1;
    parts.tm_mday = field(6, 2);
    parts.tm_hour = field(8, 2);
    parts.tm_min = field(10, 2);
    parts.tm_sec = field(12, 2);
    parts.tm_isdst = -1;
    // A copy kept to compare against the fields mktime may change.
    std::tm given = parts;
    at = std::mktime(&parts);
    // mktime normalises: a month 13 or a 31 February comes back changed.
    return at != static_cast<std::time_t>(-1) && parts.tm_year == given.tm_year && parts.tm_mon == given.tm_mon &&
           parts.tm_mday == given.tm_mday && parts.tm_min == given.tm_min && parts.tm_sec == given.tm_sec;
}

// Walks the marker segments that follow the start marker FF D8; each segment's length counts its
// own 2 bytes. A frame header holds the precision at at+4, the height at at+5..6 and the width at
// at+7..8. Since at+2+length ≤ size and length ≥ 7, index at+8 lies inside the buffer. Example: FF
// C0 00 11 08 01 E0 02 80 gives height 480 and width 640.
bool jpeg_size(const std::vector<unsigned char>& b, int& width, int& height) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::size_t at = 2;
    // at + 4 ≤ size keeps the marker and both length bytes readable.
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return false;
        const unsigned char marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // TEM and the restart markers RST0–RST7 stand alone, with no length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // end or scan before any frame header
        const std::size_t length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size()) return false;
        // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share that range but are
        // not frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7) return false;
            height = be16(b, at + 5);
            width = be16(b, at + 7);
            return true;
        }
        // Skips the 2 marker bytes plus the segment, whose length includes its own length field.
        at += 2 + length;
    }
    return false;
}

// Guarded by observer_mutex_ because handle reads observer_ on request threads.
void VerificationService::setObserver(
    std::function<void(const Observation&, const std::vector<unsigned char>& photo)> observer) {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    observer_ = std::move(observer);
}

void VerificationService::setClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

// Runs answer and stamps the reply's HTTP status into the observation. It then calls a copy of the
// observer taken under the lock, so the callback runs without holding the mutex and setObserver
// can run meanwhile. photo holds whatever bytes examine_photo decoded, and stays empty when a
// refusal came first.
HttpReply VerificationService::handle(const HttpRequest& request) {
    Observation seen;
    std::vector<unsigned char> photo;
    HttpReply reply = answer(request, seen, photo);
    seen.status = reply.status;
    std::function<void(const Observation&, const std::vector<unsigned char>&)> observer;
    {
        std::lock_guard<std::mutex> lock(observer_mutex_);
        observer = observer_;
    }
    if (observer) observer(seen, photo);
    return reply;
}

// Checks the method, path and content type in that order; the first failure gives 405, 404 or 415.
std::optional<HttpReply> VerificationService::refuse_framing(const HttpRequest& request, Observation& seen) const {
    if (request.method != "POST") {
        seen.refusal = "only POST is accepted";
        return refusal_reply(405, seen.refusal);
    }
    // The query string is ignored: find returns npos when there is no '?', and substr then takes
    // the whole target.
    if (request.target.substr(0, request.target.find('?')) != kPath) {
        seen.refusal = "no such endpoint";
        return refusal_reply(404, seen.refusal);
    }
    if (media_type(request.header("content-type")) != "application/json") {
        seen.refusal = "the body must be application/json";
        return refusal_reply(415, seen.refusal);
    }
    return std::nullopt;
}

// Order of checks: the outer object (400 on repeated names or a non-object), then text app_key and
// data_content, a known app_key, Base64, decryption with that app's key, the inner shape, trans_id
// ownership and finally the replay check. These later refusals answer 200 with success false.
// inner holds the inner object for examine_photo when nothing is returned.
std::optional<HttpReply> VerificationService::open_content(const HttpRequest& request, nlohmann::json& inner,
                                                           Observation& seen) {
    nlohmann::json body;
    switch (read_json_object(request.body, body)) {
        case JsonObjectRead::Ok: break;
        case JsonObjectRead::RepeatedName:
            seen.refusal = "the body names a member twice";
            return refusal_reply(400, seen.refusal);
        case JsonObjectRead::NotObject:
            seen.refusal = "the body is not a JSON object";
            return refusal_reply(400, seen.refusal);
    }
    // Missing members become null and fail the is_string test.
    const nlohmann::json app_key = body.value("app_key", nlohmann::json());
    const nlohmann::json data_content = body.value("data_content", nlohmann::json());
    if (!app_key.is_string() || !data_content.is_string()) return refused("app_key and data_content must be texts", seen);
    const std::string key_name = app_key.get<std::string>();
    auto key = config_.appKeys.find(key_name);
    if (key == config_.appKeys.end()) return refused("unknown app_key", seen);

    std::vector<unsigned char> cipher;
    if (!decode_base64(data_content.get<std::string>(), false, cipher)) return refused("data_content is not Base64", seen);
    std::string inner_text;
    if (!decrypt_aes128_ecb(key->second, cipher, inner_text)) return refused("data_content could not be decrypted", seen);
    const JsonObjectRead read = read_json_object(inner_text, inner);
    // The decrypted text is wiped once parsed; inner keeps the parsed copy.
    OPENSSL_cleanse(inner_text.data(), inner_text.size());
    // Repeated names get their own message, ahead of the general shape message.
    if (read == JsonObjectRead::RepeatedName) return refused("data_content names a member twice", seen);
    if (read != JsonObjectRead::Ok || !inner.value("photo", nlohmann::json()).is_string() ||
        !inner.value("trade_date", nlohmann::json()).is_string() ||
        !inner.value("trans_id", nlohmann::json()).is_string()) {
        return refused("data_content does not hold the texts photo, trade_date and trans_id", seen);
    }
    const std::string trans_id = inner["trans_id"].get<std::string>();
    // trans_id must be app_key, "_" and a non-empty id of at most kMaxRequestIdUnits UTF-16 units.
    // With app_key "k1": "k1_abc" gives "abc" and passes, "k1" gives "" and is refused, and
    // "k2_abc" fails the prefix compare. The min keeps substr from throwing when trans_id is
    // shorter than the prefix.
    const std::string prefix = key_name + "_";
    const std::string request_id = trans_id.substr(std::min(trans_id.size(), prefix.size()));
    if (trans_id.compare(0, prefix.size(), prefix) != 0 || request_id.empty() ||
        utf16_units(request_id) > kMaxRequestIdUnits) {
        return refused("trans_id does not belong to app_key", seen);
    }
    // transId is recorded only once the request is known to belong to the app.
    seen.transId = trans_id;
    return refuse_replay(key_name, trans_id, inner["trade_date"].get<std::string>(), seen);
}

// Refuses a trade_date that does not parse or lies outside the window around the clock. It then
// records (app_key, trans_id, trade_date) in seen_requests_: a first sighting goes on, a repeat is
// refused with 200 and success false, and a full memory gives 503 so the client can retry later.
std::optional<HttpReply> VerificationService::refuse_replay(const std::string& app_key, const std::string& trans_id,
                                                            const std::string& trade_date, Observation& seen) {
    const std::time_t now = clock_();
    std::time_t at = 0;
    if (!parse_trade_date(trade_date, at) || !within_window(at, now, config_.tradeDateWindowSeconds)) {
        return refused("trade_date is malformed or out of range", seen);
    }
    // Once its trade_date has left the window the request is refused as stale: no need to remember it.
    const std::time_t forget_after = at + static_cast<std::time_t>(config_.tradeDateWindowSeconds);
    switch (seen_requests_.mark(app_key, trans_id, trade_date, forget_after, now)) {
        case SeenRequests::Mark::New: return std::nullopt;
        case SeenRequests::Mark::Replay: return refused("this trans_id and trade_date were already received", seen);
        case SeenRequests::Mark::Full: break;
    }
    // Reached only from the Full case.
    seen.refusal = "too many requests in the trade_date window: try again later";
    return refusal_reply(503, seen.refusal);
}

// Decodes the photo with line breaks allowed. It checks the size announced in the JPEG frame
// header against 1..kMaxPhotoSide before any full decode, then decodes with OpenCV and hands both
// forms to photos_.check. A failure before the check answers success with code 4. photo keeps the
// decoded bytes for the observer even when the photo is rejected.
HttpReply VerificationService::examine_photo(const nlohmann::json& inner, Observation& seen,
                                             std::vector<unsigned char>& photo) {
    int width = 0;
    int height = 0;
    if (!decode_base64(inner["photo"].get<std::string>(), true, photo) || !jpeg_size(photo, width, height) ||
        width < 1 || height < 1 || width > kMaxPhotoSide || height > kMaxPhotoSide) {
        seen.detail = "the photo is not a JPEG of a sane size";
        return examined(4, seen);
    }
    cv::Mat decoded;
    try {
        // imdecode may throw cv::Exception; the catch turns that into an empty result.
        decoded = cv::imdecode(photo, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        decoded.release();
    }
    if (decoded.empty()) {
        seen.detail = "the photo does not decode";
        return examined(4, seen);
    }
    seen.photoWidth = decoded.cols;
    seen.photoHeight = decoded.rows;

    const PhotoVerdict verdict = photos_.check(photo, decoded, config_.singleImageCheck);
    seen.detail = verdict.detail;
    seen.singleImage = verdict.single_image;
    // Applies only when the check found one face (code 0) and gating is on; in report mode the
    // verdict is only recorded.
    if (verdict.code == 0 && config_.singleImageGate && verdict.single_image != 1) {
        // A face the check did not call live is not passed as live: refused when judged not
        // live, a system failure when the check gave no verdict.
        if (verdict.single_image != 0) seen.detail += "; the single-image check gave no verdict";
        return examined(verdict.single_image == 0 ? 1 : 9, seen);
    }
    return examined(verdict.code, seen);
}

// Stops at the first step that returns a reply; inner is filled only by open_content.
HttpReply VerificationService::answer(const HttpRequest& request, Observation& seen, std::vector<unsigned char>& photo) {
    if (std::optional<HttpReply> refusal = refuse_framing(request, seen)) return *refusal;
    nlohmann::json inner;
    if (std::optional<HttpReply> refusal = open_content(request, inner, seen)) return *refusal;
    return examine_photo(inner, seen, photo);
}

}  // namespace zev::verify
