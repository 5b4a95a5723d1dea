// Replays the seed corpora of the fuzz targets on the server side of the kit (the verification
// answer and its JSON, the loopback server's requests, head and body) through the targets' property checks.
#include <gtest/gtest.h>

#include "../fuzz/corpus_files.h"
#include "../fuzz/http_answer_check.h"
#include "../fuzz/verify_server_http_check.h"

namespace {

TEST(FuzzSeeds, HttpAnswerCorpus) {
    const auto seeds = zev::fuzz::corpus_seeds("http_answer");
    for (const auto& seed : seeds) EXPECT_EQ(zev::fuzz::check_http_answer(seed.data(), seed.size()), "") << seed.name;
    EXPECT_GE(seeds.size(), 12u);
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_EQ(zev::fuzz::check_http_answer(reinterpret_cast<const unsigned char*>(deep.data()), deep.size()), "");
}

TEST(FuzzSeeds, VerifyServerHttpCorpus) {
    const auto seeds = zev::fuzz::corpus_seeds("verify_server_http");
    for (const auto& seed : seeds) {
        EXPECT_EQ(zev::fuzz::check_verify_server_http(seed.data(), seed.size()), "") << seed.name;
    }
    EXPECT_GE(seeds.size(), 15u);
    const std::string long_head = "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n";
    EXPECT_EQ(zev::fuzz::check_verify_server_http(reinterpret_cast<const unsigned char*>(long_head.data()),
                                                  long_head.size()),
              "");
}

}  // namespace
