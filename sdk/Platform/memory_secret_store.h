// A secret store that lives in memory only; secrets are wiped when replaced or removed.
#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "Platform/secret_store.h"

namespace zev::platform {

class MemorySecretStore : public SecretStore {
public:
    ~MemorySecretStore() override;
    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    bool write(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace zev::platform
