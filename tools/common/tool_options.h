// The one way the kit's programs read their command line (CLI11): the same help layout everywhere,
// printed on standard output with exit 0, and a bad command line named on standard error with exit 2.
#pragma once

#include <CLI/CLI.hpp>

namespace zev::tools {

// Exit code of a command line that cannot be run (unknown option, missing or malformed value, a
// path that cannot be used).
constexpr int kUsageExit = 2;

// Reads argv into the options declared on `app`. Returns -1 when the program should go on, else
// the code it should exit with: 0 after printing the help, kUsageExit after naming the fault.
int parse_options(CLI::App& app, int argc, char** argv);

// Accepts a number above 0 (and refuses "nan").
CLI::Validator positive_number();

// Names a command-line fault found after parsing (a value the parser could not judge) the way
// parse_options does, and returns kUsageExit.
int usage_error(const CLI::App& app, const std::string& message);

// Names a path of the command line that cannot be used (an input that is missing or unreadable, an
// output that cannot be written) on standard error, and returns kUsageExit.
int path_error(const CLI::App& app, const std::string& message);

}  // namespace zev::tools
