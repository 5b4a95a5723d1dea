// libFuzzer harness for the strict Base64 decoder and the RSA key header strips. Build and run
// with tools/fuzz.sh.
#include <cstdio>
#include <cstdlib>

#include "crypto_parsers_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string broken = zev::fuzz::check_crypto_parsers(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "property broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
