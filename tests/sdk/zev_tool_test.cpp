// ZEVTool: error objects, time texts, Base64 text, compact JSON, device description and id.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>

#include "Platform/system_info.h"
#include "Tools/ZEVTool.h"
#include "Tools/tool_time.h"
#include "sdk_fixtures.h"

using zev::sdktest::ConsoleCapture;
using zev::sdktest::SdkEnvironment;

namespace {

// Runs with the TZ variable set, then restores it.
class TimeZoneScope {
public:
    // Copies the old TZ into old_ before setenv can replace it. had_ tells an unset TZ apart from
    // one that is set. tzset makes the local-time conversions that follow use the new zone.
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores the earlier TZ, or removes it if none was set, and calls tzset again so later tests
    // see the original zone.
    ~TimeZoneScope() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

}  // namespace

// errorWithCode fills domain and code and builds a userInfo with exactly one entry under
// ZEV_LOCALIZED_DESCRIPTION_KEY, which localizedDescription reads back. The INT64_MIN case shows
// the code is kept as a full 64-bit value.
TEST(ZEVToolTest, ErrorsCarryTheDomainCodeAndDescription) {
    EXPECT_STREQ(ZEV_ERROR_DOMAIN, "ZEVErrorDomain");
    const ZEVError error = ZEVTool::errorWithCode(-42, "描述 text");
    EXPECT_EQ(error.domain, "ZEVErrorDomain");
    EXPECT_EQ(error.code, -42);
    EXPECT_EQ(error.localizedDescription(), "描述 text");
    EXPECT_EQ(error.userInfo, ZEVTool::userInfo("描述 text"));
    ASSERT_EQ(error.userInfo.size(), 1u);
    EXPECT_EQ(error.userInfo.begin()->first, ZEV_LOCALIZED_DESCRIPTION_KEY);
    EXPECT_EQ(ZEVTool::errorWithCode(INT64_MIN, "").code, INT64_MIN);
}

// POSIX TZ strings put the sign opposite to the offset: CST-8 is eight hours ahead of UTC and EST5
// is five hours behind. Worked example: 15:59:56 plus 8 s is 16:00:04 UTC. At UTC+8 that becomes
// 00:00:04 on the next day, and since 2024 is a leap year, February 29 rolls over to March 1.
TEST(ZEVToolTest, RequestTimeIsTheLocalWallClockEightSecondsAhead) {
    // 2024-02-29 15:59:56 UTC.
    const time_t t = 1709222396;
    struct Case {
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"UTC0", "20240229160004"},            // plus 8 s crosses the minute and the hour
        {"CST-8", "20240301000004"},           // UTC+8: past midnight into March
        {"EST5", "20240229110004"},            // UTC-5
        {"IST-5:30", "20240229213004"},        // half-hour zone
    };
    for (const Case& c : cases) {
        TimeZoneScope zone(c.zone);
        EXPECT_EQ(zev::request_time_text(t), c.expected) << c.zone;
    }
    // timeStr depends on the clock, so only its 14-character shape is checked.
    const std::string now = ZEVTool::timeStr();
    EXPECT_TRUE(zev::sdktest::has_shape(now, std::string(14, '#'))) << now;
}

TEST(ZEVToolTest, TimeStampIsRoundedMillisecondsSinceTheEpoch) {
    // 1700000000.1234 s is 1700000000123.4 ms, which gives 123. The next case, .1236, gives 123.6
    // ms, which gives 124, so the value is rounded, not cut off. 0.0 gives "0" with no padding.
    EXPECT_EQ(zev::millisecond_stamp(1700000000.1234), "1700000000123");
    EXPECT_EQ(zev::millisecond_stamp(1700000000.1236), "1700000000124");
    EXPECT_EQ(zev::millisecond_stamp(0.0), "0");
    const std::string stamp = ZEVTool::timeStamp();
    ASSERT_TRUE(zev::sdktest::has_shape(stamp, std::string(13, '#'))) << stamp;
    const double now_ms = static_cast<double>(time(nullptr)) * 1000.0;
    // time() has whole-second resolution and is read at a slightly different moment, so a 5000 ms
    // margin is allowed.
    EXPECT_NEAR(std::stod(stamp), now_ms, 5000.0);
}

TEST(ZEVToolTest, LogTimeTextHasMilliseconds) {
    TimeZoneScope zone("UTC0");
    // 7 ms is written as ".007", zero-padded to three digits.
    EXPECT_EQ(zev::log_time_text(1709222396, 7), "2024-02-29 15:59:56.007");
    EXPECT_TRUE(zev::sdktest::has_shape(zev::log_time_text_now(), zev::sdktest::log_time_shape()));
}

// One input byte gives two characters plus "==", two bytes give three plus "=", and three bytes
// give four. The last input is built with an explicit length of 3 so the zero byte is kept.
TEST(ZEVToolTest, Base64ForDataPadsToWholeGroups) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
                 {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZEVTool::base64forData(ZEVData(c.in.begin(), c.in.end())), c.out);
    }
}

TEST(ZEVToolTest, CompactJsonDropsEveryBlankAndKeepsEscapes) {
    struct Case {
        nlohmann::json value;
        std::string expected;
    };
    const Case cases[] = {
        {{{"k", "a b"}}, R"({"k":"ab"})"},
        {{{"photo", "ab\r\ncd"}}, R"({"photo":"ab\r\ncd"})"},
        {{{"c", "a/b+c="}}, R"({"c":"a\/b+c="})"},
        {{{"errorCode", 2003}, {"message", "靠近点"}}, R"({"errorCode":2003,"message":"靠近点"})"},
        {{{"t", "tab\there"}, {"q", "say \"hi\""}, {"ctl", std::string("\x01", 1)}},
         R"({"ctl":"\u0001","q":"say\"hi\"","t":"tab\there"})"},
        {{{"n", nullptr}, {"b", true}, {"f", 0.5}, {"arr", {1, "x y"}}}, R"({"arr":[1,"xy"],"b":true,"f":0.5,"n":null})"},
        {nlohmann::json::object(), "{}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZEVTool::convertToJsonData(c.value).value_or("<none>"), c.expected);
    }
}

TEST(ZEVToolTest, CompactJsonReportsWhatItCannotWrite) {
    ConsoleCapture console;
    EXPECT_FALSE(ZEVTool::convertToJsonData({{"bad", std::string("\xff\xfe")}}).has_value());
    EXPECT_FALSE(ZEVTool::convertToJsonData({{"nan", std::nan("")}}).has_value());
    EXPECT_FALSE(ZEVTool::convertToJsonData("just a string").has_value());
    // Each failed call gives an empty optional and writes exactly one console line.
    EXPECT_EQ(console.lines().size(), 3u) << "each failure writes its reason to the console";
}

// The parts are machine, "_", systemName with systemVersion, "_2.5.1_iOS", then drop_blank_at_16.
// Examples: a blank at index 16 is removed; a letter at index 16 stays; text shorter than 17
// characters is unchanged; a trailing blank at index 16 is removed.
TEST(ZEVToolTest, MachineNameJoinsMachineSystemAndAppVersion) {
    SdkEnvironment env;
    zev::platform::Settings::setAppVersion("2.5.1");
    const auto info = zev::platform::system_info();
    const std::string whole = info.machine + "_" + info.systemName + info.systemVersion + "_2.5.1_iOS";
    EXPECT_EQ(ZEVTool::machineName(), zev::drop_blank_at_16(whole));

    EXPECT_EQ(zev::drop_blank_at_16("0123456789abcdef ghi j"), "0123456789abcdefghi j");
    EXPECT_EQ(zev::drop_blank_at_16("0123456789abcdefXghi j"), "0123456789abcdefXghi j");
    EXPECT_EQ(zev::drop_blank_at_16("short text"), "short text");
    EXPECT_EQ(zev::drop_blank_at_16("0123456789abcdef "), "0123456789abcdef");
}

// The first call stores vendor_identifier() under the bundle identifier and the key zev_user_uuid,
// and a second call returns the same value. Once another value is written to the store, deviceId
// returns that value, so the stored item takes precedence.
TEST(ZEVToolTest, DeviceIdIsMadeOnceAndKeptInTheSecretStore) {
    SdkEnvironment env;
    zev::platform::Settings::setBundleIdentifier("com.example.host");
    const auto first = ZEVTool::deviceId();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, zev::platform::vendor_identifier());
    EXPECT_EQ(ZEVTool::deviceId(), first);
    EXPECT_EQ(env.store().read("com.example.host", "zev_user_uuid"), first);

    // An existing item is never replaced.
    env.store().write("com.example.host", "zev_user_uuid", "KEPT-FROM-AN-EARLIER-LAUNCH");
    EXPECT_EQ(ZEVTool::deviceId().value_or(""), "KEPT-FROM-AN-EARLIER-LAUNCH");
}

TEST(ZEVToolTest, DeviceIdSurvivesARestartWithTheFileStore) {
    zev::sdktest::TempDir dir;
    zev::platform::Settings::reset();
    zev::platform::Settings::setSecretsDirectory(dir / "secrets");
    // Each set_secret_store(nullptr) installs a new default file store under dir/secrets. Getting
    // the same id after the second one shows the id was read back from the file.
    zev::platform::set_secret_store(nullptr);  // the default file store
    const auto first = ZEVTool::deviceId();
    zev::platform::set_secret_store(nullptr);  // a new store object, as after a restart
    EXPECT_EQ(ZEVTool::deviceId(), first);
    ASSERT_TRUE(first.has_value());
    // Drops the file store and resets the settings so later tests do not use dir, which TempDir
    // removes.
    zev::platform::set_secret_store(nullptr);
    zev::platform::Settings::reset();
}
