// The loopback verification service refuses what a careful server refuses, and the SDK's server
// address setting takes https origins only.
#include <openssl/evp.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "Platform/https_origin.h"
#include "Platform/settings.h"
#include "loopback.h"
#include "verification_service.h"
#include "zevoran_sdk_settings.h"

namespace zev::servertest {
namespace {

using zev::verify::HttpRequest;

const std::string kKey = "0123456789abcdef";

std::string encrypt(const std::string& plain) {
    std::string out(plain.size() + 32, '\0');
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()), nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    std::string b64(4 * ((out.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                        reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
    b64.resize(static_cast<std::size_t>(written));
    return b64;
}

HttpRequest post(const std::string& body, const std::string& type = "application/json") {
    HttpRequest r;
    r.method = "POST";
    r.target = zev::verify::VerificationService::kPath;
    r.headers = {{"content-type", type}};
    r.body = body;
    return r;
}

std::string body_with(const nlohmann::json& inner, const std::string& app = "app") {
    return nlohmann::json({{"app_key", app}, {"data_content", encrypt(inner.dump())}}).dump();
}

TEST(VerificationService, RefusesMalformedRequests) {
    zev::verify::ServiceConfig config;
    std::string error;
    ASSERT_TRUE(zev::verify::parse_config(
        "{\"apps\":[{\"app_key\":\"app\",\"app_secret\":\"MDEyMzQ1Njc4OWFiY2RlZg==\"}],\"single_image_check\":\"off\"}",
        config, error))
        << error;
    zev::verify::VerificationService service(config);
    const std::time_t now = 1767268800;  // 2026-01-01 12:00:00 UTC
    service.setClock([now] { return now; });
    char date[16];
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof(date), "%Y%m%d%H%M%S", &local);
    const std::string fresh = date;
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
    const Case cases[] = {
        {"GET", get, 405, "only POST is accepted"},
        {"other path", elsewhere, 404, "no such endpoint"},
        {"text body", post("{}", "text/plain"), 415, "the body must be application/json"},
        {"not JSON", post("{\"app_key\""), 400, "the body is not a JSON object"},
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
        {"photo not a JPEG", post(body_with(good)), 200, nullptr},
    };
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

TEST(VerificationService, TheSingleImageCheckDecidesUnlessTheConfigurationSaysOtherwise) {
    const std::string apps = "{\"apps\":[{\"app_key\":\"app\",\"app_secret\":\"MDEyMzQ1Njc4OWFiY2RlZg==\"}]";
    struct Case {
        const char* setting;
        bool check;
        bool gate;
    };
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
        EXPECT_EQ(normal.has_value(), origin != nullptr) << text;
        if (normal && origin != nullptr) {
            EXPECT_EQ(*normal, origin) << text;
        }
    }
}

TEST(ServerAddress, TheSettingCallsKeepTheOldValueOnRefusal) {
    zev::platform::Settings::reset();
    EXPECT_EQ(zev::platform::Settings::serverBaseAddress(), "") << "no built-in address";
    EXPECT_EQ(ZEVORAN_SDK_SetServerAddress("https://verify.example.com:8443"), 0);
    EXPECT_EQ(ZEVORAN_SDK_SetServerAddress("http://verify.example.com"), -1);
    EXPECT_EQ(zev::platform::Settings::serverBaseAddress(), "https://verify.example.com:8443");
    EXPECT_EQ(ZEVORAN_SDK_SetServerAddress(nullptr), 0);
    EXPECT_EQ(zev::platform::Settings::serverBaseAddress(), "");

    ScratchDir dir;
    ASSERT_TRUE(write_text(dir / "ca.pem", "-----BEGIN CERTIFICATE-----\n"));
    EXPECT_EQ(ZEVORAN_SDK_SetCAFile((dir / "missing.pem").c_str()), -1);
    EXPECT_EQ(zev::platform::Settings::caFile(), "");
    EXPECT_EQ(ZEVORAN_SDK_SetCAFile((dir / "ca.pem").c_str()), 0);
    EXPECT_EQ(zev::platform::Settings::caFile(), dir / "ca.pem");
    EXPECT_EQ(ZEVORAN_SDK_SetCAFile(""), 0);
    EXPECT_EQ(zev::platform::Settings::caFile(), "");
    zev::platform::Settings::reset();
}

}  // namespace
}  // namespace zev::servertest
