// The verification endpoint: POST /antispoofingApi/face/v8/faceVerify with the JSON body
// {"app_key", "data_content"}. It refuses what a careful server refuses (method, path, content
// type, JSON shape, a member named twice, unknown app key, data that does not decrypt, an inner
// JSON of the wrong shape, a trans_id that does not belong to the app key, a malformed or stale
// trade_date, a trans_id and trade_date taken before: a replay), decodes the
// photo, looks for exactly one face in it and, by default, lets the single-image liveness check
// decide whether that face is live. Answers: {"success": true, "data": {"code": N}}
// once the photo was examined (0: one face), {"success": false, "errorMsg": text} when the request
// was refused; protocol errors also carry an HTTP error status.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http_message.h"
#include "photo_check.h"
#include "seen_requests.h"

namespace zev::verify {

struct ServiceConfig {
    std::map<std::string, std::vector<unsigned char>> appKeys;  // app key -> AES key (16 bytes)
    long tradeDateWindowSeconds = 300;
    bool singleImageCheck = true;     // run the single-image check and report it
    bool singleImageGate = true;      // let it decide: not live is code 1, no verdict code 9
    std::size_t replayMemory = SeenRequests::kDefaultCapacity;  // requests remembered at most
};

// Reads {"apps": [{"app_key": k, "app_secret": base64}], "trade_date_window_seconds": n,
// "single_image_check": "off" | "report" | "gate" (the default)}; false with a reason on anything else.
bool parse_config(const std::string& text, ServiceConfig& config, std::string& error);

// What the server made of one request (its log line; tests read it too).
struct Observation {
    int status = 0;
    bool success = false;
    int code = -1;              // data.code when success
    std::string refusal;        // errorMsg when not success
    std::string transId;        // empty until decrypted
    int photoWidth = 0;         // 0 until decoded
    int photoHeight = 0;
    std::string detail;         // the photo check's account
    int singleImage = -1;
};

class VerificationService {
public:
    static constexpr const char* kPath = "/antispoofingApi/face/v8/faceVerify";
    static constexpr int kMaxPhotoSide = 4096;
    static constexpr std::size_t kMaxRequestIdUnits = 50;

    explicit VerificationService(ServiceConfig config)
        : config_(std::move(config)), seen_requests_(config_.replayMemory) {}

    HttpReply handle(const HttpRequest& request);
    // Called after each request with what was made of it (any thread).
    void setObserver(std::function<void(const Observation&, const std::vector<unsigned char>& photo)> observer);
    // The wall clock (tests move it).
    void setClock(std::function<std::time_t()> clock);

private:
    HttpReply answer(const HttpRequest& request, Observation& seen, std::vector<unsigned char>& photo);
    // The steps of an answer: each gives the reply of a refusal, or nothing to go on.
    std::optional<HttpReply> refuse_framing(const HttpRequest& request, Observation& seen) const;
    std::optional<HttpReply> open_content(const HttpRequest& request, nlohmann::json& inner, Observation& seen);
    std::optional<HttpReply> refuse_replay(const std::string& app_key, const std::string& trans_id,
                                           const std::string& trade_date, Observation& seen);
    HttpReply examine_photo(const nlohmann::json& inner, Observation& seen, std::vector<unsigned char>& photo);

    ServiceConfig config_;
    SeenRequests seen_requests_;
    PhotoCheck photos_;
    std::mutex observer_mutex_;
    std::function<void(const Observation&, const std::vector<unsigned char>&)> observer_;
    std::function<std::time_t()> clock_ = [] { return std::time(nullptr); };
};

// Pieces of the check, exposed for tests.
// AES-128-ECB with PKCS#7 padding: false for a length that is not a whole number of blocks or bad padding.
bool decrypt_aes128_ecb(const std::vector<unsigned char>& key, const std::vector<unsigned char>& cipher,
                        std::string& plain);
// Strict Base64; with `allow_line_breaks` CR and LF between characters are skipped.
bool decode_base64(const std::string& text, bool allow_line_breaks, std::vector<unsigned char>& out);
// "yyyyMMddHHmmss" local time: the instant it names; false when it names none.
bool parse_trade_date(const std::string& text, std::time_t& at);
// The width and height a JPEG's frame header announces; false when the bytes are no JPEG.
bool jpeg_size(const std::vector<unsigned char>& bytes, int& width, int& height);

}  // namespace zev::verify
