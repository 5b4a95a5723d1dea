/*
 * Builds the toolkit's private library context once per process, and lets a scope make it the
 * calling thread's default.
 */
#include "Tools/crypto_context.h"

#include <openssl/provider.h>

#include <mutex>

namespace zev::crypto {

OSSL_LIB_CTX* legacy_context() {
    static std::once_flag flag;
    static OSSL_LIB_CTX* context = nullptr;  // kept for the life of the process
    std::call_once(flag, [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        if (!made) return;
        if (!OSSL_PROVIDER_load(made, "default") || !OSSL_PROVIDER_load(made, "legacy")) {
            OSSL_LIB_CTX_free(made);
            return;
        }
        context = made;
    });
    return context;
}

ScopedThreadContext::ScopedThreadContext(OSSL_LIB_CTX* context) {
    if (context) {
        // set0_default returns the previous default, or nullptr on failure; the destructor undoes
        // only a successful swap.
        previous_ = OSSL_LIB_CTX_set0_default(context);
        set_ = previous_ != nullptr;
    }
}

ScopedThreadContext::~ScopedThreadContext() {
    if (set_) OSSL_LIB_CTX_set0_default(previous_);
}

}  // namespace zev::crypto
