// The event table and event values, and what the liveness manager stores from host properties
// (the stored credentials are only visible in-process).
#include <gtest/gtest.h>

#include "Tools/utf8.h"
#include "ZEVManager.h"
#include "event_table.h"

namespace {

using zev::sdk::event_message;
using zev::sdk::event_value;

// Codes in the fixed table ignore the raiser's text, and 2001 and 2002 share one message. Codes
// the table does not know, such as 42 and -1, fall back to the same message as code 0.
TEST(EventTable, FixedMessagesAndRaiserTexts) {
    const std::pair<int64_t, const char*> fixed[] = {
        {0, "成功"},         {1001, "检测超时"},       {1002, "引擎库打开失败"},
        {1003, "引擎库返回人脸图片为空"}, {1004, "setExtensionPropertyWithVendor方法参数格式错误"},
        {1005, "appKey不能为空"}, {1006, "appSecret不能为空"}, {2000, "正在处理"},
        {2001, "请在检测框中露出人脸"}, {2002, "请在检测框中露出人脸"}, {2003, "靠近点"},
        {2004, "离远点"},    {2005, "环境过暗"},       {2006, "环境过亮"},
        {2007, "请保持稳定"}, {2008, "请保持手机竖直"}, {42, "成功"}, {-1, "成功"},
    };
    for (const auto& [code, message] : fixed) {
        EXPECT_EQ(event_message(code, std::string_view("raiser's text")), message) << code;
    }
    // These four codes pass the raiser's text through unchanged. With no text at all they give an
    // empty message rather than a fallback.
    for (int64_t code : {1007, 1008, 3001, 3002}) {
        EXPECT_EQ(event_message(code, std::string_view("requestId不能为空")), "requestId不能为空") << code;
        EXPECT_EQ(event_message(code, std::nullopt), "") << code;
    }
}

TEST(EventTable, ValuesAreCompactJsonWithEscapedSlashes) {
    EXPECT_EQ(event_value(2003, "靠近点"), "{\"errorCode\":2003,\"message\":\"靠近点\"}");
    // Besides the quote and the newline, the forward slash is escaped with a backslash as well.
    EXPECT_EQ(event_value(3002, "a/b \"c\"\n"), "{\"errorCode\":3002,\"message\":\"a\\/b \\\"c\\\"\\n\"}");
    // An invalid byte in the message is replaced by the same three bytes repair_utf8 uses, so the
    // value stays valid UTF-8.
    EXPECT_EQ(event_value(3001, "bad \xFF byte"), "{\"errorCode\":3001,\"message\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST(Utf8, RepairReplacesOnlyBytesThatStartNoSequence) {
    EXPECT_EQ(zev::repair_utf8("plain é 字"), "plain é 字");
    // Each byte of an invalid run is replaced on its own, so two bad bytes give two replacements,
    // not one. The truncated sequence after the 'a' behaves the same way.
    EXPECT_EQ(zev::repair_utf8(std::string("\xC0\xAF", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(zev::repair_utf8(std::string("a\xE5\xAD", 3)), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(zev::repair_utf8(""), "");
}

// ZEVManager::manager() is one shared instance, so every test starts and ends with resetForTesting
// to keep stored credentials and flags from reaching the next test.
class ManagerProperties : public ::testing::Test {
protected:
    void SetUp() override { ZEVManager::manager().resetForTesting(); }
    void TearDown() override { ZEVManager::manager().resetForTesting(); }
    static ZEVManager& m() { return ZEVManager::manager(); }
};

// A property text replaces only the members it names. The second call sets requestId and leaves
// appKey and appSecret as they were, while an empty string still counts as given and overwrites.
TEST_F(ManagerProperties, CredentialsAreReplacedOnlyWhenPresent) {
    ZEVManager::setPropertyWithKey(std::string_view("set_property"),
                                   std::string_view("{\"appKey\":\"k1\",\"appSecret\":\"s1\",\"requestId\":\"r1\"}"));
    EXPECT_EQ(m().appKey(), "k1");
    EXPECT_EQ(m().appSecret(), "s1");
    EXPECT_EQ(m().requestId(), "r1");
    ZEVManager::setPropertyWithKey(std::string_view("set_property"), std::string_view("{\"requestId\":\"r2\"}"));
    EXPECT_EQ(m().appKey(), "k1");
    EXPECT_EQ(m().appSecret(), "s1");
    EXPECT_EQ(m().requestId(), "r2");
    ZEVManager::setPropertyWithKey(std::string_view("set_property"), std::string_view("{\"appKey\":\"\"}"));
    EXPECT_EQ(m().appKey(), "") << "an empty text is a given text";
}

// Each refused input is a top-level array, broken JSON, a key other than set_property, or a member
// that is not a string. None of them may touch the stored appKey.
TEST_F(ManagerProperties, NothingChangesOnValuesThatAreRefusedOrNotTexts) {
    ZEVManager::setPropertyWithKey(std::string_view("set_property"), std::string_view("{\"appKey\":\"k\"}"));
    const std::pair<const char*, const char*> refused[] = {
        {"set_property", "[{\"appKey\":\"x\"}]"},
        {"set_property", "{\"appKey\":\"x\""},
        {"other", "{\"appKey\":\"x\"}"},
        {"set_property", "{\"appKey\":5}"},
        {"set_property", "{\"appKey\":null}"},
        {"set_property", "{\"appKey\":{\"a\":1}}"},
    };
    for (const auto& [key, value] : refused) {
        ZEVManager::setPropertyWithKey(std::string_view(key), std::string_view(value));
        EXPECT_EQ(m().appKey(), "k") << key << " " << value;
    }
    // A missing key or a missing value is ignored in the same way.
    ZEVManager::setPropertyWithKey(std::nullopt, std::string_view("{\"appKey\":\"x\"}"));
    ZEVManager::setPropertyWithKey(std::string_view("set_property"), std::nullopt);
    EXPECT_EQ(m().appKey(), "k");
    // appSecret is optional, so a value that was never set reads as no value, which differs from
    // the empty text stored in the test above.
    EXPECT_FALSE(m().appSecret().has_value()) << "never given";
}

// destroy drops the worker, so currentAuthTool reads false, but it keeps what was set from
// properties and the portrait flag.
TEST_F(ManagerProperties, DestroyKeepsCredentialsAndAttitude) {
    ZEVManager::setPropertyWithKey(std::string_view("set_property"), std::string_view("{\"appSecret\":\"s\"}"));
    m().setIsPortrait(true);
    ZEVManager::destroy();
    EXPECT_EQ(m().appSecret(), "s");
    EXPECT_TRUE(m().isPortrait());
    EXPECT_FALSE(m().currentAuthTool()) << "the worker is dropped";
}

TEST(ZEVImageHolder, OwnsItsRecordAndCopy) {
    const unsigned char pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // makeRecord copies the pixels into a buffer of its own, which is why the address differs from
    // pixels; fields it is not given read as zero.
    auto holder = ZEVImage::initWithData(ZEVImage::makeRecord(1, 2, 8, pixels));
    ASSERT_TRUE(holder->hasData());
    EXPECT_NE(holder->data()->data, pixels);
    EXPECT_EQ(holder->data()->data[7], 8);
    EXPECT_EQ(holder->data()->width, 1);
    EXPECT_EQ(holder->data()->height, 2);
    EXPECT_EQ(holder->data()->size, 8);
    EXPECT_EQ(holder->data()->type, 0);
    EXPECT_EQ(holder->data()->face_rect[2], 0.0f);
    auto worker = ZEVSilentAuthTool::create();
    // deleteImage frees the record and leaves the holder with a null data pointer, so a second
    // call finds nothing to free.
    worker->deleteImage(*holder);
    EXPECT_EQ(holder->data(), nullptr);
    worker->deleteImage(*holder);  // nothing left: nothing happens
    EXPECT_FALSE(ZEVImage(ZEVImage::makeRecord(1, 1, 0, nullptr)).hasData()) << "size 0 holds no data";
    EXPECT_FALSE(ZEVImage().hasData());
}

}  // namespace
