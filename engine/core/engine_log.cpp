/*
 * ExtendNSLog formats a printf-style message and prefixes it with the signature, the file's base
 * name and the line number. It then hands the finished text to the installed sink under the sink
 * mutex, or writes it to standard error when no sink is set. set_log_sink and set_log_enabled take
 * the same mutex. The enabled flag is tested once before formatting and again under the lock.
 */
#include "core/engine_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace zev {
namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

LogSink& current_sink() {
    static LogSink sink;
    return sink;
}

std::atomic<bool> g_log_enabled{true};

// Keeps the text after the last '/', so "core/engine_log.cpp" gives "engine_log.cpp"; a null path
// gives an empty name.
const char* base_name(const char* path) {
    if (path == nullptr) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void set_log_sink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sink_mutex());
    current_sink() = std::move(sink);
}

void set_log_enabled(bool enabled) {
    // Under the sink's lock, so that no line is still being handed out when this returns.
    std::lock_guard<std::mutex> lock(sink_mutex());
    g_log_enabled.store(enabled);
}

}  // namespace zev

void ExtendNSLog(const char* source_path, int line, const char* signature, const char* format, ...) {
    // A cheap early exit; the check that counts is the one made again under the lock.
    if (format == nullptr || !zev::g_log_enabled.load(std::memory_order_relaxed)) return;
    std::string fmt(format);
    if (fmt.empty() || fmt.back() != '\n') fmt.push_back('\n');

    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf consumes its va_list, so the length is measured on a copy and args stays usable
    // for the real write.
    va_copy(measure, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int needed = std::vsnprintf(nullptr, 0, fmt.c_str(), measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        return;  // a line that cannot be formatted is lost
    }
    // One extra byte for vsnprintf's terminator.
    std::vector<char> message(static_cast<size_t>(needed) + 1);
    std::vsnprintf(message.data(), message.size(), fmt.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);

    const char* sig = signature ? signature : "";
    const char* file = zev::base_name(source_path);
    const int head = std::snprintf(nullptr, 0, "[%s] [%s:%d] ", sig, file, line);
    if (head < 0) return;
    std::string text(static_cast<size_t>(head) + 1, '\0');
    std::snprintf(&text[0], text.size(), "[%s] [%s:%d] ", sig, file, line);
    // Drops the terminator that snprintf needed room for, before the message is appended.
    text.resize(static_cast<size_t>(head));
    text.append(message.data(), static_cast<size_t>(needed));

    std::lock_guard<std::mutex> lock(zev::sink_mutex());
    if (!zev::g_log_enabled.load()) return;  // turned off while this line was formatted
    const zev::LogSink& sink = zev::current_sink();
    if (sink) {
        // The sink is called under the lock, so lines from several threads reach it one at a time;
        // it must not log or change the sink or the enabled flag itself.
        sink(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}
