// ZEVCryptoTool's RSA side against keys, signatures and PKCS#12 files that the openssl command
// line makes at test time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tools/ZEVCryptoTool.h"
#include "Tools/base64_codec.h"
#include "Tools/key_header.h"
#include "sdk_fixtures.h"

using zev::sdktest::read_file;
using zev::sdktest::TempDir;
using zev::sdktest::write_file;

namespace {

ZEVData bytes(const std::string& s) { return ZEVData(s.begin(), s.end()); }
std::string text(const ZEVData& d) { return std::string(d.begin(), d.end()); }

// Keys and files made once for the whole suite (key generation is the slow part).
class ZEVCryptoRsa : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        ok_ = run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + path("key.pem")) &&
              run("openssl pkey -in " + path("key.pem") + " -pubout -out " + path("pub.pem")) &&
              run("openssl pkcs8 -topk8 -nocrypt -in " + path("key.pem") + " -outform DER -out " + path("key.der")) &&
              run("openssl pkey -in " + path("key.pem") + " -pubout -outform DER -out " + path("pub.der")) &&
              run("openssl req -x509 -new -key " + path("key.pem") +
                  " -subj /CN=zevoran-test -days 2 -outform DER -out " + path("cert.der")) &&
              run("openssl x509 -inform DER -in " + path("cert.der") + " -out " + path("cert.pem")) &&
              run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + path("other.pem")) &&
              run("openssl pkey -in " + path("other.pem") + " -pubout -out " + path("other_pub.pem"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "the openssl command line could not make the test keys";
    }

    static std::string path(const std::string& name) { return *dir_ / name; }
    static bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
    static std::string privatePem() { return read_file(path("key.pem")); }
    static std::string publicPem() { return read_file(path("pub.pem")); }
    // The Base64 body of a PEM file on one line (a bare key text).
    static std::string bareBase64(const std::string& pem) {
        std::string body;
        for (const auto& line : zev::sdktest::split_lines(pem)) {
            if (line.rfind("-----", 0) != 0) body += line;
        }
        return body;
    }

    static TempDir* dir_;
    static bool ok_;
};
TempDir* ZEVCryptoRsa::dir_ = nullptr;
bool ZEVCryptoRsa::ok_ = false;

}  // namespace

TEST_F(ZEVCryptoRsa, KeyTextsImportAsPemOrBareBase64AndReplaceTheKeyItem) {
    const auto pub = ZEVCryptoTool::getPublicKeyRef(publicPem());
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->blockSize(), 256u);
    EXPECT_FALSE(pub->isPrivate());
    const auto priv = ZEVCryptoTool::getPrivateKeyRef(privatePem());
    ASSERT_NE(priv, nullptr);
    EXPECT_TRUE(priv->isPrivate());
    EXPECT_NE(ZEVCryptoTool::getPublicKeyRef(bareBase64(publicPem())), nullptr);
    EXPECT_NE(ZEVCryptoTool::getPrivateKeyRef(bareBase64(privatePem())), nullptr);
    // Blanks and tabs inside the text are removed before decoding.
    std::string spaced = bareBase64(publicPem());
    spaced.insert(10, " \t ");
    EXPECT_NE(ZEVCryptoTool::getPublicKeyRef(spaced), nullptr);

    // The item holds the key last imported: a second key replaces the first.
    const auto other = ZEVCryptoTool::getPublicKeyRef(read_file(path("other_pub.pem")));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->blockSize(), 128u);
    EXPECT_EQ(pub->blockSize(), 256u) << "references handed out earlier stay valid";
}

TEST_F(ZEVCryptoRsa, KeyTextsThatHoldNoUsableKeyGiveNothing) {
    const std::string pem = publicPem();
    const std::string begin = "-----BEGIN PUBLIC KEY-----", end = "-----END PUBLIC KEY-----";
    const std::string body = pem.substr(begin.size(), pem.find(end) - begin.size());
    const std::string cases[] = {
        begin + body,                                   // begin line without end line: decoded whole
        end + "\n" + body + begin + "\n",               // end line before the begin line
        "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
        "not a key",
        "",
        privatePem(),                                   // a private key where a public one belongs
        ZEVCryptoTool::base64EncodedString("0123456789abcdefghij").value(),
    };
    for (const std::string& c : cases) EXPECT_EQ(ZEVCryptoTool::getPublicKeyRef(c), nullptr) << c;
    EXPECT_EQ(ZEVCryptoTool::getPublicKeyRef(std::nullopt), nullptr);
    EXPECT_EQ(ZEVCryptoTool::getPrivateKeyRef(publicPem()), nullptr);
    EXPECT_EQ(ZEVCryptoTool::getPrivateKeyRef("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----"), nullptr);
    EXPECT_FALSE(ZEVCryptoTool::RSAEncrypt("x", "garbage").has_value());
    EXPECT_FALSE(ZEVCryptoTool::RSAVerify("x", "AAAA", "garbage"));
}

TEST_F(ZEVCryptoRsa, EncryptionRoundTripsInChunksAndAgreesWithTheCommandLine) {
    const auto pub = ZEVCryptoTool::getPublicKeyRef(publicPem());
    const auto priv = ZEVCryptoTool::getPrivateKeyRef(privatePem());
    ASSERT_TRUE(pub && priv);
    ZEVData plain(300);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 7);
    const auto cipher = ZEVCryptoTool::RSAEncryptData(plain, pub);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(cipher->size(), 512u) << "245 + 55 bytes: two blocks";
    EXPECT_EQ(ZEVCryptoTool::RSADecryptData(*cipher, priv), plain);
    EXPECT_FALSE(ZEVCryptoTool::RSADecryptData(ZEVData(cipher->begin(), cipher->begin() + 500), priv).has_value())
        << "a short last chunk fails the whole call";
    EXPECT_EQ(ZEVCryptoTool::RSAEncryptData(ZEVData(), pub), ZEVData()) << "empty input: empty result";
    EXPECT_EQ(ZEVCryptoTool::RSADecryptData(std::nullopt, priv), ZEVData());

    // Our first block decrypts with the command line, and the command line's with us.
    write_file(path("ours.bin"), text(ZEVData(cipher->begin(), cipher->begin() + 256)));
    ASSERT_TRUE(run("openssl pkeyutl -decrypt -inkey " + path("key.pem") + " -pkeyopt rsa_padding_mode:pkcs1 -in " +
                    path("ours.bin") + " -out " + path("ours.txt")));
    EXPECT_EQ(bytes(read_file(path("ours.txt"))), ZEVData(plain.begin(), plain.begin() + 245));
    write_file(path("msg.txt"), "hello from the command line");
    ASSERT_TRUE(run("openssl pkeyutl -encrypt -pubin -inkey " + path("pub.pem") + " -pkeyopt rsa_padding_mode:pkcs1 -in " +
                    path("msg.txt") + " -out " + path("theirs.bin")));
    EXPECT_EQ(ZEVCryptoTool::RSADecrypt(zev::base64_encode(bytes(read_file(path("theirs.bin"))).data(), 256),
                                        privatePem()),
              "hello from the command line");

    // Text forms.
    const auto b64 = ZEVCryptoTool::RSAEncrypt("秘密 text", publicPem());
    ASSERT_TRUE(b64.has_value());
    EXPECT_EQ(b64->size(), 344u);
    EXPECT_EQ(ZEVCryptoTool::RSADecrypt(*b64, privatePem()), "秘密 text");
    EXPECT_FALSE(ZEVCryptoTool::RSADecrypt(*b64 + "\n", privatePem()).has_value());
    EXPECT_FALSE(ZEVCryptoTool::RSADecrypt(*b64, read_file(path("other.pem"))).has_value()) << "wrong key";
    EXPECT_FALSE(ZEVCryptoTool::RSAEncryptData(plain, nullptr).has_value());
    EXPECT_FALSE(ZEVCryptoTool::RSADecryptData(*cipher, pub).has_value()) << "a public key cannot decrypt";
}

TEST_F(ZEVCryptoRsa, SignaturesAgreeWithTheCommandLine) {
    const std::string message = "trade_date=20240229160004&trans_id=k_1";
    write_file(path("signed.txt"), message);
    const auto signature = ZEVCryptoTool::RSASign(message, privatePem());
    ASSERT_TRUE(signature.has_value());
    const ZEVData sig = ZEVCryptoTool::base64DecodedDataWithString(*signature).value();
    EXPECT_EQ(sig.size(), 256u);
    write_file(path("ours.sig"), text(sig));
    EXPECT_TRUE(run("openssl dgst -sha256 -verify " + path("pub.pem") + " -signature " + path("ours.sig") + " " +
                    path("signed.txt")));

    ASSERT_TRUE(run("openssl dgst -sha256 -sign " + path("key.pem") + " -out " + path("theirs.sig") + " " +
                    path("signed.txt")));
    const ZEVData theirs = bytes(read_file(path("theirs.sig")));
    EXPECT_EQ(theirs, sig) << "PKCS#1 v1.5 signatures are deterministic";
    const std::string theirs_b64 = ZEVCryptoTool::base64EncodedStringWithData(theirs).value();
    EXPECT_TRUE(ZEVCryptoTool::RSAVerify(message, theirs_b64, publicPem()));
    EXPECT_FALSE(ZEVCryptoTool::RSAVerify(message + ".", theirs_b64, publicPem()));
    EXPECT_FALSE(ZEVCryptoTool::RSAVerify(message, theirs_b64, read_file(path("other_pub.pem"))));

    const auto pub = ZEVCryptoTool::getPublicKeyRef(publicPem());
    ZEVData flipped = theirs;
    flipped[100] ^= 1;
    EXPECT_FALSE(ZEVCryptoTool::RSAVerifyData(bytes(message), flipped, pub));
    EXPECT_FALSE(ZEVCryptoTool::RSAVerifyData(bytes(message), ZEVData(theirs.begin(), theirs.end() - 1), pub))
        << "shorter than a block";
    ZEVData longer = theirs;
    longer.push_back(0);
    EXPECT_TRUE(ZEVCryptoTool::RSAVerifyData(bytes(message), longer, pub)) << "only the first block is read";
    EXPECT_FALSE(ZEVCryptoTool::RSAVerifyData(bytes(message), std::nullopt, pub));
    EXPECT_FALSE(ZEVCryptoTool::RSASignData(bytes(message), nullptr).has_value());
    EXPECT_FALSE(ZEVCryptoTool::RSASignData(bytes(message), pub).has_value()) << "a public key cannot sign";
}

TEST_F(ZEVCryptoRsa, HeaderStripsReachTheInnerKeys) {
    const ZEVData spki = bytes(read_file(path("pub.der")));
    const ZEVData pkcs8 = bytes(read_file(path("key.der")));
    const auto rsa_public = ZEVCryptoTool::stripPublicKeyHeader(spki);
    ASSERT_TRUE(rsa_public.has_value());
    ASSERT_GT(rsa_public->size(), 4u);
    EXPECT_EQ((*rsa_public)[0], 0x30) << "an RSAPublicKey SEQUENCE";
    EXPECT_EQ(rsa_public->size(), spki.size() - 24u);  // 4 + 15 + 4 + 1 header bytes
    const auto rsa_private = ZEVCryptoTool::stripPrivateKeyHeader(pkcs8);
    ASSERT_TRUE(rsa_private.has_value());
    EXPECT_EQ((*rsa_private)[0], 0x30);
    EXPECT_EQ(rsa_private->size(), 4u + (((*rsa_private)[2] << 8) | (*rsa_private)[3]));

    // Cut anywhere, each header gives nothing or a shorter key, never a read past the end.
    for (std::size_t n = 0; n < 40; ++n) {
        const auto cut = ZEVCryptoTool::stripPublicKeyHeader(ZEVData(spki.begin(), spki.begin() + n));
        if (n < 24) {
            EXPECT_FALSE(cut.has_value()) << n;
        } else {
            EXPECT_EQ(cut.value_or(ZEVData(99)).size(), n - 24) << n;
        }
        EXPECT_FALSE(ZEVCryptoTool::stripPrivateKeyHeader(ZEVData(pkcs8.begin(), pkcs8.begin() + n)).has_value()) << n;
    }
    EXPECT_FALSE(ZEVCryptoTool::stripPrivateKeyHeader(ZEVData(pkcs8.begin(), pkcs8.end() - 1)).has_value())
        << "truncated DER";
    ZEVData wrong_oid = spki;
    wrong_oid[4 + 10] ^= 0xff;
    EXPECT_FALSE(ZEVCryptoTool::stripPublicKeyHeader(wrong_oid).has_value());
    EXPECT_FALSE(ZEVCryptoTool::stripPublicKeyHeader(std::nullopt).has_value());
    EXPECT_FALSE(ZEVCryptoTool::stripPublicKeyHeader(ZEVData()).has_value());
    EXPECT_FALSE(ZEVCryptoTool::stripPrivateKeyHeader(spki).has_value());
}

TEST_F(ZEVCryptoRsa, CertificatesGiveTheirKeyWithoutVouchingForThem) {
    ZEVCryptoTool tool;
    const ZEVData cert = bytes(read_file(path("cert.der")));
    const auto key = tool.getPublicKeyFromData(cert);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->blockSize(), 256u);
    // A self-signed certificate nobody trusts still yields its key: it is read, not evaluated.
    const auto cipher = ZEVCryptoTool::RSAEncryptData(bytes("x"), key);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(ZEVCryptoTool::RSADecrypt(ZEVCryptoTool::base64EncodedStringWithData(*cipher).value(), privatePem()), "x");
    EXPECT_EQ(tool.getPublicKeyFromData(ZEVData(cert.begin(), cert.begin() + cert.size() / 2)), nullptr);
    EXPECT_EQ(tool.getPublicKeyFromData(bytes(read_file(path("cert.pem")))), nullptr) << "DER only";
    EXPECT_EQ(tool.getPublicKeyFromData(std::nullopt), nullptr);
}

TEST_F(ZEVCryptoRsa, Pkcs12ImportReadsModernAndLegacyFiles) {
    const std::string base = "openssl pkcs12 -export -inkey " + path("key.pem") + " -in " + path("cert.pem");
    ASSERT_TRUE(run(base + " -passout pass:s3cret -out " + path("modern.p12")));
    ASSERT_TRUE(run(base + " -legacy -passout pass:s3cret -out " + path("legacy.p12")));
    ASSERT_TRUE(run("openssl pkcs12 -export -nocerts -inkey " + path("key.pem") + " -passout pass:s3cret -out " +
                    path("keyonly.p12")));
    ZEVCryptoTool tool;
    const auto pub = ZEVCryptoTool::getPublicKeyRef(publicPem());
    const ZEVData cipher = ZEVCryptoTool::RSAEncryptData(bytes("p12"), pub).value();
    for (const char* name : {"modern.p12", "legacy.p12"}) {
        const ZEVData file = bytes(read_file(path(name)));
        const auto key = tool.getPrivateKeyFromData(file, "s3cret");
        ASSERT_NE(key, nullptr) << name;
        EXPECT_TRUE(key->isPrivate());
        EXPECT_EQ(ZEVCryptoTool::RSADecryptData(cipher, key), bytes("p12")) << name;
        EXPECT_EQ(tool.getPrivateKeyFromData(file, "wrong"), nullptr) << name;
        EXPECT_EQ(tool.getPrivateKeyFromData(file, std::nullopt), nullptr) << name;
        EXPECT_EQ(tool.getPrivateKeyFromData(ZEVData(file.begin(), file.end() - 20), "s3cret"), nullptr) << name;
    }
    EXPECT_EQ(tool.getPrivateKeyFromData(bytes(read_file(path("keyonly.p12"))), "s3cret"), nullptr)
        << "a key without its certificate is no identity";
    EXPECT_EQ(tool.getPrivateKeyFromData(ZEVData{0x30, 0x03, 0x02, 0x01, 0x03}, "s3cret"), nullptr);
}
