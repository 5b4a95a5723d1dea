/*
 * Reads the verification server's origin and an optional CA file path from the environment and
 * passes them to setter functions that the loaded SDK library exports, looked up with dlsym on
 * TestHost's handle. When the address is unset and not required, it returns true without touching
 * the library. Otherwise both setters must exist, and the address is applied before the CA file. A
 * non-zero answer from either setter gives false with a message.
 */
#include "server_settings.h"

#include <dlfcn.h>

#include <cstdlib>

#include "test_host.h"

namespace zev::testhost {

namespace {
// An unset variable and a variable set to an empty value both come back as "", so they behave the
// same.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
}  // namespace

bool configure_server_from_environment(bool required, std::string& error) {
    const std::string origin = env("ZEVORAN_SERVER_ADDRESS");
    // When required is true, an empty origin is not refused here; it goes on to the setter, which
    // decides.
    if (origin.empty() && !required) return true;
    // The SDK's settings calls, looked up in the loaded library.
    using Setter = int (*)(const char*);
    auto address = reinterpret_cast<Setter>(dlsym(TestHost::library(), "ZEVORAN_SDK_SetServerAddress"));
    auto ca_file = reinterpret_cast<Setter>(dlsym(TestHost::library(), "ZEVORAN_SDK_SetCAFile"));
    if (address == nullptr || ca_file == nullptr) {
        error = "the library has no server settings calls";
        return false;
    }
    if (address(origin.c_str()) != 0) {
        error = "ZEVORAN_SERVER_ADDRESS is not an https origin: \"" + origin + "\"";
        return false;
    }
    const std::string ca = env("ZEVORAN_CA_FILE");
    // An empty CA path skips the call, and only the address is set.
    if (!ca.empty() && ca_file(ca.c_str()) != 0) {
        error = "ZEVORAN_CA_FILE cannot be read: " + ca;
        return false;
    }
    return true;
}

}  // namespace zev::testhost
