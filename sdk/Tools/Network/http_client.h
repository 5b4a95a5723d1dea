// The SDK's HTTPS client on libcurl: one thread drives every transfer (a curl multi handle), at most
// two connections per host, a per-request time-out, a cap on the response body, certificate and
// host-name checks always on (trusting Settings::caFile() when set), https only, no redirects.
// Completions run on the client's thread; callers hand them on to where they belong.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Tools/ZEVTypes.h"

namespace zev::net {

struct HttpRequest {
    enum class Kind { Get, Post, Multipart };
    Kind kind = Kind::Get;
    std::string url;
    double timeoutSeconds = 60.0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;         // Post: the body, sent with `contentType`
    std::string contentType;  // Post
    // Multipart: form fields, then one file part.
    std::vector<std::pair<std::string, std::string>> formFields;
    std::string fileField, fileName, fileType;
    ZEVData fileData;
};

struct HttpResponse {
    long status = 0;
    std::string contentType;  // as the server sent it; empty when it sent none
    std::string body;
};

struct HttpError {
    int64_t code = 0;
    std::string description;
};

// Error codes of the client, numbered as phone platforms number their URL errors so that apps
// recognise them.
enum HttpErrorCode : int64_t {
    kHttpUnknown = -1,
    kHttpCancelled = -999,
    kHttpRequestNotBuilt = -1000,
    kHttpTimedOut = -1001,
    kHttpUnsupportedUrl = -1002,
    kHttpCannotFindHost = -1003,
    kHttpCannotConnect = -1004,
    kHttpConnectionLost = -1005,
    kHttpBadServerResponse = -1011,
    kHttpCannotDecodeContent = -1016,
    kHttpTooLarge = -1103,
    kHttpSecureConnectionFailed = -1200,
    kHttpServerCertificateUntrusted = -1202,
    kHttpNotJson = 3840,
};

// The client error for a finished curl transfer: its result code, curl's own detail text and
// whether the body cap stopped it. Exposed for tests.
HttpError transfer_error(int curl_code, const std::string& detail, bool too_large);

class HttpClient {
public:
    using Completion = std::function<void(std::optional<HttpResponse>, std::optional<HttpError>)>;

    static constexpr std::size_t kMaxBodyBytes = 1 << 20;
    static constexpr long kMaxConnectionsPerHost = 2;

    HttpClient();
    ~HttpClient();  // cancels and joins
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a transfer; `done` runs once, on the client's thread, with a response (any status) or
    // an error. Returns the transfer's id.
    uint64_t start(HttpRequest request, Completion done);
    // Cancels one transfer or all; each cancelled transfer completes with kHttpCancelled.
    void cancel(uint64_t id);
    void cancelAll();
    // Transfers started and not yet completed.
    std::size_t running() const;
    // Waits until every transfer has completed (tests).
    void waitIdle();
    // Cancels everything and joins the thread; the next start starts it again.
    void shutdown();

private:
    struct Transfer;
    void loop();
    bool ensureThreadLocked();
    void finish(Transfer& transfer, int curl_code);

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::thread thread_;
    bool stopping_ = false;
    uint64_t next_id_ = 1;
    std::vector<std::unique_ptr<Transfer>> pending_;  // waiting to be added by the thread
    // Cancellations in order: one id, or (all_before) every id below it, so that a cancel-all
    // never reaches a request started after it.
    struct Cancel {
        uint64_t id;
        bool all_before;
    };
    std::vector<Cancel> cancels_;
    std::size_t running_ = 0;
    void* multi_ = nullptr;  // CURLM*, used by the thread only (and for wake-ups)
};

}  // namespace zev::net
