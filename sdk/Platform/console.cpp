/*
 * Sends console lines through one mutex, each to an installed sink or else to standard error, with
 * a global switch that drops lines before either.
 */
#include "Platform/console.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "Platform/file_util.h"

namespace zev::platform {

namespace {
std::mutex& console_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
ConsoleSink& console_sink() {
    static ConsoleSink* sink = new ConsoleSink;
    return *sink;
}
std::atomic<bool> g_console_enabled{true};
}  // namespace

void console_write(const std::string& line) {
    // Checked before locking, so a disabled console takes no lock; relaxed order is enough because
    // the flag guards no other data.
    if (!g_console_enabled.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(console_mutex());
    if (console_sink()) {
        // The sink runs under the console lock, so it must not call console_write or
        // set_console_sink.
        console_sink()(line);
        return;
    }
    std::string text = line + "\n";
    write_all(STDERR_FILENO, text.data(), text.size());  // the console reports nothing
}

void set_console_sink(ConsoleSink sink) {
    std::lock_guard<std::mutex> lock(console_mutex());
    console_sink() = std::move(sink);
}

void set_console_enabled(bool enabled) { g_console_enabled.store(enabled, std::memory_order_relaxed); }

bool console_enabled() { return g_console_enabled.load(std::memory_order_relaxed); }

}  // namespace zev::platform
