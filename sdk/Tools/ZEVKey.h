// A key reference handed out by the crypto toolkit (in place of the phone platform's key
// references). The holder releases it by dropping the pointer.
#pragma once

#include <cstddef>
#include <memory>

#include "zev_export.h"

typedef struct evp_pkey_st EVP_PKEY;

class ZEV_EXPORT ZEVKey {
public:
    // Takes ownership of `key`.
    explicit ZEVKey(EVP_PKEY* key, bool isPrivate);
    ~ZEVKey();
    ZEVKey(const ZEVKey&) = delete;
    ZEVKey& operator=(const ZEVKey&) = delete;

    // Block (modulus) size in bytes.
    std::size_t blockSize() const;
    bool isPrivate() const { return private_; }
    bool isRSA() const;
    EVP_PKEY* pkey() const { return key_; }

private:
    EVP_PKEY* key_;
    bool private_;
};

using ZEVKeyRef = std::shared_ptr<ZEVKey>;
