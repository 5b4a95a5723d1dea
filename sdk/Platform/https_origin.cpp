/*
 * Accepts an HTTPS origin (scheme, host and an optional port, with at most a trailing slash) and
 * returns it lowercased without the slash, or nothing when the text holds anything more.
 */
#include "Platform/https_origin.h"

#include <cctype>

namespace zev::platform {

namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::size_t kMaxLength = 2048;

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// A host name or IPv4 address: dot-separated labels, none empty.
bool valid_name(std::string_view host) {
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    char last = 0;
    for (char c : host) {
        if (!is_name_char(c)) return false;
        if (c == '.' && last == '.') return false;
        last = c;
    }
    return true;
}

// "[...]" holding hexadecimal digits, colons and dots (an embedded IPv4 tail).
bool valid_bracketed(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    bool colon = false;
    for (char c : host.substr(1, host.size() - 2)) {
        if (c == ':') {
            colon = true;
        } else if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != '.') {
            return false;
        }
    }
    return colon;
}

bool valid_port(std::string_view port) {
    // At most five digits keeps value small, so "0" and "65536" fail the range while "443" passes.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

std::optional<std::string> normalize_https_origin(std::string_view text) {
    if (text.size() <= kScheme.size() || text.size() > kMaxLength) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return std::nullopt;
    }
    std::string_view authority = text.substr(kScheme.size());
    if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
    // A path, query, fragment, user info, backslash or space rejects the text instead of being cut
    // off.
    if (authority.find_first_of("/?#@\\ ") != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    std::string_view port;
    bool has_port = false;
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // The last colon splits off a port only when it lies after any closing bracket, so "[::1]"
    // keeps its colons while "[::1]:8443" gives port "8443".
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        has_port = true;
    }
    const bool host_ok = (!host.empty() && host.front() == '[') ? valid_bracketed(host) : valid_name(host);
    if (!host_ok || (has_port && !valid_port(port))) return std::nullopt;

    std::string origin(kScheme);
    for (char c : authority) origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return origin;
}

}  // namespace zev::platform
