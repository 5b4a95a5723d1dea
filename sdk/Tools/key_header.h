// Strips the outer DER wrappers of RSA keys: X.509 SubjectPublicKeyInfo to PKCS#1 RSAPublicKey,
// PKCS#8 PrivateKeyInfo to PKCS#1 RSAPrivateKey. They read the few header bytes at the places
// where such keys keep them and check every index against the length; nothing when a field is
// missing or out of place.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zev {

// The 15 bytes of the DER rsaEncryption AlgorithmIdentifier (OID 1.2.840.113549.1.1.1, NULL).
extern const unsigned char kRsaEncryptionIdentifier[15];

std::optional<std::vector<unsigned char>> strip_public_key_header(const unsigned char* der, std::size_t size);
std::optional<std::vector<unsigned char>> strip_private_key_header(const unsigned char* der, std::size_t size);

}  // namespace zev
