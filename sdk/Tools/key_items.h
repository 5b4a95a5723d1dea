// The crypto toolkit's two tagged key items, "cr_rsa_pubkey" and "cr_rsa_privkey": each holds
// the key last imported under its tag. They are kept in memory only (wiped when replaced), so a
// private key given as text is never written to disk.
#pragma once

#include <string>

#include "Tools/ZEVKey.h"
#include "Tools/ZEVTypes.h"

namespace zev::crypto {

extern const char kPublicKeyTag[];
extern const char kPrivateKeyTag[];

// Replaces the item under `tag` with the PKCS#1 key bytes and returns a new reference to the key
// just stored. Bytes that hold no RSA key of that kind give nothing and leave the item as it was.
ZEVKeyRef replace_key_item(const std::string& tag, ZEVByteView pkcs1, bool isPrivate);

// A new reference to the key held under `tag`, or nothing.
ZEVKeyRef copy_key_item(const std::string& tag);

// Reads a PKCS#1 RSAPublicKey or RSAPrivateKey; nothing when the bytes hold none.
ZEVKeyRef parse_pkcs1_key(ZEVByteView pkcs1, bool isPrivate);

}  // namespace zev::crypto
