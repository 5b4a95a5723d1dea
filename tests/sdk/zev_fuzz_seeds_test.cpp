// Replays the fuzzers' seed corpora of the SDK's parsers and a few hand-made edge inputs through
// the same property checks, so the checks themselves are built and run by every test run.
#include <gtest/gtest.h>

#include "../fuzz/accelerometer_replay_check.h"
#include "../fuzz/corpus_files.h"
#include "../fuzz/crypto_parsers_check.h"
#include "../fuzz/property_check.h"
#include "sdk_fixtures.h"

TEST(ZEVFuzzSeeds, CorpusAndEdgeInputsKeepTheParserProperties) {
    const auto seeds = zev::fuzz::corpus_seeds("crypto_parsers");
    for (const auto& seed : seeds) EXPECT_EQ(zev::fuzz::check_crypto_parsers(seed.data(), seed.size()), "") << seed.name;
    EXPECT_GE(seeds.size(), 10u);

    // Every prefix of a long-form private key header, and every length byte of a public one.
    std::string pkcs8(22, '\0');
    pkcs8 += "\x04\x84\xff\xff\xff\xff";
    for (std::size_t n = 0; n <= pkcs8.size(); ++n) {
        EXPECT_EQ(zev::fuzz::check_crypto_parsers(reinterpret_cast<const unsigned char*>(pkcs8.data()), n), "") << n;
    }
    for (int length_byte = 0; length_byte < 256; ++length_byte) {
        unsigned char spki[40] = {0x30, 0x81, 0x9f};
        std::memcpy(spki + 3, zev::kRsaEncryptionIdentifier, 15);
        spki[18] = 0x03;
        spki[19] = static_cast<unsigned char>(length_byte);
        EXPECT_EQ(zev::fuzz::check_crypto_parsers(spki, sizeof spki), "") << length_byte;
    }
}

class ZEVFuzzSeedsOnTheManager : public ::testing::Test {
protected:
    void SetUp() override { ZEVManager::manager().resetForTesting(); }
    void TearDown() override { ZEVManager::manager().resetForTesting(); }
};

TEST_F(ZEVFuzzSeedsOnTheManager, PropertyCorpusKeepsThePropertyPathProperties) {
    const auto seeds = zev::fuzz::corpus_seeds("property");
    for (const auto& seed : seeds) EXPECT_EQ(zev::fuzz::check_property(seed.data(), seed.size()), "") << seed.name;
    EXPECT_GE(seeds.size(), 10u);
    // Values at and over the limits, for both keys.
    for (const char key : {'\x00', '\x01'}) {
        for (const std::string& value : {std::string(ZEVManager::kMaxPropertyBytes + 1, ' '),
                                         "{\"appKey\":\"" + std::string(ZEVManager::kMaxPropertyBytes - 13, 'k') + "\"}",
                                         std::string(ZEVManager::kMaxPropertyDepth + 1, '['),
                                         std::string(ZEVManager::kMaxPropertyDepth, '[') +
                                             std::string(ZEVManager::kMaxPropertyDepth, ']')}) {
            const std::string input = key + value;
            EXPECT_EQ(zev::fuzz::check_property(reinterpret_cast<const unsigned char*>(input.data()), input.size()), "")
                << value.size();
        }
    }
}

TEST(ZEVFuzzSeeds, AccelerometerReplayCorpusKeepsTheReplayProperties) {
    const auto seeds = zev::fuzz::corpus_seeds("accelerometer_replay");
    for (const auto& seed : seeds) {
        EXPECT_EQ(zev::fuzz::check_accelerometer_replay(seed.data(), seed.size()), "") << seed.name;
    }
    EXPECT_GE(seeds.size(), 4u);
}
