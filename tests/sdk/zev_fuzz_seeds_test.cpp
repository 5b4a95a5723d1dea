// Replays the fuzzer's seed corpus and a few hand-made edge inputs through the same property
// checks, so the checks themselves are built and run by every test run.
#include <gtest/gtest.h>

#include <filesystem>

#include "../fuzz/crypto_parsers_check.h"
#include "sdk_fixtures.h"
#include "test_data.h"

TEST(ZEVFuzzSeeds, CorpusAndEdgeInputsKeepTheParserProperties) {
    const std::string corpus = zev::testdata::source_dir() + "/tests/fuzz/corpus";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string content = zev::sdktest::read_file(entry.path().string());
        EXPECT_EQ(zev::fuzz::check_crypto_parsers(reinterpret_cast<const unsigned char*>(content.data()), content.size()),
                  "")
            << entry.path();
        ++files;
    }
    EXPECT_GE(files, 10u);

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
