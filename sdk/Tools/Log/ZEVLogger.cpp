/*
 * Keeps the process-wide log switches in atomics, filters lines by level and sends each to the
 * console and, when file logging is on, to the log file; it also writes and clears the aliveLog
 * files. The log file and the aliveLog folder each have their own lock, and writeAliveLog logs
 * only after releasing its lock, so no path holds both at once.
 */
#include "Tools/Log/ZEVLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "Platform/console.h"
#include "Platform/file_util.h"
#include "Platform/settings.h"
#include "Tools/tool_time.h"

namespace {

// Level 0 at start: neither debug nor error lines print until setLogLevel raises it.
std::atomic<int64_t> g_logLevel{0};
std::atomic<bool> g_logToFile{false};
std::atomic<bool> g_write_data_to_file{false};

constexpr char kLogFileName[] = "zevoran_log.txt";
constexpr char kAliveFolderName[] = "aliveLog";
constexpr char kAliveArchiveName[] = "aliveLog.zip";

// The two file locks, each made once on first use and kept until the process ends.
std::mutex& log_file_lock() {
    // Allocated and never freed, so the lock still exists while static objects are destroyed at
    // exit.
    static auto* m = new std::mutex;
    return *m;
}
std::mutex& alive_log_lock() {
    static auto* m = new std::mutex;
    return *m;
}

// A name that stays inside the folder it is written to.
bool is_plain_file_name(const std::string& name) {
    // Refusing "/" and ".." keeps openat inside the folder; a NUL is refused because c_str would
    // cut "a\0b" down to "a".
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

void ZEVLogger::setLogLevel(int64_t level) { g_logLevel.store(level, std::memory_order_relaxed); }
int64_t ZEVLogger::logLevel() { return g_logLevel.load(std::memory_order_relaxed); }
void ZEVLogger::logToFile(bool enabled) { g_logToFile.store(enabled, std::memory_order_relaxed); }
void ZEVLogger::setWriteDataToFile(bool enabled) { g_write_data_to_file.store(enabled, std::memory_order_relaxed); }
bool ZEVLogger::shouldWriteDataToFile() { return g_write_data_to_file.load(std::memory_order_relaxed); }

void ZEVLogger::logDebug(const std::string& text) {
    // Checked again here, so a direct call is filtered like one made through ZEV_LOG_DEBUG.
    if (logLevel() >= kDebugLevel) printLogDebug("DEBUG|" + text);
}

void ZEVLogger::logError(const std::string& text) {
    if (logLevel() >= kErrorLevel) printLogError("ERROR|" + text);
}

void ZEVLogger::printLogDebug(const std::string& line) {
    if (g_logToFile.load(std::memory_order_relaxed)) writeLogToFileInDocuments(line);
    zev::platform::console_write(line);
}

void ZEVLogger::printLogError(const std::string& line) {
    if (g_logToFile.load(std::memory_order_relaxed)) writeLogToFileInDocuments(line);
    // The colour codes go to the console only; the file copy written above stays plain.
    zev::platform::console_write("\x1b[fg255,0,0;" + line + "\x1b[;");
}

void ZEVLogger::writeLogToFileInDocuments(const std::string& line) {
    std::lock_guard<std::mutex> lock(log_file_lock());
    const std::string folder = zev::platform::Settings::documentsDirectory();
    // A folder that can't be made drops the line silently; logging from here would re-enter this
    // function and block on its own lock.
    if (!zev::platform::make_private_directories(folder)) return;
    const std::string path = zev::platform::join_path(folder, kLogFileName);
    // O_NOFOLLOW refuses a link at the file name, and mode 0600 applies only when the file is
    // created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line: with O_APPEND and the lock, lines never interleave.
    const std::string text = zev::log_time_text_now() + " " + line + "\n";
    zev::platform::write_all(fd, text.data(), text.size());
    ::close(fd);
}

void ZEVLogger::writeAliveLog(const std::string& fileName, ZEVByteView logData) {
    if (!is_plain_file_name(fileName)) return;
    int created = 0;  // 1 made, -1 failed: reported after the lock is released
    {
        std::lock_guard<std::mutex> lock(alive_log_lock());
        const std::string folder =
            zev::platform::join_path(zev::platform::Settings::documentsDirectory(), kAliveFolderName);
        if (!zev::platform::is_real_directory(folder)) {
            created = zev::platform::make_private_directories(folder) ? 1 : -1;
        }
        // The folder is opened without following a link, and the file is then made relative to
        // this descriptor rather than by looking the path up again.
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir >= 0) {
            int fd = ::openat(dir, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                struct stat st {};
                // The file is already truncated by the open even when logData is empty; something
                // other than a regular file at that name is opened but never written.
                if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && logData.size() > 0) {
                    zev::platform::write_all(fd, logData.data(), logData.size());
                }
                ::close(fd);
            }
            ::close(dir);
        }
    }
    // Logged outside the folder lock: the logger never holds one file lock while taking the other.
    if (created > 0) ZEV_LOG_DEBUG("aliveLog directory create success");
    if (created < 0) ZEV_LOG_DEBUG("aliveLog directory create fail");
}

void ZEVLogger::clearAliveDirectory() {
    namespace fs = std::filesystem;
    const std::string documents = zev::platform::Settings::documentsDirectory();
    const std::string folder = zev::platform::join_path(documents, kAliveFolderName);
    if (zev::platform::is_real_directory(folder)) {
        // With an error_code, remove_all reports a failure instead of throwing.
        std::error_code ec;
        fs::remove_all(folder, ec);  // removes links inside, never what they point to
        if (ec) {
            ZEV_LOG_DEBUG("image clear fail");
        } else {
            ZEV_LOG_DEBUG("image clear success");
        }
    }
    const std::string archive = zev::platform::join_path(documents, kAliveArchiveName);
    if (zev::platform::path_exists(archive)) {
        // unlink removes the name itself, so a link called aliveLog.zip goes, not its target.
        if (::unlink(archive.c_str()) == 0) {
            ZEV_LOG_DEBUG("zip clear success");
        } else {
            ZEV_LOG_DEBUG("zip clear fail");
        }
    }
}

std::string ZEVLogger::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // A measuring pass on a copy, since args can't be reused after vsnprintf reads it. Example:
    // "%s:%d " with "f", 12 measures 5, fills 6 bytes with the NUL, then trims to 5.
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    // A length of 0, or a negative one on an encoding error, yields empty text.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}
