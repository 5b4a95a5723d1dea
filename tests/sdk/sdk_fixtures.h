// Shared helpers of the SDK tests: temporary folders, console capture, settings that point into
// a temporary folder and are restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/console.h"
#include "Platform/memory_secret_store.h"
#include "Platform/installed_secret_store.h"
#include "Platform/settings.h"

namespace zev::sdktest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zevsdk-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = ::mkdtemp(buffer.data());
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Collects console lines instead of printing them.
class ConsoleCapture {
public:
    ConsoleCapture() {
        zev::platform::set_console_sink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~ConsoleCapture() { zev::platform::set_console_sink(nullptr); }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Documents and secrets in a temporary folder and an in-memory secret store; all restored after.
class SdkEnvironment {
public:
    SdkEnvironment() : store_(std::make_shared<zev::platform::MemorySecretStore>()) {
        zev::platform::Settings::reset();
        zev::platform::Settings::setDocumentsDirectory(dir_ / "Documents");
        zev::platform::Settings::setSecretsDirectory(dir_ / "secrets");
        zev::platform::set_secret_store(store_);
    }
    ~SdkEnvironment() {
        zev::platform::set_secret_store(nullptr);
        zev::platform::Settings::reset();
    }
    const TempDir& dir() const { return dir_; }
    std::string documents() const { return dir_ / "Documents"; }
    zev::platform::MemorySecretStore& store() { return *store_; }

private:
    TempDir dir_;
    std::shared_ptr<zev::platform::MemorySecretStore> store_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// True when `text` has the given shape: '#' a decimal digit, 'H' an upper-case hexadecimal digit,
// 'h' a lower-case one, any other character itself.
inline bool has_shape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        switch (shape[i]) {
            case '#': if (!digit) return false; break;
            case 'H': if (!digit && !(c >= 'A' && c <= 'F')) return false; break;
            case 'h': if (!digit && !(c >= 'a' && c <= 'f')) return false; break;
            default: if (c != shape[i]) return false;
        }
    }
    return true;
}

// The log file's time text shape, "yyyy-MM-dd HH:mm:ss.SSS".
inline const std::string& log_time_shape() {
    static const std::string shape = "####-##-## ##:##:##.###";
    return shape;
}

// Splits a log file line into its time text and the rest; false when the time text is malformed.
inline bool split_log_line(const std::string& line, std::string& rest) {
    const std::size_t n = log_time_shape().size();
    if (line.size() <= n || line[n] != ' ' || !has_shape(line.substr(0, n), log_time_shape())) return false;
    rest = line.substr(n + 1);
    return true;
}

inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace zev::sdktest
