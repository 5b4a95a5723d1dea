// The check a certificate-authority file must pass before the SDK trusts it for the verification
// server: the HTTPS client only reads it at the first request, where a bad file would show up as a
// transport failure instead of at the setting.
#pragma once

#include <string>

namespace zev::platform {

// True when `path` is a readable regular file (links followed) from which the TLS library reads at
// least one certificate, in PEM, the way the HTTPS client loads its trusted authorities. A folder,
// an empty file, a file of other text or with a damaged certificate block is false.
bool holds_ca_certificates(const std::string& path);

}  // namespace zev::platform
