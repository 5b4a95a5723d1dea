/*
 * Keeps RSA key bytes under tags in one process-wide map guarded by one mutex, and hands out a
 * newly parsed key on each request. replace_key_item parses the bytes before touching the map, so
 * input that holds no key leaves the item unchanged. Then, under the lock, it wipes the old bytes,
 * stores a copy and parses that copy.
 */
#include "Tools/key_items.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <map>
#include <mutex>

namespace zev::crypto {

const char kPublicKeyTag[] = "cr_rsa_pubkey";
const char kPrivateKeyTag[] = "cr_rsa_privkey";

namespace {

struct Item {
    ZEVData bytes;
    bool isPrivate = false;
};

// OPENSSL_cleanse overwrites the old key bytes before clear() releases them.
void wipe(ZEVData& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// Made on first use and never destroyed.
std::mutex& items_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, Item>& items() {
    static auto* m = new std::map<std::string, Item>;
    return *m;
}

}  // namespace

ZEVKeyRef parse_pkcs1_key(ZEVByteView pkcs1, bool isPrivate) {
    // Refuses empty input and anything over 2^20 bytes (1,048,576).
    if (pkcs1.empty() || pkcs1.size() > static_cast<std::size_t>(1) << 20) return nullptr;
    const unsigned char* p = pkcs1.data();
    const long length = static_cast<long>(pkcs1.size());
    EVP_PKEY* key = isPrivate ? d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, length)
                              : d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length);
    if (!key) return nullptr;
    auto ref = std::make_shared<ZEVKey>(key, isPrivate);
    // Bytes that parse but give no RSA key, or a block size of 0, count as no key.
    if (!ref->isRSA() || ref->blockSize() == 0) return nullptr;
    return ref;
}

ZEVKeyRef replace_key_item(const std::string& tag, ZEVByteView pkcs1, bool isPrivate) {
    if (!parse_pkcs1_key(pkcs1, isPrivate)) return nullptr;
    // Replace and read back under one lock, so each import gets the key it stored.
    std::lock_guard<std::mutex> lock(items_mutex());
    Item& item = items()[tag];
    wipe(item.bytes);
    item.bytes.assign(pkcs1.data(), pkcs1.data() + pkcs1.size());
    item.isPrivate = isPrivate;
    return parse_pkcs1_key(item.bytes, item.isPrivate);
}

ZEVKeyRef copy_key_item(const std::string& tag) {
    std::lock_guard<std::mutex> lock(items_mutex());
    auto it = items().find(tag);
    if (it == items().end()) return nullptr;
    return parse_pkcs1_key(it->second.bytes, it->second.isPrivate);
}

}  // namespace zev::crypto
