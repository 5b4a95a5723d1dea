#include "Platform/console.h"

#include <unistd.h>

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
}  // namespace

void console_write(const std::string& line) {
    std::lock_guard<std::mutex> lock(console_mutex());
    if (console_sink()) {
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

}  // namespace zev::platform
