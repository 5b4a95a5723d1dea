// HTTP/1.1 framing of the verification server: the request head, read with caps, and the reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zev::verify {

struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The first value of a header (lower-case name), or the empty text.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string contentType;  // empty: no Content-Type header
    std::string body;
};

enum class HeadStatus {
    NeedMore,     // no blank line yet
    Complete,     // head read; `head_bytes` says where the body starts
    Malformed,    // 400
    TooLarge,     // 431
};

constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxHeaders = 64;
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// Parses the request line and headers at the start of `buffer`.
HeadStatus parse_head(std::string_view buffer, HttpRequest& request, std::size_t& head_bytes);

// The body length the head announces: false (with the reply to send) when the framing is not one
// this server takes: a POST, PUT or PATCH without Content-Length (411), a chunked or other transfer coding (501), a bad or
// repeated length (400), one over the cap (413).
bool body_length(const HttpRequest& request, std::size_t& length, HttpReply& refusal);

// The media type of a Content-Type value: lower case, without parameters and blanks.
std::string media_type(std::string_view content_type);

// The reply as bytes on the wire (the connection closes after it).
std::string serialize(const HttpReply& reply);

// A reply in the server's form for a request refused before it was understood.
HttpReply refusal_reply(int status, const std::string& message);

}  // namespace zev::verify
