/*
 * Parses the head of an HTTP/1.0 or HTTP/1.1 request, works out its body length and writes
 * replies. parse_head finds the blank line that ends the head, checks the request line and each
 * header field, and stores header names in lowercase. body_length then takes the length from those
 * headers or returns a refusal reply. serialize writes the status line, content type, length and
 * closing headers. refusal_reply builds the JSON error reply used for each refusal.
 */
#include "http_message.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace zev::verify {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter keeps tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (std::isalnum(c) == 0 && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

// Names are stored lowercase, so name must be lowercase. The first match wins, and an absent
// header gives "" just like an empty value.
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

HeadStatus parse_head(std::string_view buffer, HttpRequest& request, std::size_t& head_bytes) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // With no terminator yet, a buffer already over the limit can never hold a head that fits;
        // otherwise more bytes are needed.
        return buffer.size() > kMaxHeadBytes ? HeadStatus::TooLarge : HeadStatus::NeedMore;
    }
    // For example, a terminator found at offset 10 gives head_bytes 14, which includes the blank
    // line, and the body starts there.
    if (end + 4 > kMaxHeadBytes) return HeadStatus::TooLarge;
    head_bytes = end + 4;
    std::string_view head = buffer.substr(0, end);

    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // There must be exactly two spaces: "GET / HTTP/1.1" splits into method, target and version.
    // Fewer spaces, or a third, is malformed.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return HeadStatus::Malformed;
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string_view version = line.substr(sp2 + 1);
    // Only targets starting with '/' pass, so forms such as "*" or a full URL are refused.
    if (!is_token(request.method) || request.target.empty() || request.target.front() != '/' ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        return HeadStatus::Malformed;
    }

    request.headers.clear();
    // With no CRLF inside the head, the request has just its request line and no fields.
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        const std::size_t next = rest.find("\r\n");
        const std::string_view field = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
        const std::size_t colon = field.find(':');
        // The name must be a token, so an empty name, a space before the colon or a folded
        // continuation line is malformed.
        if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) return HeadStatus::Malformed;
        const std::string_view value = trim(field.substr(colon + 1));
        for (unsigned char c : value) {
            // Control characters other than tab, and DEL, are refused in values.
            if ((c < 0x20 && c != '\t') || c == 0x7F) return HeadStatus::Malformed;
        }
        // Checked before adding: kMaxHeaders fields are accepted, and one more gives TooLarge.
        if (request.headers.size() == kMaxHeaders) return HeadStatus::TooLarge;
        request.headers.emplace_back(lower(field.substr(0, colon)), std::string(value));
    }
    return HeadStatus::Complete;
}

bool body_length(const HttpRequest& request, std::size_t& length, HttpReply& refusal) {
    // Any Transfer-Encoding header is refused with 501, whatever its value.
    if (request.hasHeader("transfer-encoding")) {
        refusal = refusal_reply(501, "transfer codings are not supported; send Content-Length");
        return false;
    }
    std::size_t seen = 0;
    std::string text;
    for (const auto& [key, value] : request.headers) {
        if (key != "content-length") continue;
        ++seen;
        text = value;
    }
    if (seen == 0) {
        // Without a length a request has no body; those that need one must say how long it is.
        if (request.method != "POST" && request.method != "PUT" && request.method != "PATCH") {
            length = 0;
            return true;
        }
        refusal = refusal_reply(411, "Content-Length is required");
        return false;
    }
    // Two Content-Length fields are refused even if they agree. At most 9 digits keeps the value
    // below 10^9, so stoul cannot overflow. A sign or inner space fails the digit test.
    if (seen > 1 || text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        refusal = refusal_reply(400, "bad Content-Length");
        return false;
    }
    length = static_cast<std::size_t>(std::stoul(text));
    if (length > kMaxBodyBytes) {
        refusal = refusal_reply(413, "request body too large");
        return false;
    }
    return true;
}

std::string media_type(std::string_view content_type) {
    std::string out;
    // For example, "Application/JSON; charset=utf-8" becomes "application/json"; spaces inside the
    // type are dropped too.
    for (char c : content_type.substr(0, content_type.find(';'))) {
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string serialize(const HttpReply& reply) {
    // A status missing from the table gets the reason text "Status".
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    // Every reply ends with a blank line, then the body, and tells the client the connection
    // closes after it.
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += reply.body;
    return out;
}

HttpReply refusal_reply(int status, const std::string& message) {
    // nlohmann::json keeps object keys sorted, so a 400 body reads {"errorMsg":"bad
    // Content-Length","success":false}.
    const nlohmann::json body = {{"success", false}, {"errorMsg", message}};
    return HttpReply{status, "application/json;charset=UTF-8", body.dump()};
}

}  // namespace zev::verify
