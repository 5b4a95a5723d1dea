// The reader of outside JSON text: length and depth limits before parsing, repeated member names.
#include <gtest/gtest.h>

#include <string>

#include "Tools/json_text.h"

namespace {

using zev::JsonLimits;
using zev::JsonRead;

// nested(4) is "[[[[]]]]", which is four levels of array.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Repeated names are judged per object after escapes are resolved, and only an object or an array
// is accepted at the top level.
TEST(JsonRead, LimitsAndRepeatedNamesTable) {
    // Going by the cases below, the limits read as maximum bytes, maximum depth, and whether
    // repeated names are refused.
    const JsonLimits strict{100, 4, true};
    const JsonLimits lenient{100, 4, false};
    // Length is checked before parsing and the limit is inclusive: 100 bytes pass, while 101 give
    // TooLarge even when the text is not JSON. Depth counts both objects and arrays but not
    // brackets inside strings. Fifty unclosed brackets give TooDeep before the text is found to be
    // unfinished.
    const struct {
        const char* what;
        std::string text;
        JsonLimits limits;
        JsonRead expected;
    } cases[] = {
        {"object", R"({"a":1,"b":[true,null]})", strict, JsonRead::Ok},
        {"array", "[1,2,3]", strict, JsonRead::Ok},
        {"blanks around", " \n{ } \t", strict, JsonRead::Ok},
        {"at the length limit", "[" + std::string(98, ' ') + "]", strict, JsonRead::Ok},
        {"one byte over the length limit", "[" + std::string(99, ' ') + "]", strict, JsonRead::TooLarge},
        {"over the length limit and not JSON", std::string(101, 'x'), strict, JsonRead::TooLarge},
        {"at the depth limit", nested(4), strict, JsonRead::Ok},
        {"one level deeper", nested(5), strict, JsonRead::TooDeep},
        {"deep but unfinished", std::string(50, '['), strict, JsonRead::TooDeep},
        {"objects count as levels", R"({"a":{"b":{"c":{"d":{}}}}})", strict, JsonRead::TooDeep},
        {"brackets in texts do not count", R"(["[[[[[[", "{{{{{\"[[[["])", strict, JsonRead::Ok},
        {"closing brackets do not go below the top", "]]]][[[[]]]]", strict, JsonRead::NotJson},
        {"a repeated name", R"({"success":false,"success":true,"data":{"code":0}})", strict, JsonRead::RepeatedName},
        {"a name repeated inside a member", R"({"data":{"code":0,"code":7}})", strict, JsonRead::RepeatedName},
        {"a name repeated inside an array", R"([{"a":1},{"a":2,"a":3}])", strict, JsonRead::RepeatedName},
        {"the same name in sibling objects", R"([{"a":1},{"a":2}])", strict, JsonRead::Ok},
        {"the same name at two levels", R"({"a":{"a":1}})", strict, JsonRead::Ok},
        {"names that differ only in an escape", R"({"a":1,"\u0061":2})", strict, JsonRead::RepeatedName},
        {"a repeated name when allowed", R"({"a":1,"a":2})", lenient, JsonRead::Ok},
        {"bare number", "1", strict, JsonRead::NotJson},
        {"bare text", "\"x\"", strict, JsonRead::NotJson},
        {"empty", "", strict, JsonRead::NotJson},
        {"trailing garbage", "{} x", strict, JsonRead::NotJson},
        {"unfinished", R"({"a":)", strict, JsonRead::NotJson},
        {"comment", "{} // no", strict, JsonRead::NotJson},
    };
    for (const auto& c : cases) {
        // out starts non-null, so the check below shows that any failure leaves it null.
        nlohmann::json out = {1, 2};
        EXPECT_EQ(zev::read_json(c.text, c.limits, out), c.expected) << c.what;
        if (c.expected != JsonRead::Ok) {
            EXPECT_TRUE(out.is_null()) << c.what;
        }
    }
}

TEST(JsonRead, KeepsTheValuesAndOnlyTheLastOfRepeatedNamesWhenAllowed) {
    nlohmann::json out;
    ASSERT_EQ(zev::read_json(R"({"appKey":"k","retry":true,"n":[1,{"x":"y"}]})", {1024, 8, true}, out), JsonRead::Ok);
    EXPECT_EQ(out, nlohmann::json::parse(R"({"appKey":"k","retry":true,"n":[1,{"x":"y"}]})"));
    // With repeated names allowed, the last value wins, so a reads 2.
    ASSERT_EQ(zev::read_json(R"({"a":1,"a":2})", {1024, 8, false}, out), JsonRead::Ok);
    EXPECT_EQ(out["a"], 2);
}

TEST(JsonRead, TenMegabytesOfBracketsAreRefusedFromTheirLength) {
    // 10 << 20 is 10,485,760 bytes, so the 64 KiB limit refuses it from its length alone. Once the
    // length limit equals the size, the depth limit of 64 stops it as TooDeep.
    const std::string text(10 << 20, '[');
    nlohmann::json out;
    EXPECT_EQ(zev::read_json(text, {64 * 1024, 64, false}, out), JsonRead::TooLarge);
    EXPECT_EQ(zev::read_json(text, {text.size(), 64, false}, out), JsonRead::TooDeep);
}

}  // namespace
