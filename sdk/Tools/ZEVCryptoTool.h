// The SDK's crypto utility: Base64, MD5, DES and AES-128 (ECB, PKCS#7 padding), and RSA
// (PKCS#1 v1.5) encryption, decryption, SHA-256 signing and verification with keys given as text
// (PEM or bare Base64) or as key references.
//
// Every failure is silent and gives no result (false for the verifications); nothing is logged.
// Texts are UTF-8; a result that is not valid UTF-8 gives no text. An absent plaintext or
// ciphertext counts as empty; an absent key gives no result; the Base64 and MD5 operations give
// no result for an absent input. Key and plaintext buffers made inside are wiped after use.
//
// Compatibility: DES and MD5 are kept for callers that still need them; nothing inside the kit
// uses them. AES-128-ECB is what the verification server requires.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Tools/ZEVKey.h"
#include "Tools/ZEVTypes.h"
#include "zev_export.h"

class ZEV_EXPORT ZEVCryptoTool {
public:
    // Operation argument of the symmetric core; any other value gives no result.
    static constexpr uint32_t kEncrypt = 0;
    static constexpr uint32_t kDecrypt = 1;

    // Base64 (RFC 4648 alphabet, "=" padding, one line; decoding is strict).
    static std::optional<std::string> base64EncodedString(ZEVTextArg text);
    static std::optional<std::string> base64EncodedStringWithData(ZEVBytesArg data);
    static std::optional<std::string> base64DecodedString(ZEVTextArg base64);
    static std::optional<std::string> base64DecodedStringWithData(ZEVBytesArg base64);
    static std::optional<ZEVData> base64EncodedData(ZEVBytesArg data);
    static std::optional<ZEVData> base64EncodedDataWithString(ZEVTextArg text);
    static std::optional<ZEVData> base64DecodedData(ZEVBytesArg base64);
    static std::optional<ZEVData> base64DecodedDataWithString(ZEVTextArg base64);

    // MD5 of the text's bytes up to its first NUL, as 32 hexadecimal digits.
    static std::optional<std::string> MD5EncodedString(ZEVTextArg text);
    static std::optional<std::string> MD5LowercaseString(ZEVTextArg text);
    static std::optional<std::string> MD5UppercaseString(ZEVTextArg text);
    // Digits 8 to 23 of the lowercase digest.
    static std::optional<std::string> bit16MD5EncodedString(ZEVTextArg text);

    // DES-ECB with PKCS#7 padding; the first 8 bytes of the key text are the key (fewer: no
    // result). The iv has no effect: ECB uses none.
    static std::optional<ZEVData> dataUsingDESWithData(ZEVBytesArg data, ZEVTextArg key, ZEVTextArg iv,
                                                       uint32_t operation);
    static std::optional<std::string> DESEncrypt(ZEVTextArg text, ZEVTextArg key, ZEVTextArg iv);
    static std::optional<std::string> DESEncrypt(ZEVTextArg text, ZEVTextArg key);
    static std::optional<std::string> DESDecrypt(ZEVTextArg base64, ZEVTextArg key, ZEVTextArg iv);
    static std::optional<std::string> DESDecrypt(ZEVTextArg base64, ZEVTextArg key);

    // AES-128-ECB with PKCS#7 padding; the first 16 key bytes are the key (fewer: no result).
    static std::optional<ZEVData> dataUsingAESWithData(ZEVBytesArg data, ZEVTextArg key, ZEVTextArg iv,
                                                       uint32_t operation);
    static std::optional<std::string> AESEncrypt(ZEVTextArg text, ZEVTextArg key, ZEVTextArg iv);
    static std::optional<std::string> AESEncrypt(ZEVTextArg text, ZEVTextArg key);
    static std::optional<std::string> AESDecrypt(ZEVTextArg base64, ZEVTextArg key, ZEVTextArg iv);
    static std::optional<std::string> AESDecrypt(ZEVTextArg base64, ZEVTextArg key);
    static std::optional<ZEVData> ZEVDataUsingAESWithData(ZEVBytesArg data, ZEVBytesArg key, ZEVTextArg iv,
                                                          uint32_t operation);
    // Base64 of the AES-128-ECB ciphertext of the text, keyed with the first 16 key bytes.
    static std::optional<std::string> ZEVAESEncrypt(ZEVTextArg text, ZEVBytesArg key);

    // DER SubjectPublicKeyInfo -> RSAPublicKey; DER PKCS#8 PrivateKeyInfo -> RSAPrivateKey.
    static std::optional<ZEVData> stripPublicKeyHeader(ZEVBytesArg der);
    static std::optional<ZEVData> stripPrivateKeyHeader(ZEVBytesArg der);

    // Imports a key text ("PUBLIC KEY" / "PRIVATE KEY" PEM, or bare Base64 of the DER) into the
    // key item "cr_rsa_pubkey" / "cr_rsa_privkey" and returns a reference to it.
    static ZEVKeyRef getPublicKeyRef(ZEVTextArg key);
    static ZEVKeyRef getPrivateKeyRef(ZEVTextArg key);

    // RSA PKCS#1 v1.5 in chunks: plaintext chunks of at most block size - 11 bytes, ciphertext
    // chunks of one block.
    static std::optional<ZEVData> RSAEncryptData(ZEVBytesArg data, const ZEVKeyRef& publicKey);
    static std::optional<std::string> RSAEncrypt(ZEVTextArg text, ZEVTextArg publicKey);
    static std::optional<ZEVData> RSADecryptData(ZEVBytesArg data, const ZEVKeyRef& privateKey);
    static std::optional<std::string> RSADecrypt(ZEVTextArg base64, ZEVTextArg privateKey);

    // PKCS#1 v1.5 signatures over the SHA-256 digest of the data.
    static std::optional<ZEVData> RSASignData(ZEVBytesArg data, const ZEVKeyRef& privateKey);
    static std::optional<std::string> RSASign(ZEVTextArg text, ZEVTextArg privateKey);
    static bool RSAVerifyData(ZEVBytesArg data, ZEVBytesArg signature, const ZEVKeyRef& publicKey);
    static bool RSAVerify(ZEVTextArg text, ZEVTextArg base64Signature, ZEVTextArg publicKey);

    // The public key of a DER X.509 certificate. The certificate is only read, NOT checked: no
    // chain, date or trust evaluation is made, so the key must never be taken as trusted.
    ZEVKeyRef getPublicKeyFromData(ZEVBytesArg certificate) const;
    // The private key of the first identity (a private key with its certificate) of a PKCS#12
    // file, modern (AES, PBKDF2) or legacy (RC2, 3DES); nothing for a wrong passphrase.
    ZEVKeyRef getPrivateKeyFromData(ZEVBytesArg pkcs12, ZEVTextArg passphrase) const;
};
