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
#include "Platform/secret_store.h"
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

inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace zev::sdktest
