// The committed seeds of one fuzz target (tests/fuzz/corpus/<target>/), for the tests that replay
// them through the target's property check in every test run.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "test_data.h"

namespace zev::fuzz {

struct Seed {
    std::string name;
    std::string bytes;

    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.data()); }
    std::size_t size() const { return bytes.size(); }
};

inline std::vector<Seed> corpus_seeds(const std::string& target) {
    std::vector<Seed> seeds;
    const std::filesystem::path folder = testdata::source_dir() + "/tests/fuzz/corpus/" + target;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.push_back({entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.name < b.name; });
    return seeds;
}

}  // namespace zev::fuzz
