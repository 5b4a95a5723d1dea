/*
 * Writes trace texts to standard output, flushing after each one.
 */
#include "Agora/trace.h"

#include <cstdio>

namespace zev::sdk {

void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace zev::sdk
