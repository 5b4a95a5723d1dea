/*
 * Holds the process-wide SecretStore behind one mutex. secret_store() makes the default file store
 * lazily, and set_secret_store() replaces it, or clears it so that the next read rebuilds the
 * default.
 */
#include "Platform/installed_secret_store.h"

#include <mutex>

#include "Platform/file_secret_store.h"
#include "Platform/settings.h"

namespace zev::platform {

namespace {
std::mutex& store_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::shared_ptr<SecretStore>& installed_store() {
    static auto* store = new std::shared_ptr<SecretStore>;
    return *store;
}
}  // namespace

std::shared_ptr<SecretStore> secret_store() {
    std::lock_guard<std::mutex> lock(store_mutex());
    // The check and the creation both happen under the lock, so concurrent first callers share one
    // store.
    if (!installed_store()) installed_store() = std::make_shared<FileSecretStore>(Settings::secretsDirectory());
    return installed_store();
}

void set_secret_store(std::shared_ptr<SecretStore> store) {
    std::lock_guard<std::mutex> lock(store_mutex());
    installed_store() = std::move(store);
}

}  // namespace zev::platform
