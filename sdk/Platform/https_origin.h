// The one form of server address the SDK accepts: an https origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zev::platform {

// "https://host" or "https://host:port" (host: a name, an IPv4 address or a bracketed IPv6
// address; port 1 to 65535), with the scheme written in lower case and one trailing "/" dropped.
// Nothing for any other text: another scheme, user information, a path, a query or a fragment.
std::optional<std::string> normalize_https_origin(std::string_view text);

}  // namespace zev::platform
