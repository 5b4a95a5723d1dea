// The SDK's HTTP wrapper: JSON POST and GET, a multipart image upload, cancelling the last request
// or all of them. One shared client (made on first use) with at most two connections per host,
// certificate and host-name checks always on, https only. Every callback runs on the main queue:
// "success" with the parsed JSON answer, "failure" with an error whose code and description say
// what went wrong (a status outside 200 to 299, a content type not accepted, a body that is not
// JSON or is over 1 MiB count as failures too, and so does JSON nested deeper than kMaxAnswerDepth or
// with an object that names a member twice). Class-level operations; any thread may call them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Tools/ZEVTool.h"
#include "Tools/ZEVTypes.h"
#include "zev_export.h"

namespace zev::net {
class HttpClient;
struct HttpRequest;
struct HttpResponse;
}

// The domain of the network tool's errors.
extern "C" ZEV_EXPORT const char ZEV_NETWORK_ERROR_DOMAIN[];

class ZEV_EXPORT ZEVNetworkTool {
public:
    using Success = std::function<void(const nlohmann::json& response)>;
    using Failure = std::function<void(const ZEVError& error)>;
    using HeaderFields = std::map<std::string, std::string>;

    static ZEVNetworkTool& shareTool();

    static constexpr std::size_t kMaxAnswerDepth = 512;

    // A time-out above 0 becomes the request time-out of this and every later request (60 seconds
    // before the first). The parameters are sent as compact JSON ("application/json").
    static void postWithURL(const std::string& url, const nlohmann::json& params, double timeoutInterval,
                            const std::optional<HeaderFields>& headerField, Success success, Failure failure);
    // The same with a GET; the parameters go into the URL's query.
    static void getWithURL(const std::string& url, const nlohmann::json& params, double timeoutInterval,
                           const std::optional<HeaderFields>& headerField, Success success, Failure failure);
    // A multipart form-data POST of the parameters plus one file part "image" ("image.jpg",
    // "image/jpeg"). Not remembered as the last request.
    static void uploadImageDataWithURL(const std::string& url, const nlohmann::json& params, ZEVByteView imageData,
                                       double timeoutInterval, const std::optional<HeaderFields>& headerField,
                                       Success success, Failure failure);
    // Cancels the last GET or POST (nothing when there is none); its failure gets code -999.
    static void cancel();
    // Cancels every running request.
    static void cancelAll();

    // The configured client, made on first use.
    zev::net::HttpClient& manager();
    // The last GET or POST started (0: none).
    uint64_t task() const { return task_.load(); }
    double requestTimeout() const { return timeout_.load(); }

    // Requests started whose callbacks have not been queued yet (tests and demos; not exported).
    ZEV_HIDDEN std::size_t runningRequests();
    // Waits until every request has finished and its callback has run (tests, demos; not exported).
    ZEV_HIDDEN void waitIdle();
    // Cancels everything and ends the client's thread; it starts again on the next request.
    void shutdown();

    // Content types the answer may carry.
    static bool acceptableContentType(const std::string& contentType);
    // The answer of a finished transfer: the parsed JSON, or the error the failure callback gets.
    static bool readResponse(const zev::net::HttpResponse& response, nlohmann::json& json, ZEVError& error);

private:
    ZEVNetworkTool();
    void setTimeoutIfPositive(double seconds);
    uint64_t startRequest(zev::net::HttpRequest request, Success success, Failure failure);

    std::once_flag manager_once_;
    std::unique_ptr<zev::net::HttpClient> manager_;
    std::atomic<uint64_t> task_{0};
    std::atomic<double> timeout_{60.0};
};
