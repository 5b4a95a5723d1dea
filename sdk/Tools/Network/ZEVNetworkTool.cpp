/*
 * Wraps one lazily made HTTP client in a process-wide tool offering a JSON post, a query get and a
 * multipart image upload. Each call builds a request, sets the shared time-out and hands it to
 * startRequest, whose completion runs readResponse: only a 2xx status, a listed content type and
 * JSON within the limits count as success. Both callbacks run later on the main queue, build
 * failures included. task_ keeps the id of the latest post or get for cancel; uploads are not
 * recorded.
 */
#include "Tools/Network/ZEVNetworkTool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Platform/dispatch.h"
#include "Tools/Network/http_client.h"
#include "Tools/json_text.h"

// extern "C" gives the domain an unmangled symbol name for other code to refer to.
extern "C" const char ZEV_NETWORK_ERROR_DOMAIN[] = "ZEVNetworkErrorDomain";

namespace {

// Compared by acceptableContentType after it drops the parameters and spaces and lowercases the
// type.
constexpr const char* kAcceptedTypes[] = {
    "text/plain", "multipart/form-data", "application/json", "text/html",
    "image/jpeg", "image/png",           "application/octet-stream", "text/json",
};

constexpr const char* kNotJsonText = "The data couldn't be read because it isn't in the correct format.";

ZEVError network_error(int64_t code, const std::string& description) {
    return ZEVError{ZEV_NETWORK_ERROR_DOMAIN, code, ZEVTool::userInfo(description)};
}

// Runs the failure callback on the main queue (when there is one).
void fail_later(const ZEVNetworkTool::Failure& failure, ZEVError error) {
    // With no failure callback the error is dropped.
    if (!failure) return;
    zev::platform::Dispatch::main().async([failure, error] { failure(error); });
}

// Keeps letters, digits and - . _ ~; every other byte becomes %XX in upper-case hex, each byte of
// a multi-byte character on its own: a space gives %20, "é" (C3 A9) gives %C3%A9.
std::string percent_encode(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The parameters as a URL query: texts as they are, other values as their JSON text.
bool query_text(const nlohmann::json& params, std::string& query) {
    // Null params give no query; an array or scalar fails the build.
    if (params.is_null()) return true;
    if (!params.is_object()) return false;
    for (const auto& [key, value] : params.items()) {
        std::string text;
        if (value.is_string()) {
            text = value.get<std::string>();
        } else {
            std::string error;
            // Wrapping lets write_json take any value; the first and last characters, the array's
            // brackets, are then dropped, so a written "[5]" leaves "5".
            if (!zev::write_json(nlohmann::json::array({value}), text, error)) return false;
            text = text.substr(1, text.size() - 2);  // the value without the array's brackets
        }
        // With the default nlohmann::json the object's keys come in sorted order.
        if (!query.empty()) query += '&';
        query += percent_encode(key) + '=' + percent_encode(text);
    }
    return true;
}

void add_headers(zev::net::HttpRequest& request, const std::optional<ZEVNetworkTool::HeaderFields>& headers) {
    if (!headers) return;
    for (const auto& [name, value] : *headers) request.headers.emplace_back(name, value);
}

}  // namespace

ZEVNetworkTool::ZEVNetworkTool() = default;

ZEVNetworkTool& ZEVNetworkTool::shareTool() {
    // Never destroyed: completions may still arrive while the process exits.
    static ZEVNetworkTool* tool = new ZEVNetworkTool();
    return *tool;
}

zev::net::HttpClient& ZEVNetworkTool::manager() {
    // call_once makes the client exactly once, on first use from whichever thread comes first.
    std::call_once(manager_once_, [this] { manager_ = std::make_unique<zev::net::HttpClient>(); });
    return *manager_;
}

void ZEVNetworkTool::setTimeoutIfPositive(double seconds) {
    // Zero or negative keeps the previous value; a positive one stays for every later request, not
    // only this call's.
    if (seconds > 0.0) timeout_.store(seconds);
}

uint64_t ZEVNetworkTool::startRequest(zev::net::HttpRequest request, Success success, Failure failure) {
    // Read at start, so the request uses the latest positive time-out any caller has set.
    request.timeoutSeconds = timeout_.load();
    return manager().start(std::move(request), [success = std::move(success), failure = std::move(failure)](
                                                   std::optional<zev::net::HttpResponse> response,
                                                   std::optional<zev::net::HttpError> transport) {
        nlohmann::json json;
        ZEVError error;
        // readResponse runs only when a response arrived and fills error when it rejects it; with
        // no response the branch below fills error from the transport, or kHttpUnknown if even
        // that is absent.
        const bool ok = response && readResponse(*response, json, error);
        if (!response) {
            error = network_error(transport ? transport->code : zev::net::kHttpUnknown,
                                  transport ? transport->description : "unknown failure");
        }
        if (ok) {
            if (success) {
                // The parsed JSON moves into the queued task, so success receives it on the main
                // queue.
                zev::platform::Dispatch::main().async([success, json = std::move(json)] { success(json); });
            }
        } else {
            fail_later(failure, std::move(error));
        }
    });
}

void ZEVNetworkTool::postWithURL(const std::string& url, const nlohmann::json& params, double timeoutInterval,
                                 const std::optional<HeaderFields>& headerField, Success success, Failure failure) {
    ZEVNetworkTool& tool = shareTool();
    tool.setTimeoutIfPositive(timeoutInterval);
    zev::net::HttpRequest request;
    request.kind = zev::net::HttpRequest::Kind::Post;
    request.url = url;
    request.contentType = "application/json";
    add_headers(request, headerField);
    std::string error;
    // A body that can't be written ends the call with a failure callback; nothing is started and
    // task_ keeps its old id.
    if (!zev::write_json(params, request.body, error)) {
        fail_later(failure, network_error(zev::net::kHttpRequestNotBuilt, "The request could not be built (" + error + ")"));
        return;
    }
    // Overwrites the last id, so cancel reaches only the most recent post or get.
    tool.task_.store(tool.startRequest(std::move(request), std::move(success), std::move(failure)));
}

void ZEVNetworkTool::getWithURL(const std::string& url, const nlohmann::json& params, double timeoutInterval,
                                const std::optional<HeaderFields>& headerField, Success success, Failure failure) {
    ZEVNetworkTool& tool = shareTool();
    tool.setTimeoutIfPositive(timeoutInterval);
    zev::net::HttpRequest request;
    request.kind = zev::net::HttpRequest::Kind::Get;
    std::string query;
    if (!query_text(params, query)) {
        fail_later(failure, network_error(zev::net::kHttpRequestNotBuilt, "The request could not be built."));
        return;
    }
    request.url = url;
    // A url that already has a query gets "&": "x?a=1" with "b=2" becomes "x?a=1&b=2".
    if (!query.empty()) request.url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    add_headers(request, headerField);
    tool.task_.store(tool.startRequest(std::move(request), std::move(success), std::move(failure)));
}

void ZEVNetworkTool::uploadImageDataWithURL(const std::string& url, const nlohmann::json& params,
                                            ZEVByteView imageData, double timeoutInterval,
                                            const std::optional<HeaderFields>& headerField, Success success,
                                            Failure failure) {
    ZEVNetworkTool& tool = shareTool();
    tool.setTimeoutIfPositive(timeoutInterval);
    zev::net::HttpRequest request;
    request.kind = zev::net::HttpRequest::Kind::Multipart;
    request.url = url;
    // Same parameter rules as query_text, but the values go unencoded into form fields.
    if (!params.is_null() && !params.is_object()) {
        fail_later(failure, network_error(zev::net::kHttpRequestNotBuilt, "The request could not be built."));
        return;
    }
    if (params.is_object()) {
        for (const auto& [key, value] : params.items()) {
            std::string text;
            std::string error;
            if (value.is_string()) {
                text = value.get<std::string>();
            } else if (zev::write_json(nlohmann::json::array({value}), text, error)) {
                text = text.substr(1, text.size() - 2);
            } else {
                fail_later(failure, network_error(zev::net::kHttpRequestNotBuilt, "The request could not be built."));
                return;
            }
            request.formFields.emplace_back(key, text);
        }
    }
    request.fileField = "image";
    request.fileName = "image.jpg";
    request.fileType = "image/jpeg";
    // A null view leaves fileData empty, while the file field, name and type stay set.
    if (imageData.data() != nullptr) request.fileData.assign(imageData.data(), imageData.data() + imageData.size());
    add_headers(request, headerField);
    // The id is not kept in task_, so cancel never stops an upload.
    tool.startRequest(std::move(request), std::move(success), std::move(failure));
}

void ZEVNetworkTool::cancel() {
    ZEVNetworkTool& tool = shareTool();
    const uint64_t task = tool.task_.load();
    // Zero means no post or get has started yet.
    if (task != 0) tool.manager().cancel(task);
}

void ZEVNetworkTool::cancelAll() { shareTool().manager().cancelAll(); }

std::size_t ZEVNetworkTool::runningRequests() { return manager().running(); }

void ZEVNetworkTool::waitIdle() {
    manager().waitIdle();
    zev::platform::Dispatch::main().waitIdle();  // the callbacks queued by the finished requests
}

void ZEVNetworkTool::shutdown() { manager().shutdown(); }

bool ZEVNetworkTool::acceptableContentType(const std::string& contentType) {
    // Example: "Application/JSON; charset=utf-8" is cut to "Application/JSON" and lowercased to
    // "application/json", which is accepted; spaces are removed anywhere, so "text/ html" matches
    // too.
    std::string media = contentType.substr(0, contentType.find(';'));
    media.erase(std::remove_if(media.begin(), media.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
                media.end());
    std::transform(media.begin(), media.end(), media.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(kAcceptedTypes), std::end(kAcceptedTypes), media) != std::end(kAcceptedTypes);
}

bool ZEVNetworkTool::readResponse(const zev::net::HttpResponse& response, nlohmann::json& json, ZEVError& error) {
    // Status is judged first: a 404 is refused without its body being read, even when that body is
    // JSON.
    if (response.status < 200 || response.status > 299) {
        error = network_error(zev::net::kHttpBadServerResponse,
                              "Request failed: status " + std::to_string(response.status));
        return false;
    }
    if (!acceptableContentType(response.contentType)) {
        // The server's text, cut short: it ends up in a message to the app.
        const std::string shown = response.contentType.empty() ? "none" : response.contentType.substr(0, 80);
        error = network_error(zev::net::kHttpCannotDecodeContent, "Request failed: unacceptable content-type: " + shown);
        return false;
    }
    // Bounds the body to the client's maximum size and the nesting to kMaxAnswerDepth.
    const zev::JsonLimits limits{zev::net::HttpClient::kMaxBodyBytes, kMaxAnswerDepth, true};
    switch (zev::read_json(response.body, limits, json)) {
        case zev::JsonRead::Ok: return true;
        case zev::JsonRead::RepeatedName:
            // Which of the two values counts is anyone's guess: no reading of such an answer is safe.
            error = network_error(zev::net::kHttpNotJson, std::string(kNotJsonText) + " (an object names a member twice)");
            return false;
        case zev::JsonRead::TooDeep:
            error = network_error(zev::net::kHttpNotJson, std::string(kNotJsonText) + " (nested too deeply)");
            return false;
        // Any other read result, such as plain text, gets the base message alone.
        default:
            error = network_error(zev::net::kHttpNotJson, kNotJsonText);
            return false;
    }
}
