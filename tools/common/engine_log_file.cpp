#include "engine_log_file.h"

#include <cstdio>

#include "output_paths.h"
#include "zevoran_sdk_settings.h"

namespace zev::tools {

namespace {

void append_line(const char* line, void* file) { std::fputs(line, static_cast<std::FILE*>(file)); }

}  // namespace

bool engine_log_to_file(const std::string& option, const std::string& path, std::string& error) {
    if (path.empty()) return ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_OFF, nullptr, nullptr) == ZEVORAN_SDK_OK;
    // Open until the program ends: the engine may write up to its last call.
    std::FILE* file = open_output_file(option, path, error);
    if (file == nullptr) return false;
    return ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_HANDLER, append_line, file) == ZEVORAN_SDK_OK;
}

}  // namespace zev::tools
