// Keys read from certificates and PKCS#12 files.
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <string>

#include "Tools/ZEVCryptoTool.h"
#include "Tools/crypto_context.h"
#include "Tools/crypto_util.h"

ZEVKeyRef ZEVCryptoTool::getPublicKeyFromData(ZEVBytesArg certificate) const {
    if (!certificate || certificate->empty() || certificate->size() > static_cast<std::size_t>(LONG_MAX)) {
        return nullptr;
    }
    const unsigned char* p = certificate->data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificate->size()));
    if (!cert) return nullptr;
    // No trust evaluation: the key is read out, the certificate is not vouched for.
    EVP_PKEY* key = X509_get_pubkey(cert);
    X509_free(cert);
    if (!key) return nullptr;
    return std::make_shared<ZEVKey>(key, false);
}

ZEVKeyRef ZEVCryptoTool::getPrivateKeyFromData(ZEVBytesArg pkcs12, ZEVTextArg passphrase) const {
    if (!pkcs12 || pkcs12->empty() || pkcs12->size() > static_cast<std::size_t>(LONG_MAX)) return nullptr;
    // Older files encrypt with RC2 or RC4, which only the legacy provider offers: parse with the
    // toolkit's private context as this thread's default.
    zev::crypto::ScopedThreadContext scope(zev::crypto::legacy_context());
    const unsigned char* p = pkcs12->data();
    PKCS12* file = d2i_PKCS12(nullptr, &p, static_cast<long>(pkcs12->size()));
    if (!file) return nullptr;
    std::string pass(passphrase ? std::string(*passphrase) : std::string());
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int parsed = PKCS12_parse(file, passphrase ? pass.c_str() : nullptr, &key, &cert, &chain);
    zev::crypto::wipe_string(pass);
    PKCS12_free(file);
    sk_X509_pop_free(chain, X509_free);
    // An identity is a private key together with its certificate.
    const bool identity = parsed == 1 && key != nullptr && cert != nullptr;
    X509_free(cert);
    if (!identity) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::make_shared<ZEVKey>(key, true);
}
