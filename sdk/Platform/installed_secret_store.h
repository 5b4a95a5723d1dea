// Which password store the SDK uses: the default file store, or one a test installed.
#pragma once

#include <memory>

#include "Platform/secret_store.h"

namespace zev::platform {

// The store the SDK uses. Default: a FileSecretStore in Settings::secretsDirectory(), made on
// first use after each set_secret_store(nullptr).
std::shared_ptr<SecretStore> secret_store();
// Installs a store (tests: a MemorySecretStore); nullptr restores the default.
void set_secret_store(std::shared_ptr<SecretStore> store);

}  // namespace zev::platform
