// Where tests and benchmarks find real images. Research data is read from the shared datasets
// folder and never copied into the repository; tests skip when it is absent.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace zev::testdata {

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline std::string source_dir() { return ZEV_SOURCE_DIR; }

// $ZEV_DATASETS, else the shared datasets folder beside the checkout.
inline std::string datasets_dir() {
    if (const char* env = std::getenv("ZEV_DATASETS")) return env;
    return source_dir() + "/../shared/datasets";
}

// Public-domain portrait shipped by Debian's python3-skimage.
inline std::string astronaut_png() { return "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"; }

// Data fetched by tests/fetch-test-data.sh (pinned packages, never committed).
inline std::string fetched_dir() {
    if (const char* env = std::getenv("ZEV_FETCHED_DATA")) return env;
    return source_dir() + "/tests/data/fetched";
}

// The path of a fetched file (`relative` to fetched_dir()), or the empty text when it is not there.
// Tests skip on the empty text instead of opening the path: OpenCV's video reader, given a file
// that does not exist, goes on to its camera back-ends, which leak.
inline std::string fetched_file(const std::string& relative) {
    const std::string path = fetched_dir() + "/" + relative;
    return exists(path) ? path : std::string();
}

}  // namespace zev::testdata
