/*
 * Owns an EVP_PKEY and frees it on destruction, and reports its size in bytes (zero when absent)
 * and whether it is RSA.
 */
#include "Tools/ZEVKey.h"

#include <openssl/evp.h>

ZEVKey::ZEVKey(EVP_PKEY* key, bool isPrivate) : key_(key), private_(isPrivate) {}

ZEVKey::~ZEVKey() { EVP_PKEY_free(key_); }

std::size_t ZEVKey::blockSize() const {
    const int size = key_ ? EVP_PKEY_get_size(key_) : 0;
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

bool ZEVKey::isRSA() const { return key_ && EVP_PKEY_is_a(key_, "RSA"); }
