// The loopback verification service refuses what a careful server refuses, and the SDK's server
// address setting takes https origins only.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <nlohmann/json.hpp>

#include "Platform/https_origin.h"
#include "Platform/settings.h"
#include "certificates.h"
#include "loopback.h"
#include "verification_service.h"
#include "zevoran_sdk_settings.h"

namespace zev::servertest {
namespace {

using zev::verify::HttpRequest;

// Every body built by encrypt uses this key. The cases that reach "examined 4" show the service
// decrypts it for app "app".
const std::string kKey = "0123456789abcdef";

// The plain text is encrypted with AES-128-ECB under kKey, using EVP's default block padding, and
// the result is Base64-encoded on one line, without breaks.
std::string encrypt(const std::string& plain) {
    // Padding adds at most one 16-byte block, so plain.size() + 32 always has room for the update
    // and final output.
    std::string out(plain.size() + 32, '\0');
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()), nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // n + tail is the padded length, a multiple of 16: a 20-byte plain text gives 32.
    out.resize(static_cast<std::size_t>(n + tail));
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes, plus a terminating NUL. 32
    // bytes need 44 + 1, and the resize below drops the NUL.
    std::string b64(4 * ((out.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                        reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
    b64.resize(static_cast<std::size_t>(written));
    return b64;
}

// The request targets the service's own path with a JSON content type. Cases that test the method,
// path or type change the returned copy.
HttpRequest post(const std::string& body, const std::string& type = "application/json") {
    HttpRequest r;
    r.method = "POST";
    r.target = zev::verify::VerificationService::kPath;
    r.headers = {{"content-type", type}};
    r.body = body;
    return r;
}

// The inner object is dumped compactly and encrypted, then wrapped with app_key in the outer JSON
// text.
std::string body_with(const nlohmann::json& inner, const std::string& app = "app") {
    return nlohmann::json({{"app_key", app}, {"data_content", encrypt(inner.dump())}}).dump();
}

// The raw inner text is encrypted as given, so a case can carry content that dump cannot produce,
// such as a member named twice.
std::string body_with_text(const std::string& inner) {
    return nlohmann::json({{"app_key", "app"}, {"data_content", encrypt(inner)}}).dump();
}

// The trade_date text of an instant, as the kit writes it (local time).
std::string trade_date_of(std::time_t at) {
    // 14 digits plus the NUL fit in 16 bytes.
    char date[16];
    std::tm local{};
    // localtime_r fills the caller's tm. It gives local rather than UTC fields, matching how the
    // kit writes the date.
    localtime_r(&at, &local);
    std::strftime(date, sizeof(date), "%Y%m%d%H%M%S", &local);
    return date;
}

zev::verify::ServiceConfig config_with(const std::string& extra = "") {
    zev::verify::ServiceConfig config;
    std::string error;
    // extra is spliced in before the closing brace, so it must begin with a comma. EXPECT is used
    // instead of ASSERT because gtest's ASSERT cannot return from a function that yields a value.
    EXPECT_TRUE(zev::verify::parse_config("{\"apps\":[{\"app_key\":\"app\",\"app_secret\":\"MDLvPcS7Lhv6ZTFgE7GzHw==\"}],"
                                          "\"single_image_check\":\"off\"" + extra + "}",
                                          config, error))
        << error;
    return config;
}

// The answer's "errorMsg", or "examined N" for an examined request.
std::string outcome(const zev::verify::HttpReply& reply) {
    // Passing nullptr and false parses without throwing on a malformed body.
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    // A successful answer becomes "examined " plus data.code. Any other answer yields its
    // errorMsg, or "?" when that is missing.
    if (answer.value("success", false)) return "examined " + std::to_string(answer["data"]["code"].get<int>());
    return answer.value("errorMsg", std::string("?"));
}

TEST(VerificationService, RefusesMalformedRequests) {
    zev::verify::VerificationService service(config_with());
    const std::time_t now = 1767268800;  // 2026-01-01 12:00:00 UTC
    // The fixed clock makes the trade_date freshness check deterministic.
    service.setClock([now] { return now; });
    const std::string fresh = trade_date_of(now);
    // The trans_id must be the app key, an underscore, and a non-empty request id. Only the photo
    // fails later, with code 4.
    const nlohmann::json good = {{"photo", "AAAA"}, {"trade_date", fresh}, {"trans_id", "app_r1"}};

    HttpRequest get = post("{}");
    get.method = "GET";
    HttpRequest elsewhere = post("{}");
    elsewhere.target = "/other";
    struct Case {
        const char* what;
        HttpRequest request;
        int status;
        const char* refusal;  // nullptr: examined, with code 4 (the photo is no JPEG)
    };
    // Faults found before the body is read as a request (method, path, content type, JSON syntax,
    // duplicate members) get 4xx statuses. Content faults are answered with status 200 and success
    // false.
    const Case cases[] = {
        {"GET", get, 405, "only POST is accepted"},
        {"other path", elsewhere, 404, "no such endpoint"},
        {"text body", post("{}", "text/plain"), 415, "the body must be application/json"},
        {"not JSON", post("{\"app_key\""), 400, "the body is not a JSON object"},
        {"a member named twice", post("{\"app_key\":\"other\",\"app_key\":\"app\",\"data_content\":\"AAAA\"}"), 400,
         "the body names a member twice"},
        {"a nested member named twice", post("{\"app_key\":\"app\",\"data_content\":\"AAAA\",\"x\":{\"a\":1,\"a\":1}}"),
         400, "the body names a member twice"},
        {"numbers", post("{\"app_key\":1,\"data_content\":2}"), 200, "app_key and data_content must be texts"},
        {"unknown app", post(body_with(good, "other")), 200, "unknown app_key"},
        {"not Base64", post("{\"app_key\":\"app\",\"data_content\":\"***\"}"), 200, "data_content is not Base64"},
        {"wrong key", post("{\"app_key\":\"app\",\"data_content\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}"), 200,
         "data_content could not be decrypted"},
        {"inner shape", post(body_with({{"photo", 1}, {"trade_date", fresh}, {"trans_id", "app_r"}})), 200,
         "data_content does not hold the texts photo, trade_date and trans_id"},
        {"trans_id of another app", post(body_with({{"photo", "AAAA"}, {"trade_date", fresh}, {"trans_id", "x_r1"}})),
         200, "trans_id does not belong to app_key"},
        {"empty request id", post(body_with({{"photo", "AAAA"}, {"trade_date", fresh}, {"trans_id", "app_"}})), 200,
         "trans_id does not belong to app_key"},
        {"stale trade_date",
         post(body_with({{"photo", "AAAA"}, {"trade_date", "20250101120000"}, {"trans_id", "app_r1"}})), 200,
         "trade_date is malformed or out of range"},
        {"impossible trade_date",
         post(body_with({{"photo", "AAAA"}, {"trade_date", "20261301120000"}, {"trans_id", "app_r1"}})), 200,
         "trade_date is malformed or out of range"},
        {"content naming trans_id twice",
         post(body_with_text("{\"photo\":\"AAAA\",\"trade_date\":\"" + fresh +
                             "\",\"trans_id\":\"x_r1\",\"trans_id\":\"app_r1\"}")),
         200, "data_content names a member twice"},
        {"photo not a JPEG", post(body_with(good)), 200, nullptr},
    };
    // The whole answer is compared, so an extra member in a refusal also fails the case.
    for (const Case& c : cases) {
        const zev::verify::HttpReply reply = service.handle(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
        if (c.refusal != nullptr) {
            EXPECT_EQ(answer, nlohmann::json({{"success", false}, {"errorMsg", c.refusal}})) << c.what;
        } else {
            EXPECT_EQ(answer, nlohmann::json({{"success", true}, {"data", {{"code", 4}}}})) << c.what;
        }
    }
}

// A request is named by its trans_id and trade_date: sent again inside the window it is a replay,
// while the kit's own retry (the same request id, a later trade_date) is a new request.
TEST(VerificationService, ARequestSentAgainIsRefusedAsAReplay) {
    zev::verify::VerificationService service(config_with());
    std::time_t now = 1767268800;
    // now is captured by reference, so each step can move the clock the service reads.
    service.setClock([&now] { return now; });
    const std::string first_date = trade_date_of(now);
    const nlohmann::json first = {{"photo", "AAAA"}, {"trade_date", first_date}, {"trans_id", "app_r1"}};
    const nlohmann::json other_photo = {{"photo", "BBBB"}, {"trade_date", first_date}, {"trans_id", "app_r1"}};
    // Only the trade_date differs from first, one second later, and that makes it a new name
    // despite the new photo.
    const nlohmann::json retry = {{"photo", "BBBB"}, {"trade_date", trade_date_of(now + 1)}, {"trans_id", "app_r1"}};
    const nlohmann::json other_id = {{"photo", "AAAA"}, {"trade_date", first_date}, {"trans_id", "app_r2"}};
    const std::string replay = "this trans_id and trade_date were already received";
    const struct {
        const char* what;
        long clock_step;  // seconds the clock moves before the request
        std::string body;
        std::string expected;
    } steps[] = {
        {"the first request", 0, body_with(first), "examined 4"},
        {"the same bytes again", 0, body_with(first), replay},
        {"the same bytes, a minute later", 60, body_with(first), replay},
        {"the same name with another photo", 0, body_with(other_photo), replay},
        {"a retry: the same request id, a later trade_date", 0, body_with(retry), "examined 4"},
        {"another request id at the same time", 0, body_with(other_id), "examined 4"},
        {"the first request once its trade_date left the window", 300, body_with(first),
         "trade_date is malformed or out of range"},
    };
    // Steps move the clock cumulatively. The last step runs 360 seconds after the first date, and
    // the answer is the range refusal, not the replay one, so the date is checked before the
    // replay memory.
    for (const auto& step : steps) {
        now += step.clock_step;
        EXPECT_EQ(outcome(service.handle(post(step.body))), step.expected) << step.what;
    }
}

TEST(VerificationService, AFullReplayMemoryTurnsNewRequestsAwayUntilNamesLeaveTheWindow) {
    // A 10-second window and room for only two remembered names make the memory fill after two
    // requests.
    zev::verify::ServiceConfig config = config_with(",\"trade_date_window_seconds\":10");
    config.replayMemory = 2;
    zev::verify::VerificationService service(config);
    std::time_t now = 1767268800;
    service.setClock([&now] { return now; });
    auto request = [&](const char* id, std::time_t at) {
        return post(body_with({{"photo", "AAAA"}, {"trade_date", trade_date_of(at)}, {"trans_id", id}}));
    };
    const std::time_t start = now;
    EXPECT_EQ(outcome(service.handle(request("app_a", start))), "examined 4");
    EXPECT_EQ(outcome(service.handle(request("app_b", start + 5))), "examined 4");
    // a and b are both still inside the window, so c cannot be remembered. It is turned away with
    // 503, unlike the 200 refusals.
    const zev::verify::HttpReply full = service.handle(request("app_c", start));
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(outcome(full), "too many requests in the trade_date window: try again later");
    // a's date is now 11 seconds old, past the 10-second window, while b's is 6 seconds old.
    now = start + 11;  // a's trade_date has left the window, b's has not
    // Forgetting a frees the place that c now takes.
    EXPECT_EQ(outcome(service.handle(request("app_c", now))), "examined 4");
    // b is still remembered, so sending it again is a replay, not a full memory.
    EXPECT_EQ(outcome(service.handle(request("app_b", start + 5))), "this trans_id and trade_date were already received");
}

TEST(SeenRequests, RemembersEachNameUntilItsTimeAndNoMoreThanItsCapacity) {
    // A capacity of 2 means a third live name is answered Full instead of being stored.
    zev::verify::SeenRequests seen(2);
    using Mark = zev::verify::SeenRequests::Mark;
    const struct {
        const char* trans_id;
        const char* date;
        std::time_t forget_after;
        std::time_t now;
        Mark expected;
    } steps[] = {
        {"k_1", "20260101120000", 100, 0, Mark::New},
        {"k_1", "20260101120000", 100, 50, Mark::Replay},
        {"k_1", "20260101120001", 101, 50, Mark::New},  // another trade_date: another request
        {"k_2", "20260101120000", 100, 50, Mark::Full},
        {"k_1", "20260101120000", 100, 100, Mark::Replay},  // still remembered in its last second
        {"k_2", "20260101120000", 200, 101, Mark::New},     // the first name is forgotten
        {"k_1", "20260101120000", 200, 102, Mark::New},     // and, a second later, the second
        {"k_3", "20260101120000", 300, 150, Mark::Full},
    };
    // A name is kept while now is at or below its forget_after. At 100 the first k_1 still
    // replays, at 101 it is gone and k_2 fits, and at 102 the 101 entry goes too. At 150 both
    // names live until 200, so k_3 is Full.
    for (const auto& s : steps) {
        EXPECT_EQ(seen.mark("k", s.trans_id, s.date, s.forget_after, s.now), s.expected)
            << s.trans_id << " " << s.date << " at " << s.now;
        // The set never grows past its capacity, whatever the marks return.
        EXPECT_LE(seen.size(), 2u);
    }
}

TEST(VerificationService, TheSingleImageCheckDecidesUnlessTheConfigurationSaysOtherwise) {
    // The closing brace is left off so each case can append its setting.
    const std::string apps = "{\"apps\":[{\"app_key\":\"app\",\"app_secret\":\"MDLvPcS7Lhv6ZTFgE7GzHw==\"}]";
    struct Case {
        const char* setting;
        bool check;
        bool gate;
    };
    // No setting means both check and gate. "report" runs the check without letting it decide, and
    // "off" disables both.
    const Case cases[] = {{"", true, true},
                          {",\"single_image_check\":\"gate\"", true, true},
                          {",\"single_image_check\":\"report\"", true, false},
                          {",\"single_image_check\":\"off\"", false, false}};
    for (const Case& c : cases) {
        zev::verify::ServiceConfig config;
        std::string error;
        ASSERT_TRUE(zev::verify::parse_config(apps + c.setting + "}", config, error)) << c.setting << ": " << error;
        EXPECT_EQ(config.singleImageCheck, c.check) << c.setting;
        EXPECT_EQ(config.singleImageGate, c.gate) << c.setting;
    }
}

TEST(ServerAddress, OnlyHttpsOriginsAreTaken) {
    // Accepted origins are lower-cased, lose a trailing slash and keep an explicit port. Any path,
    // query, user part, scheme other than https, empty host, blank, empty label or port outside 1
    // to 65535 is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"https://verify.example.com", "https://verify.example.com"},
        {"HTTPS://Verify.Example.com:8443/", "https://verify.example.com:8443"},
        {"https://127.0.0.1:1", "https://127.0.0.1:1"},
        {"https://[::1]:443", "https://[::1]:443"},
        {"http://verify.example.com", nullptr},
        {"https://", nullptr},
        {"https://host/path", nullptr},
        {"https://host?q=1", nullptr},
        {"https://user@host", nullptr},
        {"https://host:0", nullptr},
        {"https://host:65536", nullptr},
        {"https://host:", nullptr},
        {"https://ho st", nullptr},
        {"https://a..b", nullptr},
        {"ftp://host", nullptr},
        {"host:443", nullptr},
    };
    for (const auto& [text, origin] : cases) {
        const std::optional<std::string> normal = zev::platform::normalize_https_origin(text);
        // Presence must match the table. The text is compared only when both sides hold a value.
        EXPECT_EQ(normal.has_value(), origin != nullptr) << text;
        if (normal && origin != nullptr) {
            EXPECT_EQ(*normal, origin) << text;
        }
    }
}

TEST(ServerAddress, TheSettingCallsKeepTheOldValueOnRefusal) {
    // After reset the address is empty.
    zev::platform::Settings::reset();
    EXPECT_EQ(zev::platform::Settings::serverBaseAddress(), "") << "no built-in address";
    EXPECT_EQ(ZEVORAN_SDK_SetServerAddress("https://verify.example.com:8443"), 0);
    // A refused address returns -1 and leaves the earlier value in place.
    EXPECT_EQ(ZEVORAN_SDK_SetServerAddress("http://verify.example.com"), -1);
    EXPECT_EQ(zev::platform::Settings::serverBaseAddress(), "https://verify.example.com:8443");
    // nullptr clears the address and still returns 0.
    EXPECT_EQ(ZEVORAN_SDK_SetServerAddress(nullptr), 0);
    EXPECT_EQ(zev::platform::Settings::serverBaseAddress(), "");
}

// The CA setting takes a file the HTTPS client can load certificates from, and nothing else: a bad
// setting is refused when it is made, not found out as a transport failure at the next verification.
TEST(ServerAddress, TheCaFileMustHoldACertificate) {
    zev::platform::Settings::reset();
    ScratchDir dir;
    const zev::verify::KeyAndCertificate authority = zev::verify::make_authority("zevoran test CA");
    const zev::verify::KeyAndCertificate other = zev::verify::make_authority("another CA");
    const std::string pem = zev::verify::certificate_pem(authority.certificate.get());
    const std::string other_pem = zev::verify::certificate_pem(other.certificate.get());
    // A well-formed PEM block with another label must not count as a certificate on its own.
    const std::string other_block = "-----BEGIN NOTES-----\nbm90ZXM=\n-----END NOTES-----\n";
    std::string damaged = pem;
    // A '*' in the middle is not a Base64 character, so the certificate block no longer decodes.
    damaged[damaged.size() / 2] = '*';
    ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
    // Opening a FIFO for reading could block until a writer appears. The case expects a refusal
    // without that wait.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::optional<std::string> text;  // nothing: not written
        int expected;
    } cases[] = {
        {"missing.pem", std::nullopt, -1},
        {"folder", std::nullopt, -1},
        {"pipe", std::nullopt, -1},  // and no wait for a writer
        {"empty.pem", "", -1},
        {"text.pem", "not a certificate\n", -1},
        {"begin-only.pem", "-----BEGIN CERTIFICATE-----\n", -1},
        {"damaged.pem", damaged, -1},
        {"another kind of block.pem", other_block, -1},
        {"ca.pem", pem, 0},
        {"bundle.pem", "# our authorities\n" + other_pem + pem, 0},
        {"another block and a certificate.pem", other_block + pem, 0},
    };
    for (const auto& c : cases) {
        if (c.text) {
            ASSERT_TRUE(write_text(dir / c.name, *c.text));
        }
        // A known value is set before each case, so a refusal shows as "kept.pem" surviving.
        zev::platform::Settings::setCaFile("kept.pem");
        EXPECT_EQ(ZEVORAN_SDK_SetCAFile((dir / c.name).c_str()), c.expected) << c.name;
        // On success the stored path is exactly the path that was given.
        EXPECT_EQ(zev::platform::Settings::caFile(), c.expected == 0 ? dir / c.name : "kept.pem") << c.name;
    }
    // An empty path is accepted and clears the setting.
    EXPECT_EQ(ZEVORAN_SDK_SetCAFile(""), 0) << "back to the system's store";
    EXPECT_EQ(zev::platform::Settings::caFile(), "");
    EXPECT_EQ(ZEVORAN_SDK_SetCAFile(nullptr), 0);
    // The reset keeps this test's CA setting from reaching later tests.
    zev::platform::Settings::reset();
}

}  // namespace
}  // namespace zev::servertest
