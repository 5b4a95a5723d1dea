// A secret store kept in files: one file per (service, account) in a folder only the user can
// enter (mode 0700). File names are the SHA-256 of service and account, so they reveal neither;
// files have mode 0600, are never opened through a link, and are replaced atomically (written to
// a fresh file, then renamed over the old one).
#pragma once

#include <mutex>

#include "Platform/secret_store.h"

namespace zev::platform {

class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(std::string directory);
    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    bool write(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;

    const std::string& directory() const { return directory_; }
    // The file name that holds the secret of (service, account).
    static std::string fileName(const std::string& service, const std::string& account);

private:
    // Opens the folder (creating it) after checking that it is ours, a real folder and private.
    int openDirectory(bool create);

    const std::string directory_;
    std::mutex mutex_;
};

}  // namespace zev::platform
