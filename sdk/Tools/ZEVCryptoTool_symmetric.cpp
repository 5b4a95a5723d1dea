// DES and AES-128 in ECB mode with PKCS#7 padding.
#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "Tools/ZEVCryptoTool.h"
#include "Tools/base64_codec.h"
#include "Tools/crypto_context.h"
#include "Tools/crypto_util.h"

using zev::crypto::bytes_of;
using zev::crypto::WipedData;

namespace {

// Describes one ECB cipher for run_cipher: the name to fetch, whether it must come from the legacy
// context, and the key and block sizes in bytes.
struct CipherSpec {
    const char* name;
    bool legacy;  // lives in the legacy provider
    std::size_t key_size;
    std::size_t block_size;
};

const CipherSpec kDes{"DES-ECB", true, 8, 8};
const CipherSpec kAes128{"AES-128-ECB", false, 16, 16};

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// One-shot ECB encryption or decryption; the iv is not used (ECB has none).
std::optional<ZEVData> run_cipher(const CipherSpec& spec, ZEVByteView data, ZEVByteView key, uint32_t operation) {
    if (operation != ZEVCryptoTool::kEncrypt && operation != ZEVCryptoTool::kDecrypt) return std::nullopt;
    // A key shorter than key_size is refused. A longer one is cut to its first key_size bytes
    // below, so a 20-character AES key uses only its first 16 bytes.
    if (key.data() == nullptr || key.size() < spec.key_size) return std::nullopt;
    // EVP_CipherUpdate takes an int length and the output may grow by one block, so inputs above
    // INT_MAX minus one block are refused before the casts.
    if (data.size() > static_cast<std::size_t>(INT_MAX) - spec.block_size) return std::nullopt;
    // DES is fetched from the toolkit's legacy context and fails when that context could not be
    // built; AES is fetched from the default context (nullptr).
    OSSL_LIB_CTX* context = spec.legacy ? zev::crypto::legacy_context() : nullptr;
    if (spec.legacy && !context) return std::nullopt;
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(context, spec.name, nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) return std::nullopt;

    WipedData key_bytes(key.data(), spec.key_size);  // only the first key_size bytes count
    const int encrypt = operation == ZEVCryptoTool::kEncrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), key_bytes.bytes().data(), nullptr, encrypt, nullptr) != 1) {
        return std::nullopt;
    }
    // Room for the input plus one block: PKCS#7 padding, on by default in EVP, adds 1 to
    // block_size bytes on encryption. For AES, 20 bytes become 16 from the update plus 16 from the
    // final call, 32 in all, and 16 bytes also become 32.
    WipedData out{ZEVData(data.size() + spec.block_size)};
    // Gives EVP_CipherUpdate a non-null input pointer when the data view has none; an empty
    // plaintext still encrypts to one full block of padding.
    static const unsigned char kNothing = 0;
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), out.bytes().data(), &written, data.data() ? data.data() : &kNothing,
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.bytes().data() + written, &last) != 1) {
        return std::nullopt;  // e.g. ragged ciphertext or padding that does not check out
    }
    // Bytes from the update and the final call together. On decryption the final call strips the
    // padding, so the total is shorter than the input.
    const std::size_t total = static_cast<std::size_t>(written) + static_cast<std::size_t>(last);
    return ZEVData(out.bytes().begin(), out.bytes().begin() + static_cast<std::ptrdiff_t>(total));
}

// An absent text encrypts as empty, giving one padding block.
std::optional<std::string> encrypt_to_base64(const CipherSpec& spec, ZEVTextArg text, ZEVByteView key) {
    auto cipher = run_cipher(spec, bytes_of(text), key, ZEVCryptoTool::kEncrypt);
    if (!cipher) return std::nullopt;
    return zev::base64_encode(cipher->data(), cipher->size());
}

// The Base64 text is strictly decoded and then decrypted, and the plaintext must be valid UTF-8.
// The decrypted bytes are wiped once the text has been copied out.
std::optional<std::string> decrypt_from_base64(const CipherSpec& spec, ZEVTextArg base64, ZEVByteView key) {
    const ZEVByteView chars = bytes_of(base64);
    auto cipher = zev::base64_decode(reinterpret_cast<const char*>(chars.data()), chars.size());
    if (!cipher) return std::nullopt;
    auto plain = run_cipher(spec, *cipher, key, ZEVCryptoTool::kDecrypt);
    if (!plain) return std::nullopt;
    WipedData wiped(std::move(*plain));
    return zev::crypto::text_of(wiped.view());
}

}  // namespace

// The iv argument of this method and those below is ignored, since ECB takes none; the
// two-argument overloads forward with no iv.
std::optional<ZEVData> ZEVCryptoTool::dataUsingDESWithData(ZEVBytesArg data, ZEVTextArg key, ZEVTextArg /*iv*/,
                                                           uint32_t operation) {
    if (!key) return std::nullopt;
    return run_cipher(kDes, data.value_or(ZEVByteView()), bytes_of(key), operation);
}

std::optional<std::string> ZEVCryptoTool::DESEncrypt(ZEVTextArg text, ZEVTextArg key, ZEVTextArg /*iv*/) {
    if (!key) return std::nullopt;
    return encrypt_to_base64(kDes, text, bytes_of(key));
}

std::optional<std::string> ZEVCryptoTool::DESEncrypt(ZEVTextArg text, ZEVTextArg key) {
    return DESEncrypt(text, key, std::nullopt);
}

std::optional<std::string> ZEVCryptoTool::DESDecrypt(ZEVTextArg base64, ZEVTextArg key, ZEVTextArg /*iv*/) {
    if (!key) return std::nullopt;
    return decrypt_from_base64(kDes, base64, bytes_of(key));
}

std::optional<std::string> ZEVCryptoTool::DESDecrypt(ZEVTextArg base64, ZEVTextArg key) {
    return DESDecrypt(base64, key, std::nullopt);
}

std::optional<ZEVData> ZEVCryptoTool::dataUsingAESWithData(ZEVBytesArg data, ZEVTextArg key, ZEVTextArg /*iv*/,
                                                           uint32_t operation) {
    if (!key) return std::nullopt;
    return run_cipher(kAes128, data.value_or(ZEVByteView()), bytes_of(key), operation);
}

std::optional<std::string> ZEVCryptoTool::AESEncrypt(ZEVTextArg text, ZEVTextArg key, ZEVTextArg /*iv*/) {
    if (!key) return std::nullopt;
    return encrypt_to_base64(kAes128, text, bytes_of(key));
}

std::optional<std::string> ZEVCryptoTool::AESEncrypt(ZEVTextArg text, ZEVTextArg key) {
    return AESEncrypt(text, key, std::nullopt);
}

std::optional<std::string> ZEVCryptoTool::AESDecrypt(ZEVTextArg base64, ZEVTextArg key, ZEVTextArg /*iv*/) {
    if (!key) return std::nullopt;
    return decrypt_from_base64(kAes128, base64, bytes_of(key));
}

std::optional<std::string> ZEVCryptoTool::AESDecrypt(ZEVTextArg base64, ZEVTextArg key) {
    return AESDecrypt(base64, key, std::nullopt);
}

// Same as dataUsingAESWithData, but the key is given as raw bytes rather than text.
std::optional<ZEVData> ZEVCryptoTool::ZEVDataUsingAESWithData(ZEVBytesArg data, ZEVBytesArg key, ZEVTextArg /*iv*/,
                                                              uint32_t operation) {
    if (!key) return std::nullopt;
    return run_cipher(kAes128, data.value_or(ZEVByteView()), *key, operation);
}

std::optional<std::string> ZEVCryptoTool::ZEVAESEncrypt(ZEVTextArg text, ZEVBytesArg key) {
    if (!key) return std::nullopt;
    return encrypt_to_base64(kAes128, text, *key);
}
