/*
 * Keeps secrets in a mutex-guarded map keyed by (service, account), and zeroes each secret's bytes
 * before it is replaced, removed or destroyed along with the store.
 */
#include "Platform/memory_secret_store.h"

#include <cstring>

namespace zev::platform {

namespace {
void wipe(std::string& s) {
    // explicit_bzero zeroes the bytes in a way the compiler may not drop as a dead store.
    if (!s.empty()) ::explicit_bzero(s.data(), s.size());
    s.clear();
}
}  // namespace

MemorySecretStore::~MemorySecretStore() {
    for (auto& item : items_) wipe(item.second);
}

std::optional<std::string> MemorySecretStore::read(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] adds an empty slot for a new pair, so a write always succeeds; an existing secret
    // is wiped before the new one is copied in.
    std::string& slot = items_[{service, account}];
    wipe(slot);
    slot = secret;
    return true;
}

bool MemorySecretStore::remove(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find({service, account});
    if (it != items_.end()) {
        wipe(it->second);
        items_.erase(it);
    }
    // This returns true even when nothing was stored, since either way none is stored afterwards.
    return true;
}

std::size_t MemorySecretStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

}  // namespace zev::platform
