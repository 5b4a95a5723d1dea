/*
 * While a capture lives, the engine's log sink goes into a mutex-guarded list. Readers copy the
 * lines and take each line's message with message_of.
 */
#include "log_capture.h"

#include "core/engine_log.h"

namespace zev {

LogCapture::LogCapture() {
    set_log_sink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() { set_log_sink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    // Works on the copy from lines(), so no lock is held while parsing.
    for (const std::string& line : lines()) out.push_back(message_of(line));
    return out;
}

int LogCapture::count(const std::string& message) const {
    int n = 0;
    for (const std::string& m : messages()) n += (m == message) ? 1 : 0;
    return n;
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const std::string& m : messages()) {
        if (m.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

std::string message_of(const std::string& line) {
    // "[signature] [file:line] message\n": the message starts after the second "] ".
    const size_t first = line.find("] [");
    // A line without the expected prefix comes back whole.
    if (first == std::string::npos) return line;
    // "[abc] [f.cpp:12] hello\n" gives first 4, second 15 and the message "hello".
    const size_t second = line.find("] ", first + 3);
    if (second == std::string::npos) return line;
    std::string message = line.substr(second + 2);
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

}  // namespace zev
