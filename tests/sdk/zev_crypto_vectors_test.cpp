// ZEVCryptoTool against published test vectors, and its silent failures on bad input.
#include <gtest/gtest.h>

#include <string>

#include <openssl/evp.h>

#include "Tools/ZEVCryptoTool.h"
#include "Tools/crypto_util.h"

namespace {

ZEVData bytes(const std::string& s) { return ZEVData(s.begin(), s.end()); }

ZEVData from_hex(const std::string& hex) {
    ZEVData out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(const ZEVData& d) { return zev::crypto::hex_of(d.data(), d.size()); }

std::string text(const ZEVData& d) { return std::string(d.begin(), d.end()); }

}  // namespace

// RFC 4648, section 10.
TEST(ZEVCryptoVectors, Base64MatchesRfc4648BothWays) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
                                                          {"foo", "Zm9v"},   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(ZEVCryptoTool::base64EncodedString(plain).value_or("<none>"), coded);
        EXPECT_EQ(ZEVCryptoTool::base64EncodedStringWithData(bytes(plain)).value_or("<none>"), coded);
        EXPECT_EQ(text(ZEVCryptoTool::base64EncodedData(bytes(plain)).value_or(bytes("<none>"))), coded);
        EXPECT_EQ(text(ZEVCryptoTool::base64EncodedDataWithString(plain).value_or(bytes("<none>"))), coded);
        EXPECT_EQ(ZEVCryptoTool::base64DecodedString(coded).value_or("<none>"), plain);
        EXPECT_EQ(ZEVCryptoTool::base64DecodedStringWithData(bytes(coded)).value_or("<none>"), plain);
        EXPECT_EQ(text(ZEVCryptoTool::base64DecodedData(bytes(coded)).value_or(bytes("<none>"))), plain);
        EXPECT_EQ(text(ZEVCryptoTool::base64DecodedDataWithString(coded).value_or(bytes("<none>"))), plain);
    }
    // Every byte value survives the round trip, and the text is one line.
    ZEVData all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    const std::string coded = ZEVCryptoTool::base64EncodedStringWithData(all).value();
    EXPECT_EQ(coded.size(), 344u);
    EXPECT_EQ(coded.find('\n'), std::string::npos);
    EXPECT_EQ(ZEVCryptoTool::base64DecodedData(bytes(coded)), all);
}

TEST(ZEVCryptoVectors, Base64DecodingIsStrict) {
    const std::string bad[] = {"Zm9v YmFy", "Zm9v\nYmFy", "Zm9vYmFy\n", "Zm9v\r\nYmFy", "\tZm9v", "Zg=", "Zg",
                               "Zg===",     "Z===",       "====",        "Zg==Zg==",     "Zm=v",   "Zm9v-_==",
                               "Zm9vYmFy=", "é===",       std::string("Zg\0=", 4)};
    for (const std::string& b : bad) {
        EXPECT_FALSE(ZEVCryptoTool::base64DecodedDataWithString(b).has_value()) << b;
        EXPECT_FALSE(ZEVCryptoTool::base64DecodedString(b).has_value()) << b;
    }
    EXPECT_FALSE(ZEVCryptoTool::base64DecodedData(std::nullopt).has_value());
    EXPECT_FALSE(ZEVCryptoTool::base64EncodedString(std::nullopt).has_value());
    EXPECT_FALSE(ZEVCryptoTool::base64EncodedStringWithData(std::nullopt).has_value());
    // Decoded bytes that are not UTF-8 give no text, but are fine as bytes.
    EXPECT_FALSE(ZEVCryptoTool::base64DecodedString("//4=").has_value());
    EXPECT_EQ(ZEVCryptoTool::base64DecodedDataWithString("//4="), from_hex("fffe"));
}

// RFC 1321, appendix A.5.
TEST(ZEVCryptoVectors, Md5MatchesRfc1321) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (const auto& [in, digest] : cases) {
        EXPECT_EQ(ZEVCryptoTool::MD5EncodedString(in).value_or(""), digest);
        EXPECT_EQ(ZEVCryptoTool::MD5LowercaseString(in).value_or(""), digest);
        std::string upper = digest;
        for (char& c : upper) c = static_cast<char>(toupper(c));
        EXPECT_EQ(ZEVCryptoTool::MD5UppercaseString(in).value_or(""), upper);
        EXPECT_EQ(ZEVCryptoTool::bit16MD5EncodedString(in).value_or(""), digest.substr(8, 16));
    }
    // Digested only up to the first NUL.
    EXPECT_EQ(ZEVCryptoTool::MD5EncodedString(std::string("abc\0def", 7)), ZEVCryptoTool::MD5EncodedString("abc"));
    EXPECT_FALSE(ZEVCryptoTool::MD5EncodedString(std::nullopt).has_value());
    EXPECT_FALSE(ZEVCryptoTool::bit16MD5EncodedString(std::nullopt).has_value());
}

// FIPS 180-2, appendix B.
TEST(ZEVCryptoVectors, Sha256MatchesFips180) {
    EXPECT_EQ(to_hex(zev::crypto::sha256(bytes("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(to_hex(zev::crypto::sha256(ZEVByteView())),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(to_hex(zev::crypto::sha256(bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// FIPS 197 appendix C.1 and SP 800-38A F.1.1: the first ciphertext block; PKCS#7 adds one more.
TEST(ZEVCryptoVectors, Aes128EcbMatchesFips197AndSp800_38a) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {{"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
                 {"2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a", "3ad77bb40d7a3660a89ecaf32466ef97"},
                 {"2b7e151628aed2a6abf7158809cf4f3c", "ae2d8a571e03ac9c9eb76fac45af8e51", "f5d3d58503b9699de785895a96fdbaaf"}};
    for (const auto& c : cases) {
        const ZEVData key = from_hex(c.key), plain = from_hex(c.plain);
        auto out = ZEVCryptoTool::ZEVDataUsingAESWithData(plain, key, std::nullopt, ZEVCryptoTool::kEncrypt);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(out->size(), 32u);
        EXPECT_EQ(to_hex(ZEVData(out->begin(), out->begin() + 16)), c.cipher);
        EXPECT_EQ(ZEVCryptoTool::ZEVDataUsingAESWithData(*out, key, std::nullopt, ZEVCryptoTool::kDecrypt), plain);
        // The text-key form uses the same bytes.
        const std::string key_text(key.begin(), key.end());
        EXPECT_EQ(ZEVCryptoTool::dataUsingAESWithData(plain, key_text, std::nullopt, 0), out);
    }
}

// The classic DES example (key 133457799BBCDFF1) and a FIPS 81 ECB block.
TEST(ZEVCryptoVectors, DesEcbMatchesPublishedBlocks) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {{"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
                 {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"}};
    for (const auto& c : cases) {
        const ZEVData key = from_hex(c.key), plain = from_hex(c.plain);
        const std::string key_text(key.begin(), key.end());
        auto out = ZEVCryptoTool::dataUsingDESWithData(plain, key_text, std::nullopt, ZEVCryptoTool::kEncrypt);
        ASSERT_TRUE(out.has_value()) << "DES comes from the toolkit's own legacy context";
        ASSERT_EQ(out->size(), 16u);
        EXPECT_EQ(to_hex(ZEVData(out->begin(), out->begin() + 8)), c.cipher);
        EXPECT_EQ(ZEVCryptoTool::dataUsingDESWithData(*out, key_text, "iv", ZEVCryptoTool::kDecrypt), plain);
    }
}

TEST(ZEVCryptoVectors, TextWrappersRoundTripAndIgnoreTheIv) {
    const std::string key16 = "0123456789abcdef", key8 = "abcdefgh";
    const std::string plain = "{\"photo\":\"...\",\"trans_id\":\"中文\"}";
    const auto aes = ZEVCryptoTool::AESEncrypt(plain, key16);
    ASSERT_TRUE(aes.has_value());
    EXPECT_EQ(ZEVCryptoTool::AESEncrypt(plain, key16, "any iv at all"), aes);
    EXPECT_EQ(ZEVCryptoTool::AESDecrypt(*aes, key16), plain);
    EXPECT_EQ(ZEVCryptoTool::AESDecrypt(*aes, key16, "other iv"), plain);
    EXPECT_EQ(ZEVCryptoTool::ZEVAESEncrypt(plain, bytes(key16)), aes);

    const auto des = ZEVCryptoTool::DESEncrypt(plain, key8);
    ASSERT_TRUE(des.has_value());
    EXPECT_EQ(ZEVCryptoTool::DESEncrypt(plain, key8, "iv"), des);
    EXPECT_EQ(ZEVCryptoTool::DESDecrypt(*des, key8), plain);
    EXPECT_EQ(ZEVCryptoTool::DESDecrypt(*des, key8, "iv"), plain);

    // An empty (or absent) text is one padding block.
    EXPECT_EQ(ZEVCryptoTool::AESEncrypt("", key16).value_or("").size(), 24u);
    EXPECT_EQ(ZEVCryptoTool::AESEncrypt(std::nullopt, key16), ZEVCryptoTool::AESEncrypt("", key16));
    EXPECT_EQ(ZEVCryptoTool::DESEncrypt(std::nullopt, key8).value_or("").size(), 12u);
    EXPECT_EQ(ZEVCryptoTool::AESDecrypt(*ZEVCryptoTool::AESEncrypt("", key16), key16), "");
}

TEST(ZEVCryptoVectors, KeysUseTheirFirstBytesAndShortKeysGiveNothing) {
    const std::string plain = "payload";
    const std::string key16 = "0123456789abcdef";
    EXPECT_EQ(ZEVCryptoTool::AESEncrypt(plain, key16 + "XYZW"), ZEVCryptoTool::AESEncrypt(plain, key16));
    EXPECT_EQ(ZEVCryptoTool::AESEncrypt(plain, key16 + key16), ZEVCryptoTool::AESEncrypt(plain, key16)) << "still AES-128";
    EXPECT_EQ(ZEVCryptoTool::DESEncrypt(plain, "abcdefghXX"), ZEVCryptoTool::DESEncrypt(plain, "abcdefgh"));
    const struct {
        std::string key;
        bool aes;
    } short_keys[] = {{"0123456", false}, {"", false}, {"0123456789abcde", true}, {"0123456", true}, {"", true}};
    for (const auto& k : short_keys) {
        if (k.aes) {
            EXPECT_FALSE(ZEVCryptoTool::AESEncrypt(plain, k.key).has_value()) << k.key.size();
            EXPECT_FALSE(ZEVCryptoTool::ZEVAESEncrypt(plain, bytes(k.key)).has_value());
            EXPECT_FALSE(ZEVCryptoTool::dataUsingAESWithData(bytes(plain), k.key, std::nullopt, 0).has_value());
        } else {
            EXPECT_FALSE(ZEVCryptoTool::DESEncrypt(plain, k.key).has_value()) << k.key.size();
            EXPECT_FALSE(ZEVCryptoTool::dataUsingDESWithData(bytes(plain), k.key, std::nullopt, 0).has_value());
        }
    }
    EXPECT_FALSE(ZEVCryptoTool::AESEncrypt(plain, std::nullopt).has_value());
    EXPECT_FALSE(ZEVCryptoTool::ZEVAESEncrypt(plain, std::nullopt).has_value());
    EXPECT_FALSE(ZEVCryptoTool::DESDecrypt("AAAAAAAAAAA=", std::nullopt).has_value());
}

TEST(ZEVCryptoVectors, BadCiphertextsAndOperationsGiveNothing) {
    const std::string key16 = "0123456789abcdef";
    const ZEVData good = ZEVCryptoTool::dataUsingAESWithData(bytes("hello world"), key16, std::nullopt, 0).value();
    ASSERT_EQ(good.size(), 16u);
    ZEVData ragged(good.begin(), good.end() - 1);
    ZEVData tampered = good;
    tampered.back() ^= 0x5a;  // the padding no longer checks out (with overwhelming likelihood)
    const ZEVData empty;
    for (const ZEVData& bad : {ragged, tampered, empty}) {
        EXPECT_FALSE(ZEVCryptoTool::dataUsingAESWithData(bad, key16, std::nullopt, 1).has_value()) << bad.size();
    }
    EXPECT_FALSE(ZEVCryptoTool::dataUsingAESWithData(good, "fedcba9876543210", std::nullopt, 1).value_or(bytes("x")) ==
                 bytes("hello world"));
    for (uint32_t op : {2u, 3u, 0xffffffffu}) {
        EXPECT_FALSE(ZEVCryptoTool::dataUsingAESWithData(good, key16, std::nullopt, op).has_value());
        EXPECT_FALSE(ZEVCryptoTool::dataUsingDESWithData(good, "abcdefgh", std::nullopt, op).has_value());
    }
    const ZEVData des = ZEVCryptoTool::dataUsingDESWithData(bytes("hello"), "abcdefgh", std::nullopt, 0).value();
    EXPECT_FALSE(ZEVCryptoTool::dataUsingDESWithData(ZEVData(des.begin(), des.end() - 3), "abcdefgh", std::nullopt, 1)
                     .has_value());
    // Text wrappers: Base64 that is not strict, or plaintext that is not UTF-8.
    const std::string b64 = ZEVCryptoTool::AESEncrypt("hello", key16).value();
    EXPECT_FALSE(ZEVCryptoTool::AESDecrypt(b64 + "\n", key16).has_value());
    EXPECT_FALSE(ZEVCryptoTool::AESDecrypt(" " + b64, key16).has_value());
    const ZEVData not_utf8 = ZEVCryptoTool::dataUsingAESWithData(from_hex("c328"), key16, std::nullopt, 0).value();
    EXPECT_FALSE(ZEVCryptoTool::AESDecrypt(ZEVCryptoTool::base64EncodedStringWithData(not_utf8).value(), key16).has_value());
}

TEST(ZEVCryptoVectors, DesNeverReachesTheProcessWideDefaultContext) {
    ASSERT_TRUE(ZEVCryptoTool::DESEncrypt("x", "abcdefgh").has_value());
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    EXPECT_EQ(des, nullptr) << "the legacy provider must stay in the toolkit's private context";
    EVP_CIPHER_free(des);
}
