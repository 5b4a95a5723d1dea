/*
 * Runs a program body and turns any escaping exception into a message on standard error and
 * kRunFailedExit; stdout is flushed first so rows already printed come out before the message.
 */
#include "tool_main.h"

#include <cstdio>
#include <exception>

namespace zev::tools {

int run_guarded(const char* program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: stopped by an error: %s\n", program, e.what());
    } catch (...) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: stopped by an unknown error\n", program);
    }
    return kRunFailedExit;
}

}  // namespace zev::tools
