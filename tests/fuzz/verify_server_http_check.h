// What must hold when the verification server reads a request head: a complete head ends at the
// first blank line within the head cap, with at most the header cap of lower-case token names and
// values free of line breaks; the body length it takes stays within the body cap. Shared by the
// libFuzzer harness and the server test that replays the seed corpus.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

#include "http_message.h"

namespace zev::fuzz {

inline std::string check_verify_server_http(const unsigned char* data, std::size_t size) {
    const std::string_view buffer(reinterpret_cast<const char*>(data), size);
    verify::HttpRequest request;
    std::size_t head_bytes = 0;
    const verify::HeadStatus status = verify::parse_head(buffer, request, head_bytes);
    const std::size_t blank_line = buffer.find("\r\n\r\n");
    switch (status) {
        case verify::HeadStatus::NeedMore:
            if (blank_line != std::string_view::npos) return "asked for more after a blank line";
            return size <= verify::kMaxHeadBytes ? "" : "asked for more beyond the head cap";
        case verify::HeadStatus::TooLarge:
        case verify::HeadStatus::Malformed: return "";
        case verify::HeadStatus::Complete: break;
    }
    if (blank_line == std::string_view::npos || head_bytes != blank_line + 4) return "the head does not end at the blank line";
    if (head_bytes > verify::kMaxHeadBytes) return "a head beyond the cap";
    if (request.headers.size() > verify::kMaxHeaders) return "more headers than the cap";
    if (request.method.empty() || request.target.empty() || request.target[0] != '/') return "no method or target";
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || std::any_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isupper(c) != 0 || c == ':' || c <= ' ' || c >= 0x7F;
            })) {
            return "a header name that is not a lower-case token";
        }
        if (value.find_first_of("\r\n") != std::string::npos) return "a header value with a line break";
    }
    std::size_t length = 0;
    verify::HttpReply refusal;
    if (verify::body_length(request, length, refusal)) {
        if (length > verify::kMaxBodyBytes) return "a body length over the cap";
        if (!request.hasHeader("content-length") && length != 0) return "a body length without Content-Length";
    } else if (refusal.status != 400 && refusal.status != 411 && refusal.status != 413 && refusal.status != 501) {
        return "a refusal with an unexpected status";
    }
    return "";
}

}  // namespace zev::fuzz
