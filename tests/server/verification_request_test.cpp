// The request the server road builds: the photo text, the encrypted inner JSON keyed by the first
// 16 bytes of the secret, and the failures that end an attempt before anything is sent.
#include "SilentAuth/verification_request.h"
#include "loopback.h"
#include "verification_service.h"

namespace zev::servertest {
namespace {

using zev::sdk::build_verification_request;
using zev::sdk::VerificationCredentials;

// Byte i is (i * 37 + 11) reduced mod 256 by the cast, so i = 0 gives 11 and i = 7 gives 270,
// which becomes 14. Equal n always gives equal vectors, so a result can be checked against a fresh
// bytes(n).
std::vector<unsigned char> bytes(std::size_t n) {
    std::vector<unsigned char> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i * 37 + 11);
    return out;
}

TEST(VerificationRequest, PhotoTextBreaksBase64Into64CharacterLines) {
    // 97 bytes make 132 Base64 characters: two full lines and one of 4.
    const std::string text = zev::sdk::photo_text(ZEVByteView(bytes(97)));
    // The two breaks come after the 64th and 128th characters. The first break shifts the second
    // from offset 128 to 130, and together they add 4 to the 132 characters.
    ASSERT_EQ(text.size(), 132u + 4u);
    EXPECT_EQ(text.substr(64, 2), "\r\n");
    EXPECT_EQ(text.substr(130, 2), "\r\n");
    // The short last line ends the text without a break.
    EXPECT_EQ(text.find("\r\n", 132), std::string::npos);
    // 96 bytes: exactly two lines, no trailing break.
    const std::string exact = zev::sdk::photo_text(ZEVByteView(bytes(96)));
    // 96 bytes give 128 characters in two full lines, joined by one break.
    EXPECT_EQ(exact.size(), 128u + 2u);
    EXPECT_NE(exact.substr(exact.size() - 2), "\r\n");
    std::vector<unsigned char> back;
    // The broken text decodes back to the original 97 bytes, so the breaks carry no data.
    ASSERT_TRUE(zev::verify::decode_base64(text, true, back));
    EXPECT_EQ(back, bytes(97));
}

TEST(VerificationRequest, Utf16LengthCountsSurrogatePairsTwice) {
    EXPECT_EQ(zev::sdk::utf16_length("abc"), 3u);
    EXPECT_EQ(zev::sdk::utf16_length("字字"), 2u);
    // 'a' counts one unit, and the four-byte UTF-8 sequence after it lies outside the BMP and
    // counts as two surrogate units: 3 in all.
    EXPECT_EQ(zev::sdk::utf16_length("a\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(zev::sdk::utf16_length(""), 0u);
}

// The body decrypts, with the first 16 secret bytes only, into the three members.
TEST(VerificationRequest, BodyCarriesTheAppKeyAndTheInnerJsonEncrypted) {
    const std::string secret = "MDEpPuF2Jys0YSKqN0LaKesenIe=";  // "0123456789abcdefghij"
    const std::vector<unsigned char> jpeg = bytes(200);
    const auto request = build_verification_request(VerificationCredentials{"k 1", secret, "r/2"},
                                                    ZEVByteView(jpeg), "20260101120000");
    // The message is streamed only when the assertion fails, which is when refusal is set.
    ASSERT_FALSE(request.refusal) << request.refusal->message;
    ASSERT_TRUE(request.body.is_object());
    EXPECT_EQ(request.body.size(), 2u);
    EXPECT_EQ(request.body["app_key"], "k 1");
    std::vector<unsigned char> cipher;
    ASSERT_TRUE(zev::verify::decode_base64(request.body["data_content"].get<std::string>(), false, cipher));
    // These are the first 16 of the 20 decoded secret bytes. Decrypting with them shows that the
    // trailing 4 bytes play no part in the key.
    const std::string key = "0123456789abcdef";
    std::string plain;
    ASSERT_TRUE(zev::verify::decrypt_aes128_ecb(std::vector<unsigned char>(key.begin(), key.end()), cipher, plain));
    EXPECT_EQ(plain.find(' '), std::string::npos) << "written compactly, blanks removed";
    EXPECT_NE(plain.find("\\/"), std::string::npos) << "slashes escaped: " << plain;
    const nlohmann::json inner = nlohmann::json::parse(plain);
    EXPECT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner["trans_id"], "k1_r/2") << "the blank of the app key is lost with the others";
    EXPECT_EQ(inner["trade_date"], "20260101120000");
    EXPECT_EQ(inner["photo"], zev::sdk::photo_text(ZEVByteView(jpeg)));
}

TEST(VerificationRequest, AJsonFailureEndsTheAttemptWithAnEventAndNoBody) {
    const std::vector<unsigned char> jpeg = bytes(10);
    // "k\xFF" is not valid UTF-8, so the inner JSON cannot be written. The build then stops with
    // an event, and no body is sent.
    const auto request = build_verification_request(
        VerificationCredentials{std::string("k\xFF"), "MDLvPcS7Lhv6ZTFgE7GzHw==", "r"}, ZEVByteView(jpeg), "20260101120000");
    ASSERT_TRUE(request.refusal);
    EXPECT_EQ(request.refusal->code, 3001);
    EXPECT_EQ(request.refusal->message.rfind("Network ErrorCode:-1000, Message:", 0), 0u) << request.refusal->message;
    EXPECT_TRUE(request.body.is_null());
}

TEST(VerificationRequest, TransportEventText) {
    // The transport code and text are formatted into the same 3001 event that the JSON failure
    // above produces with -1000.
    const auto e = zev::sdk::transport_event(-1001, "The request timed out.");
    EXPECT_EQ(e.code, 3001);
    EXPECT_EQ(e.message, "Network ErrorCode:-1001, Message:The request timed out.");
}

}  // namespace
}  // namespace zev::servertest
