/*
 * Wraps CLI11 parsing so each program gets one result code: -1 to go on, 0 after the help,
 * kUsageExit after a message from usage_error. path_error prints the same kind of message without
 * the hint to run --help.
 */
#include "tool_options.h"

#include <cstdio>
#include <cstdlib>

namespace zev::tools {

int parse_options(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::RequiredError& e) {
        // An unknown option explains a missing one better than the reverse (a mistyped name).
        const std::vector<std::string> unknown = app.remaining();
        return usage_error(app, unknown.empty() ? e.what() : CLI::ExtrasError(unknown).what());
    } catch (const CLI::ParseError& e) {
        return usage_error(app, e.what());
    }
    return -1;
}

CLI::Validator positive_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // Refuses empty text, trailing characters such as "3x", and anything not above zero,
            // NaN included, since NaN > 0 is false.
            if (end == text.c_str() || *end != '\0' || !(value > 0)) return "must be a number above 0, not " + text;
            return {};
        },
        "POSITIVE");
}

int usage_error(const CLI::App& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun %s --help for the options.\n", app.get_name().c_str(), message.c_str(),
                 app.get_name().c_str());
    return kUsageExit;
}

int path_error(const CLI::App& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), message.c_str());
    return kUsageExit;
}

}  // namespace zev::tools
