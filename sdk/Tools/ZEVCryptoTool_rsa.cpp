// RSA key import from text, PKCS#1 v1.5 encryption and decryption in chunks, SHA-256 signatures.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "Tools/ZEVCryptoTool.h"
#include "Tools/base64_codec.h"
#include "Tools/crypto_util.h"
#include "Tools/key_header.h"
#include "Tools/key_items.h"

using zev::crypto::bytes_of;
using zev::crypto::WipedData;

namespace {

// Deleter so that each EVP_PKEY_CTX made by context_for is freed on every return path of the RSA
// methods below.
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Bytes of PKCS#1 v1.5 encryption padding per block: a block of size n carries at most n - 11
// bytes of plaintext, e.g. 245 bytes in the 256-byte block of a 2048-bit key.
constexpr std::size_t kPkcs1Overhead = 11;

// The Base64 body of a key text: the part between the PEM begin and end lines of `label` when
// both are present, else the whole text; carriage returns, line feeds, tabs and blanks removed.
std::optional<std::string> key_text_body(std::string_view text, const std::string& label) {
    // The marker lines are searched anywhere in the text. With only one of them present the whole
    // text is kept, and its dashes then make the Base64 decoding fail.
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----";
    const std::size_t b = text.find(begin);
    const std::size_t e = text.find(end);
    if (b != std::string_view::npos && e != std::string_view::npos) {
        // An end line at offset 0 with the begin line after it gives e < b + begin.size(); that
        // case is refused rather than taking a substring with a wrapped-around length.
        if (e < b + begin.size()) return std::nullopt;  // end line before the begin line
        text = text.substr(b + begin.size(), e - (b + begin.size()));
    }
    std::string body;
    body.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') body += c;
    }
    return body;
}

using StripFn = std::optional<ZEVData> (*)(const unsigned char*, std::size_t);

// Turns key text into a key reference in this order: text body, Base64 decoding, header stripping
// by `strip`, then replace_key_item with `tag`. Each intermediate copy (body, DER, bare key) is
// wiped once it is no longer used. Any failed step, or an empty stripped key, gives nullptr.
ZEVKeyRef import_key_text(ZEVTextArg text, const std::string& label, StripFn strip, const char* tag, bool isPrivate) {
    if (!text) return nullptr;
    auto body = key_text_body(*text, label);
    if (!body) return nullptr;
    auto der = zev::base64_decode(body->data(), body->size());
    zev::crypto::wipe_string(*body);
    if (!der) return nullptr;
    WipedData der_bytes(std::move(*der));
    auto inner = strip(der_bytes.bytes().data(), der_bytes.bytes().size());
    if (!inner || inner->empty()) return nullptr;
    WipedData key_bytes(std::move(*inner));
    return zev::crypto::replace_key_item(tag, key_bytes.view(), isPrivate);
}

// Only RSA keys larger than the padding overhead get a context, so the encryption chunk size block
// - 11 is at least 1. An absent key, another key type or a tiny key gives nullptr, which every
// caller treats as failure.
PkeyCtx context_for(const ZEVKeyRef& key) {
    if (!key || !key->isRSA() || key->blockSize() <= kPkcs1Overhead) return nullptr;
    return PkeyCtx(EVP_PKEY_CTX_new(key->pkey(), nullptr));
}

}  // namespace

std::optional<ZEVData> ZEVCryptoTool::stripPublicKeyHeader(ZEVBytesArg der) {
    if (!der) return std::nullopt;
    return zev::strip_public_key_header(der->data(), der->size());
}

std::optional<ZEVData> ZEVCryptoTool::stripPrivateKeyHeader(ZEVBytesArg der) {
    if (!der) return std::nullopt;
    return zev::strip_private_key_header(der->data(), der->size());
}

ZEVKeyRef ZEVCryptoTool::getPublicKeyRef(ZEVTextArg key) {
    return import_key_text(key, "PUBLIC KEY", &zev::strip_public_key_header, zev::crypto::kPublicKeyTag, false);
}

ZEVKeyRef ZEVCryptoTool::getPrivateKeyRef(ZEVTextArg key) {
    return import_key_text(key, "PRIVATE KEY", &zev::strip_private_key_header, zev::crypto::kPrivateKeyTag, true);
}

std::optional<ZEVData> ZEVCryptoTool::RSAEncryptData(ZEVBytesArg data, const ZEVKeyRef& publicKey) {
    PkeyCtx ctx = context_for(publicKey);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    // An absent argument counts as empty input: the loop then never runs and the result is empty
    // ciphertext, not a failure.
    const ZEVByteView input = data.value_or(ZEVByteView());
    const std::size_t block = publicKey->blockSize();
    const std::size_t chunk = block - kPkcs1Overhead;
    ZEVData result;
    ZEVData buffer(block);
    // The input is cut into chunks of block - 11 bytes, and each chunk is encrypted into its own
    // block and appended. A 500-byte input with a 256-byte key gives chunks of 245, 245 and 10
    // bytes and 768 bytes of output.
    for (std::size_t offset = 0; offset < input.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, input.size() - offset);
        // written goes in as the buffer capacity and comes back as the number of bytes produced.
        std::size_t written = buffer.size();
        if (EVP_PKEY_encrypt(ctx.get(), buffer.data(), &written, input.data() + offset, length) != 1) {
            return std::nullopt;
        }
        result.insert(result.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
    }
    return result;
}

std::optional<std::string> ZEVCryptoTool::RSAEncrypt(ZEVTextArg text, ZEVTextArg publicKey) {
    ZEVKeyRef key = getPublicKeyRef(publicKey);
    if (!key) return std::nullopt;
    auto cipher = RSAEncryptData(bytes_of(text), key);
    if (!cipher) return std::nullopt;
    return zev::base64_encode(cipher->data(), cipher->size());
}

std::optional<ZEVData> ZEVCryptoTool::RSADecryptData(ZEVBytesArg data, const ZEVKeyRef& privateKey) {
    PkeyCtx ctx = context_for(privateKey);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    const ZEVByteView input = data.value_or(ZEVByteView());
    const std::size_t block = privateKey->blockSize();
    // The plaintext and the scratch block are wiped on release; only the returned copy is not
    // wiped.
    WipedData result;
    WipedData buffer{ZEVData(block)};
    // Ciphertext is read in whole blocks of the key size: 768 bytes with a 256-byte key are three
    // blocks, while 700 bytes fail at a third chunk of 188 bytes.
    for (std::size_t offset = 0; offset < input.size(); offset += block) {
        if (input.size() - offset < block) return std::nullopt;  // a short last chunk is no ciphertext
        std::size_t written = block;
        if (EVP_PKEY_decrypt(ctx.get(), buffer.bytes().data(), &written, input.data() + offset, block) != 1) {
            return std::nullopt;
        }
        result.bytes().insert(result.bytes().end(), buffer.bytes().begin(),
                              buffer.bytes().begin() + static_cast<std::ptrdiff_t>(written));
    }
    return ZEVData(result.bytes());
}

std::optional<std::string> ZEVCryptoTool::RSADecrypt(ZEVTextArg base64, ZEVTextArg privateKey) {
    ZEVKeyRef key = getPrivateKeyRef(privateKey);
    if (!key) return std::nullopt;
    const ZEVByteView chars = bytes_of(base64);
    auto cipher = zev::base64_decode(reinterpret_cast<const char*>(chars.data()), chars.size());
    if (!cipher) return std::nullopt;
    auto plain = RSADecryptData(*cipher, key);
    if (!plain) return std::nullopt;
    WipedData wiped(std::move(*plain));
    // The decrypted bytes come back as text only when they are valid UTF-8; otherwise the result
    // is nothing.
    return zev::crypto::text_of(wiped.view());
}

std::optional<ZEVData> ZEVCryptoTool::RSASignData(ZEVBytesArg data, const ZEVKeyRef& privateKey) {
    PkeyCtx ctx = context_for(privateKey);
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
        return std::nullopt;
    }
    // The SHA-256 digest is computed here and passed as is; the signature digest set above makes
    // the signing wrap it for SHA-256 under PKCS#1 v1.5 padding.
    const ZEVData digest = zev::crypto::sha256(data.value_or(ZEVByteView()));
    // Any other length means the hashing failed, since sha256 returns empty data then.
    if (digest.size() != 32) return std::nullopt;
    ZEVData signature(privateKey->blockSize(), 0);
    std::size_t written = signature.size();
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &written, digest.data(), digest.size()) != 1) return std::nullopt;
    signature.resize(written);
    return signature;
}

std::optional<std::string> ZEVCryptoTool::RSASign(ZEVTextArg text, ZEVTextArg privateKey) {
    ZEVKeyRef key = getPrivateKeyRef(privateKey);
    if (!key) return std::nullopt;
    auto signature = RSASignData(bytes_of(text), key);
    if (!signature) return std::nullopt;
    return zev::base64_encode(signature->data(), signature->size());
}

bool ZEVCryptoTool::RSAVerifyData(ZEVBytesArg data, ZEVBytesArg signature, const ZEVKeyRef& publicKey) {
    PkeyCtx ctx = context_for(publicKey);
    if (!ctx || !signature || EVP_PKEY_verify_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) {
        return false;
    }
    const std::size_t block = publicKey->blockSize();
    // A signature shorter than the key size is refused; of a longer one, only the first block
    // bytes reach verification.
    if (signature->size() < block) return false;
    const ZEVData digest = zev::crypto::sha256(data.value_or(ZEVByteView()));
    if (digest.size() != 32) return false;
    return EVP_PKEY_verify(ctx.get(), signature->data(), block, digest.data(), digest.size()) == 1;
}

bool ZEVCryptoTool::RSAVerify(ZEVTextArg text, ZEVTextArg base64Signature, ZEVTextArg publicKey) {
    ZEVKeyRef key = getPublicKeyRef(publicKey);
    if (!key) return false;
    const ZEVByteView chars = bytes_of(base64Signature);
    auto signature = zev::base64_decode(reinterpret_cast<const char*>(chars.data()), chars.size());
    if (!signature) return false;
    return RSAVerifyData(bytes_of(text), *signature, key);
}
