// libFuzzer entry for one property check of this folder, chosen when the target is built
// (tests/fuzz/CMakeLists.txt): ZEV_FUZZ_HEADER names the check's header, ZEV_FUZZ_CHECK its function.
#include <cstdio>
#include <cstdlib>
#include <string>

#include ZEV_FUZZ_HEADER

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string broken = zev::fuzz::ZEV_FUZZ_CHECK(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "property broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
