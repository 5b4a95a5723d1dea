// Host properties as the filter receives them: which values raise 1004, how "retry" is read, and
// values of every bad shape.
#include <cctype>
#include <string>
#include <thread>

#include "host_fixture.h"

namespace zev::hosttest {
namespace {

// One case: the key, the value, and whether the filter must raise exactly one 1004 for it.
struct PropertyCase {
    const char* what;
    const char* key;
    std::string value;  // sent with its terminating NUL
    bool raises_1004;
};

class Property : public HostTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(Property, RaisesTheFormatEventOnlyForValuesThatAreNotFitJson) {
    const PropertyCase& c = GetParam();
    // The call reports 0 even for a bad value; the fault shows only as an event.
    EXPECT_EQ(host_.setProperty(c.key, c.value), 0);
    if (c.raises_1004) {
        // Exactly one event: a bad value raises 1004 once and nothing else.
        ASSERT_EQ(events().codes(), std::vector<int64_t>({1004})) << c.what;
        EXPECT_EQ(events().all()[0].value,
                  "{\"errorCode\":1004,\"message\":\"setExtensionPropertyWithVendor方法参数格式错误\"}");
    } else {
        EXPECT_EQ(events().size(), 0u) << c.what;
    }
}

// For example nested(3, '[', ']') is "[[[]]]", three levels deep.
std::string nested(int depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

// A "set_property" object of exactly `length` bytes.
std::string text_of_length(std::size_t length) {
    const std::string head = "{\"requestId\":\"";
    const std::string tail = "\"}";
    // The head is 14 bytes and the tail 2, so text_of_length(65536) holds 65520 'r's; a length
    // below 16 would wrap the size_t subtraction.
    return head + std::string(length - head.size() - tail.size(), 'r') + tail;
}

// Bounds traced through the cases: 65536 bytes pass and 65537 raise 1004 under either key; an
// object holding 63 arrays (64 levels) passes and one more level fails; under another key 64 bare
// arrays pass and 65 fail. The 30000-level case is only 60000 bytes, under the size bound, so only
// its depth rejects it.
INSTANTIATE_TEST_SUITE_P(
    Values, Property,
    ::testing::Values(
        PropertyCase{"empty object", "set_property", "{}", false},
        PropertyCase{"credentials", "set_property", "{\"appKey\":\"k\",\"appSecret\":\"s\",\"requestId\":\"r\"}", false},
        PropertyCase{"retry false", "set_property", "{\"retry\":false}", false},
        PropertyCase{"members of other kinds", "set_property", "{\"appKey\":5,\"requestId\":null,\"retry\":\"yes\"}",
                     false},
        PropertyCase{"array", "set_property", "[1]", true},
        PropertyCase{"not JSON", "set_property", "appKey=k", true},
        PropertyCase{"empty text", "set_property", "", true},
        PropertyCase{"bare number", "set_property", "1", true},
        PropertyCase{"bare string", "set_property", "\"text\"", true},
        PropertyCase{"bare literal", "set_property", "true", true},
        PropertyCase{"null", "set_property", "null", true},
        PropertyCase{"unfinished object", "set_property", "{\"appKey\":", true},
        PropertyCase{"trailing garbage", "set_property", "{} x", true},
        PropertyCase{"object of the longest length taken", "set_property", text_of_length(64 * 1024), false},
        PropertyCase{"object one byte longer", "set_property", text_of_length(64 * 1024 + 1), true},
        PropertyCase{"other key, object one byte longer", "other", text_of_length(64 * 1024 + 1), true},
        PropertyCase{"huge object", "set_property", "{\"requestId\":\"" + std::string(1 << 20, 'r') + "\"}", true},
        PropertyCase{"huge text that is not JSON", "set_property", std::string(1 << 20, 'x'), true},
        PropertyCase{"10 MB of opening brackets", "set_property", std::string(10 << 20, '['), true},
        PropertyCase{"other key, 10 MB of opening brackets", "other", std::string(10 << 20, '['), true},
        PropertyCase{"deeply nested array", "set_property", nested(100000, '[', ']'), true},
        PropertyCase{"object nested as deep as taken", "set_property", "{\"a\":" + nested(63, '[', ']') + "}", false},
        PropertyCase{"object nested one level deeper", "set_property", "{\"a\":" + nested(64, '[', ']') + "}", true},
        PropertyCase{"other key, arrays nested as deep as taken", "other", nested(64, '[', ']'), false},
        PropertyCase{"other key, arrays nested one level deeper", "other", nested(65, '[', ']'), true},
        PropertyCase{"other key, 30000 levels in 60 kB", "other", nested(30000, '[', ']'), true},
        PropertyCase{"brackets inside a text do not nest", "set_property",
                     "{\"requestId\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}", false},
        PropertyCase{"other key, object", "other", "{\"retry\":true}", false},
        PropertyCase{"other key, array", "other", "[1,2]", false},
        PropertyCase{"other key, deeply nested array", "other", nested(100000, '[', ']'), true},
        PropertyCase{"other key, not JSON", "other", "nope", true},
        PropertyCase{"other key, bare number", "other", "42", true}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) {
        // gtest names may hold only letters, digits and underscores, so every other character
        // becomes '_'; the `what` texts must stay unique after this.
        std::string name = info.param.what;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

class Properties : public HostTest {};

TEST_F(Properties, TheValueEndsAtItsFirstNulOrItsSize) {
    // sizeof counts 11 bytes, the embedded NUL included; the value ends there, leaving "{}".
    const char with_nul[] = "{}\0garbage";
    host_.setPropertyBytes("set_property", with_nul, sizeof with_nul);
    const char unterminated[] = {'{', '}'};
    // No NUL at all: the size alone ends the value.
    host_.setPropertyBytes("set_property", unterminated, sizeof unterminated);
    const char cut[] = "{}xyz";  // only "{}" is within the size
    host_.setPropertyBytes("set_property", cut, 2);
    EXPECT_EQ(events().size(), 0u);
    host_.setPropertyBytes("set_property", cut, 3);  // "{}x"
    // "{}x" is trailing garbage, so only this last call raises 1004.
    EXPECT_EQ(events().codes(), std::vector<int64_t>({1004}));
}

TEST_F(Properties, MissingOrUnreadableValuesRaiseTheFormatEvent) {
    // A null value with a nonzero size still raises 1004.
    host_.setPropertyBytes("set_property", nullptr, 10);
    // A lone 0xE9 byte is not valid UTF-8.
    const unsigned char latin1[] = {'{', '"', 'a', 'p', 'p', 'K', 'e', 'y', '"', ':', '"', 0xE9, '"', '}', 0};
    host_.setPropertyBytes("set_property", latin1, sizeof latin1);
    // C0 AF is an overlong UTF-8 encoding, rejected even under another key.
    const unsigned char overlong[] = {'[', '"', 0xC0, 0xAF, '"', ']', 0};
    host_.setPropertyBytes("other", overlong, sizeof overlong);
    EXPECT_EQ(events().codes(), std::vector<int64_t>({1004, 1004, 1004}));
    // A key that is not UTF-8 (or absent) is not "set_property": an array passes.
    const char bad_key[] = {'s', 'e', 't', '\xFF', 0};
    host_.setPropertyBytes(bad_key, "[1]", 4);
    host_.setPropertyBytes(nullptr, "[1]", 4);
    // Still 3: both array values passed.
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(Properties, RetryIsReadFromBooleansAndNumbers) {
    struct Case {
        const char* value;
        bool restarts;
    };
    // Any nonzero number counts as true, -0.5 included; strings, null, arrays and a key spelled
    // with another case do not.
    const Case cases[] = {
        {"{\"retry\":true}", true},   {"{\"retry\":1}", true},        {"{\"retry\":-0.5}", true},
        {"{\"retry\":false}", false}, {"{\"retry\":0}", false},       {"{\"retry\":0.0}", false},
        {"{\"retry\":\"yes\"}", false}, {"{\"retry\":null}", false}, {"{\"retry\":[1]}", false},
        {"{\"Retry\":true}", false},
    };
    for (const Case& c : cases) {
        // Each case starts a run at the same clock reading and sends the property 5 s later.
        setClock(kStartTime);
        startReady();  // the skip count is spent
        setClock(kStartTime + 5.0);
        host_.setProperty("set_property", c.value);
        // A restart shows as a skip count back at 0: the next frame is skipped, not judged.
        const std::size_t judged = engine().detections().size();
        host_.sendFrame(frame(3));
        if (c.restarts) {
            // A negative check: 30 ms gives a wrongly judged frame time to reach the engine before
            // the count is compared.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(engine().detections().size(), judged) << c.value;
        } else {
            EXPECT_TRUE(engine().waitForDetections(judged + 1)) << c.value;
        }
        // Stopping lets the next case's startReady begin a fresh run with its skip count at 0.
        host_.stop();
    }
}

}  // namespace
}  // namespace zev::hosttest
