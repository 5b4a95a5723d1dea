/*
 * Keeps every SDK setting in one process-wide Values record guarded by a mutex, which each getter
 * and setter locks. An empty text field means the getter works out its default. The documents and
 * secrets folders default to paths built from the bundle identifier under the XDG data folder or
 * the home folder, so changing the bundle moves both defaults. Setters that validate do so before
 * taking the lock and leave the stored value unchanged when they refuse.
 */
#include "Platform/settings.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Platform/file_util.h"
#include "Platform/https_origin.h"

namespace zev::platform {

namespace {

struct Values {
    std::string documents;  // empty: default
    std::string secrets;    // empty: default
    ScreenSize screen{Settings::kDefaultScreenWidth, Settings::kDefaultScreenHeight};
    std::string bundle;     // empty: default
    std::string version = "1.0";
    std::string server;
    std::string ca_file;
    std::string replay;
};

std::mutex& values_mutex() {
    // The mutex is heap-allocated and never destroyed, as are the values below, so both stay
    // usable from the destructors of other static objects.
    static std::mutex* m = new std::mutex;
    return *m;
}
Values& values() {
    static auto* v = new Values;
    return *v;
}

std::string home_directory() {
    // HOME is used when it is set and not empty; otherwise the password database entry for the
    // real user id, and "/tmp" when that also fails.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/tmp";
}

std::string default_bundle_identifier() {
    const char* name = program_invocation_short_name;
    return (name && *name) ? name : "zevoran";
}

// ~/.local/share/zevoran/<bundle>: the app's own corner of the user's data folder.
std::string app_data_directory(const std::string& bundle) {
    std::string base;
    // XDG_DATA_HOME counts only when it is an absolute path; a relative value falls back to
    // home/.local/share.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        base = join_path(home_directory(), ".local/share");
    }
    return join_path(join_path(base, "zevoran"), bundle);
}

// Callers must already hold values_mutex(), which is why this reads values() without locking.
std::string bundle_locked() {
    return values().bundle.empty() ? default_bundle_identifier() : values().bundle;
}

}  // namespace

std::string Settings::documentsDirectory() {
    std::lock_guard<std::mutex> lock(values_mutex());
    if (!values().documents.empty()) return values().documents;
    // This only builds the path; the folder is not created here.
    return join_path(app_data_directory(bundle_locked()), "Documents");
}

bool Settings::setDocumentsDirectory(const std::string& path) {
    // The empty text skips every check and restores the default. A path that does not exist yet is
    // accepted, while "logs" is refused as relative.
    if (!path.empty()) {
        if (path.front() != '/' || path.size() >= PATH_MAX) return false;
        if (path_exists(path) && !is_real_directory(path)) return false;
    }
    std::lock_guard<std::mutex> lock(values_mutex());
    values().documents = path;
    return true;
}

std::string Settings::secretsDirectory() {
    std::lock_guard<std::mutex> lock(values_mutex());
    if (!values().secrets.empty()) return values().secrets;
    return join_path(app_data_directory(bundle_locked()), "secrets");
}

void Settings::setSecretsDirectory(const std::string& path) {
    std::lock_guard<std::mutex> lock(values_mutex());
    values().secrets = path;
}

ScreenSize Settings::screenSize() {
    std::lock_guard<std::mutex> lock(values_mutex());
    return values().screen;
}

bool Settings::setScreenSize(double width, double height) {
    // The test is written as !(x > 0.0) so that a NaN, for which every comparison is false, is
    // refused as well; isfinite then refuses infinities.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) return false;
    std::lock_guard<std::mutex> lock(values_mutex());
    values().screen = ScreenSize{width, height};
    return true;
}

std::string Settings::bundleIdentifier() {
    std::lock_guard<std::mutex> lock(values_mutex());
    return bundle_locked();
}

void Settings::setBundleIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(values_mutex());
    values().bundle = identifier;
}

std::string Settings::appVersion() {
    std::lock_guard<std::mutex> lock(values_mutex());
    return values().version;
}

void Settings::setAppVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(values_mutex());
    values().version = version;
}

std::string Settings::serverBaseAddress() {
    std::lock_guard<std::mutex> lock(values_mutex());
    return values().server;
}

bool Settings::setServerBaseAddress(const std::string& address) {
    std::string origin;
    if (!address.empty()) {
        std::optional<std::string> normal = normalize_https_origin(address);
        if (!normal) return false;
        origin = *normal;
    }
    std::lock_guard<std::mutex> lock(values_mutex());
    values().server = origin;
    return true;
}

std::string Settings::caFile() {
    std::lock_guard<std::mutex> lock(values_mutex());
    return values().ca_file;
}

void Settings::setCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(values_mutex());
    values().ca_file = path;
}

std::string Settings::accelerometerReplayFile() {
    std::lock_guard<std::mutex> lock(values_mutex());
    return values().replay;
}

void Settings::setAccelerometerReplayFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(values_mutex());
    values().replay = path;
}

void Settings::reset() {
    std::lock_guard<std::mutex> lock(values_mutex());
    // A fresh Values brings back version "1.0" and the 375 x 812 screen and empties every other
    // field, so the computed defaults apply again.
    values() = Values{};
}

}  // namespace zev::platform
