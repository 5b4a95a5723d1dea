/*
 * Runs every HTTPS transfer on one background thread that drives a libcurl multi handle. The
 * caller-side methods (start, cancel, cancelAll, shutdown) only queue work under mutex_ in
 * pending_, cancels_ and stopping_, then wake the thread with curl_multi_wakeup. On each pass,
 * loop takes those queues, builds each Transfer's easy handle with setUp, applies the
 * cancellations, lets curl run and hands each ended transfer to finish. finish turns the curl
 * result into a response or an HttpError, runs the completion, then lowers running_ and wakes
 * waitIdle at zero.
 */
#include "Tools/Network/http_client.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "Platform/settings.h"

namespace zev::net {

namespace {

// curl_global_init runs once per process, even when shutdown ends a client's thread and a later
// start makes a new one.
std::once_flag g_curl_once;

// Appends curl's detail text in parentheses. For example, "Could not connect to the server." with
// "Failed to connect" gives "Could not connect to the server. (Failed to connect)". An empty
// detail leaves the text as it is.
std::string with_detail(const char* text, const std::string& detail) {
    if (detail.empty()) return text;
    return std::string(text) + " (" + detail + ")";
}

// A header line may not smuggle in another one.
bool clean_header_part(const std::string& text) {
    // A CR, LF or NUL anywhere in the part rejects it.
    return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

// Seconds that are not finite, or not above zero, fall back to 60. The product is clamped to 1 ms
// to 86 400 000 ms (one day) and truncated. For example, 2.5 s gives 2500, 0.0004 s gives 1, and
// 1e9 s gives 86 400 000.
long timeout_ms(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) seconds = 60.0;
    return static_cast<long>(std::clamp(seconds * 1000.0, 1.0, 86400000.0));
}

}  // namespace

// too_large is checked before the curl code, because the body cap works by making write return 0.
// curl then reports a write error, which would otherwise fall to the default case.
HttpError transfer_error(int curl_code, const std::string& detail, bool too_large) {
    if (too_large) return {kHttpTooLarge, "The response is larger than the client accepts."};
    switch (curl_code) {
        case CURLE_OPERATION_TIMEDOUT:
            return {kHttpTimedOut, with_detail("The request timed out.", detail)};
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return {kHttpUnsupportedUrl, with_detail("Unsupported URL.", detail)};
        case CURLE_COULDNT_RESOLVE_HOST:
            return {kHttpCannotFindHost, with_detail("A server with the specified hostname could not be found.", detail)};
        case CURLE_COULDNT_CONNECT:
            return {kHttpCannotConnect, with_detail("Could not connect to the server.", detail)};
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {kHttpConnectionLost, with_detail("The network connection was lost.", detail)};
        // This code comes from CURLOPT_MAXFILESIZE_LARGE, when the server announces a length above
        // the cap before any body arrives.
        case CURLE_FILESIZE_EXCEEDED:
            return {kHttpTooLarge, "The response is larger than the client accepts."};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return {kHttpServerCertificateUntrusted,
                    with_detail("The certificate for this server is invalid or not trusted.", detail)};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
            return {kHttpSecureConnectionFailed,
                    with_detail("A secure connection to the server cannot be made.", detail)};
        case CURLE_OUT_OF_MEMORY:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_FAILED_INIT:
            return {kHttpRequestNotBuilt, with_detail("The request could not be built.", detail)};
        // Codes with no mapping get kHttpUnknown (-1) and curl's own message for the code.
        default:
            return {kHttpUnknown, with_detail(curl_easy_strerror(static_cast<CURLcode>(curl_code)), detail)};
    }
}

// One request from start to finish. It is held in pending_, then in loop's active map, and
// destroyed after finish. CURLOPT_PRIVATE, WRITEDATA and ERRORBUFFER all hold its address, so it
// lives on the heap behind a unique_ptr and is never moved.
struct HttpClient::Transfer {
    uint64_t id = 0;
    HttpRequest request;
    Completion done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string body;
    bool too_large = false;
    char error[CURL_ERROR_SIZE] = {};

    // Each pointer is freed only when set. A transfer that failed before or during setUp may have
    // any of them null.
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (mime != nullptr) curl_mime_free(mime);
        if (headers != nullptr) curl_slist_free_all(headers);
    }

    // Appends a body chunk unless the chunk would pass kMaxBodyBytes (1 MiB). For example, with 1
    // 048 000 bytes held, a 1 000-byte chunk makes 1 049 000, which is above 1 048 576. That chunk
    // is refused, the transfer ends, and too_large turns the result into kHttpTooLarge.
    static size_t write(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        const size_t bytes = size * count;
        if (self->body.size() + bytes > kMaxBodyBytes) {
            self->too_large = true;
            return 0;  // ends the transfer with a write error
        }
        self->body.append(data, bytes);
        return bytes;
    }

    // Rejects an empty name, a name with a colon, and CR, LF or NUL in either part. This keeps one
    // header from becoming two. When curl_slist_append fails, the old list is kept, so the
    // destructor still frees it.
    bool append_header(const std::string& name, const std::string& value) {
        if (name.empty() || !clean_header_part(name) || !clean_header_part(value) ||
            name.find(':') != std::string::npos) {
            return false;
        }
        curl_slist* grown = curl_slist_append(headers, (name + ": " + value).c_str());
        if (grown == nullptr) return false;
        headers = grown;
        return true;
    }

    // Builds the easy handle; false when the request cannot be sent as given.
    bool setUp() {
        easy = curl_easy_init();
        if (easy == nullptr) return false;
        CURL* e = easy;
        bool ok = curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
        curl_easy_setopt(e, CURLOPT_PRIVATE, this);
        // With only https allowed, an http URL fails when the transfer runs, as
        // CURLE_UNSUPPORTED_PROTOCOL, which maps to kHttpUnsupportedUrl.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        // Stops curl from using signals for its time-outs, since transfers run on a thread of
        // their own.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout_ms(request.timeoutSeconds));
        // Redirects are not followed: a 3xx comes back as the response itself.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        // The trust anchor is read anew for every request, so a changed setting takes effect at once.
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        // When a CA file is set, CAPATH is cleared so that only that file is trusted. When it is
        // not set, curl's default store applies.
        const std::string ca_file = zev::platform::Settings::caFile();
        if (!ca_file.empty()) {
            ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        }
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "zevoran-sdk");

        // Accept and Expect come first, then the caller's headers, then the POST Content-Type. The
        // first header rejected makes setUp fail.
        ok = ok && append_header("Accept", "application/json");
        ok = ok && append_header("Expect", "");  // no 100-continue round trip
        for (const auto& [name, value] : request.headers) ok = ok && append_header(name, value);
        switch (request.kind) {
            case HttpRequest::Kind::Get:
                curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
                break;
            case HttpRequest::Kind::Post:
                ok = ok && append_header("Content-Type", request.contentType);
                // The size is set before COPYPOSTFIELDS so that curl copies exactly body.size()
                // bytes, including any NUL, rather than stopping at the first one.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                ok = ok && curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str()) == CURLE_OK;
                break;
            case HttpRequest::Kind::Multipart:
                ok = ok && setUpMultipart();
                break;
        }
        // The header list is attached last, so it carries every header appended above. It stays
        // owned by the Transfer.
        return ok && curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    }

    // Adds one part per form field, in order, then the file part. Any failing call fails setUp.
    // The mime handle belongs to the Transfer and is freed in its destructor.
    bool setUpMultipart() {
        mime = curl_mime_init(easy);
        if (mime == nullptr) return false;
        for (const auto& [name, value] : request.formFields) {
            curl_mimepart* part = curl_mime_addpart(mime);
            if (part == nullptr || curl_mime_name(part, name.c_str()) != CURLE_OK ||
                curl_mime_data(part, value.data(), value.size()) != CURLE_OK) {
                return false;
            }
        }
        curl_mimepart* file = curl_mime_addpart(mime);
        if (file == nullptr || curl_mime_name(file, request.fileField.c_str()) != CURLE_OK ||
            curl_mime_filename(file, request.fileName.c_str()) != CURLE_OK ||
            curl_mime_type(file, request.fileType.c_str()) != CURLE_OK ||
            curl_mime_data(file, reinterpret_cast<const char*>(request.fileData.data()), request.fileData.size()) !=
                CURLE_OK) {
            return false;
        }
        return curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime) == CURLE_OK;
    }
};

HttpClient::HttpClient() = default;

// Destruction cancels every transfer and joins the thread, so each completion has run before the
// client is gone.
HttpClient::~HttpClient() { shutdown(); }

// Needs mutex_ held. The thread is started after multi_ is stored, and loop reads multi_ under the
// same mutex, so it cannot see it unset. While stopping, requests are accepted into pending_, and
// shutdown later finishes them as cancelled. The result is false only when curl_multi_init fails.
bool HttpClient::ensureThreadLocked() {
    if (thread_.joinable() || stopping_) return true;  // (a stopping client cancels what is pending)
    std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return false;
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    multi_ = multi;
    thread_ = std::thread([this] { loop(); });
    return true;
}

// running_ is raised before queuing, so waitIdle counts the transfer at once. Ids start at 1 and
// only grow, so 0 never names a transfer.
uint64_t HttpClient::start(HttpRequest request, Completion done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = next_id_++;
        transfer->id = id;
        ++running_;
        if (ensureThreadLocked()) {
            pending_.push_back(std::move(transfer));
            if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
            return id;
        }
    }
    // finish is called after the lock is released, because it takes mutex_ itself and runs the
    // completion. On this path the completion runs on the caller's thread.
    finish(*transfer, CURLE_FAILED_INIT);  // no curl: nothing can be sent
    return id;
}

// A cancel for an id that already finished matches nothing. loop adds new transfers before
// applying cancels in the same pass, so a cancel issued right after start still finds its
// transfer.
void HttpClient::cancel(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == 0 || multi_ == nullptr) return;  // without the thread nothing is running
    cancels_.push_back(Cancel{id, false});
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// next_id_ bounds the ids issued so far. For example, with ids 1 to 5 issued, next_id_ is 6 and
// ids below 6 are cancelled. A request started afterwards gets 6 and runs on.
void HttpClient::cancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (multi_ == nullptr) return;
    cancels_.push_back(Cancel{next_id_, true});
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

std::size_t HttpClient::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

// Calling this from a completion would wait forever, because finish lowers running_ only after the
// completion returns.
void HttpClient::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

// curl_code -1 is this file's own mark for a cancellation. With CURLE_OK, every status counts as a
// response, and judging it is left to the completion. The completion runs outside the lock, so it
// may call start or cancel. running_ drops only after it returns, so waitIdle also waits for the
// callbacks.
void HttpClient::finish(Transfer& transfer, int curl_code) {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    if (curl_code == CURLE_OK) {
        HttpResponse r;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &r.status);
        const char* type = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &type);
        if (type != nullptr) r.contentType = type;
        r.body = std::move(transfer.body);
        response = std::move(r);
    } else if (curl_code == -1) {
        error = HttpError{kHttpCancelled, "cancelled"};
    } else {
        error = transfer_error(curl_code, transfer.error, transfer.too_large);
    }
    if (transfer.done) transfer.done(std::move(response), std::move(error));
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    if (running_ == 0) idle_.notify_all();
}

void HttpClient::loop() {
    // A peer that closes early makes the TLS layer's writes raise SIGPIPE on this thread, which
    // would end the app: blocked here, the write fails with EPIPE instead. (Threads curl starts
    // from here inherit the mask.)
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    // multi is read once. shutdown clears multi_ only after joining this thread, so the handle
    // stays valid for the thread's whole life.
    CURLM* multi = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        multi = static_cast<CURLM*>(multi_);
    }
    // active holds the transfers curl is driving, keyed by id. drop takes an easy handle out of
    // the multi handle before finish runs and the Transfer is destroyed.
    std::map<uint64_t, std::unique_ptr<Transfer>> active;
    auto drop = [&](Transfer& t) { curl_multi_remove_handle(multi, t.easy); };
    for (;;) {
        // The queues are swapped out under the lock and handled without it, so start and cancel
        // never wait on curl work.
        std::vector<std::unique_ptr<Transfer>> added;
        std::vector<Cancel> cancels;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            added.swap(pending_);
            cancels.swap(cancels_);
            stopping = stopping_;
        }
        for (auto& transfer : added) {
            // A transfer that cannot be built or added finishes at once as CURLE_FAILED_INIT,
            // which maps to kHttpRequestNotBuilt.
            if (!transfer->setUp() || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
                finish(*transfer, CURLE_FAILED_INIT);
                continue;
            }
            const uint64_t id = transfer->id;
            active.emplace(id, std::move(transfer));
        }
        // When stopping, the queued cancels are replaced by one cancel of every id below
        // UINT64_MAX. Every active transfer, including those added in this pass, then completes as
        // cancelled before the loop ends.
        if (stopping) cancels.assign(1, Cancel{UINT64_MAX, true});
        for (const Cancel& cancel : cancels) {
            for (auto it = active.begin(); it != active.end();) {
                const bool hit = cancel.all_before ? it->first < cancel.id : it->first == cancel.id;
                if (!hit) {
                    ++it;
                    continue;
                }
                drop(*it->second);
                finish(*it->second, -1);
                it = active.erase(it);
            }
        }
        if (stopping) break;

        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            // The result is read before drop, because curl does not keep the message once its
            // handle is removed from the multi handle.
            const int code = message->data.result;
            if (done == nullptr) continue;
            auto it = active.find(done->id);
            // Only transfers still in active are finished, so a completion never runs twice.
            if (it == active.end()) continue;
            drop(*done);
            finish(*done, code);
            active.erase(it);
        }
        // Waits up to one second for socket activity. curl_multi_wakeup from start, cancel or
        // shutdown ends the wait early.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

// shutdown returns at once when there is no thread and nothing is pending. The thread is moved out
// under the lock but joined outside it, since loop needs mutex_ to see stopping_.
void HttpClient::shutdown() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable() && pending_.empty()) return;
        stopping_ = true;
        if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
        thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
    std::vector<std::unique_ptr<Transfer>> leftovers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The multi handle is cleaned up only after the join, once no transfer is attached.
        // Resetting stopping_ lets the next start make a new thread. Requests queued during the
        // stop are finished as cancelled, outside the lock.
        if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
        multi_ = nullptr;
        stopping_ = false;
        leftovers.swap(pending_);
        cancels_.clear();
    }
    for (auto& transfer : leftovers) finish(*transfer, -1);
}

}  // namespace zev::net
