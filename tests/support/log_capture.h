// Collects the engine's diagnostic lines while alive, instead of printing them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zev {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whole lines as written: "[signature] [file:line] message\n".
    std::vector<std::string> lines() const;
    // The message part of each line, without the prefix and the final line feed.
    std::vector<std::string> messages() const;
    // Number of messages equal to `message`.
    int count(const std::string& message) const;
    // True when some message contains `fragment`.
    bool contains(const std::string& fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The message part of one diagnostic line.
std::string message_of(const std::string& line);

}  // namespace zev
