#include "zevoran_sdk_settings.h"

#include <unistd.h>

#include "Platform/settings.h"

extern "C" {

int ZEVORAN_SDK_SetServerAddress(const char* origin) {
    return zev::platform::Settings::setServerBaseAddress(origin != nullptr ? origin : "") ? 0 : -1;
}

int ZEVORAN_SDK_SetCAFile(const char* pem_path) {
    const std::string path = pem_path != nullptr ? pem_path : "";
    if (!path.empty() && ::access(path.c_str(), R_OK) != 0) return -1;
    zev::platform::Settings::setCaFile(path);
    return 0;
}

}  // extern "C"
