/*
 * Parses a replay text into accelerometer updates and, once started, plays them one per update
 * interval from a PeriodicTimer tick. The parsed list and the index into it live in shared
 * pointers that the tick captures, so they outlast onStart. At the end of the list the index wraps
 * to 0, and the tick returns whether to loop.
 */
#include "Platform/replay_accelerometer.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace zev::platform {

namespace {

std::string trim(const std::string& s) {
    // Carriage returns count as blanks, so files with CRLF line ends parse the same way.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

AccelerometerUpdate parse_line(const std::string& line, int number) {
    const std::string kError = "error:";
    if (line.compare(0, kError.size(), kError) == 0) {
        return AccelerometerUpdate::failure(trim(line.substr(kError.size())));
    }
    std::string spaced = line;
    for (char& c : spaced) {
        // Commas become blanks, so "1,2,3" and "1, 2, 3" read like "1 2 3".
        if (c == ',') c = ' ';
    }
    std::istringstream in(spaced);
    // The classic locale keeps "." as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    double x = 0, y = 0, z = 0;
    std::string rest;
    // Exactly three numbers are accepted: "1 2" fails the first read, and "1 2 3 4" leaves text
    // behind for rest.
    if (!(in >> x >> y >> z) || (in >> rest)) {
        return AccelerometerUpdate::failure("unreadable accelerometer line " + std::to_string(number));
    }
    return AccelerometerUpdate::reading(x, y, z);
}

}  // namespace

ReplayAccelerometer::ReplayAccelerometer(std::string path, bool loop) : path_(std::move(path)), loop_(loop) {}

ReplayAccelerometer::~ReplayAccelerometer() { stopUpdates(); }

std::vector<AccelerometerUpdate> ReplayAccelerometer::parse(const std::string& text) {
    std::vector<AccelerometerUpdate> updates;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // The count runs before any skipping, so the number given in an error is the file's own
        // line number, with comments and blank lines included.
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        updates.push_back(parse_line(line, number));
    }
    return updates;
}

void ReplayAccelerometer::onStart() {
    std::ifstream file(path_, std::ios::binary);
    std::vector<AccelerometerUpdate> updates;
    const bool readable = static_cast<bool>(file);
    if (!readable) {
        updates.push_back(AccelerometerUpdate::failure("cannot read accelerometer file " + path_));
    } else {
        std::ostringstream text;
        text << file.rdbuf();
        updates = parse(text.str());
    }
    // A file that holds only comments or blank lines starts no timer.
    if (updates.empty()) return;
    auto script = std::make_shared<std::vector<AccelerometerUpdate>>(std::move(updates));
    auto next = std::make_shared<std::size_t>(0);
    const bool loop = loop_ && readable;  // a missing file reports its error once
    timer_.start(updateInterval(), [this, script, next, loop] {
        deliver((*script)[*next]);
        *next += 1;
        // Example with three updates: the ticks deliver 0, 1 and 2; after the third the index
        // wraps to 0 and the tick returns loop, so a replay that does not loop ends its timer
        // there.
        if (*next < script->size()) return true;
        *next = 0;
        return loop;
    });
}

void ReplayAccelerometer::onStop() { timer_.stop(); }

}  // namespace zev::platform
