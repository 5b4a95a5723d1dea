// OpenSSL library contexts of the crypto toolkit. DES and the ciphers of older PKCS#12 files live
// only in OpenSSL's legacy provider; it is loaded into a private context of the toolkit, never
// into the process-wide default one that the app and other libraries share.
#pragma once

#include <openssl/crypto.h>

namespace zev::crypto {

// The toolkit's private context with the default and legacy providers (nullptr when the legacy
// provider cannot be loaded).
OSSL_LIB_CTX* legacy_context();

// Makes the private context the default of the calling thread for the life of this object, for
// OpenSSL calls that take no context argument (PKCS#12 parsing).
class ScopedThreadContext {
public:
    explicit ScopedThreadContext(OSSL_LIB_CTX* context);
    ~ScopedThreadContext();
    ScopedThreadContext(const ScopedThreadContext&) = delete;
    ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

private:
    OSSL_LIB_CTX* previous_ = nullptr;
    bool set_ = false;
};

}  // namespace zev::crypto
