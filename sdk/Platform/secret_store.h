// A password store in place of the phone's keychain: one secret text per (service, account).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zev::platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, or nothing.
    virtual std::optional<std::string> read(const std::string& service, const std::string& account) = 0;
    // Adds or replaces the secret. False when it could not be stored.
    virtual bool write(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // Removes the secret. True when none is stored afterwards.
    virtual bool remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace zev::platform
