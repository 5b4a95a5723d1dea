// The SDK's settings, in place of the phone platform's bundle, screen and sandbox queries. Every
// value has a default; apps and tests replace them through the setters (thread-safe).
#pragma once

#include <string>

namespace zev::platform {

struct ScreenSize {
    double width = 0.0;   // points
    double height = 0.0;  // points
};

class Settings {
public:
    // The app's documents folder (log file, "aliveLog" folder). Default: a per-user folder,
    // $XDG_DATA_HOME/zevoran/<bundle identifier>/Documents or
    // ~/.local/share/zevoran/<bundle identifier>/Documents.
    static std::string documentsDirectory();
    // An absolute path; the empty text restores the default. Refused (false, nothing changes): a
    // relative path, one longer than PATH_MAX, or one that names something other than a folder
    // (a file, or a link, which the log writers never follow).
    static bool setDocumentsDirectory(const std::string& path);

    // Folder of the file secret store. Default: beside the documents folder, ".../secrets".
    static std::string secretsDirectory();
    static void setSecretsDirectory(const std::string& path);

    // Screen bounds in points, used to scale face rectangles. Default 375 x 812; a size with a
    // width or height of 0 or less, or not finite, is refused (false, nothing changes).
    static ScreenSize screenSize();
    static bool setScreenSize(double width, double height);

    // The app's bundle identifier (service of the device identifier item). Default: the running
    // program's name.
    static std::string bundleIdentifier();
    static void setBundleIdentifier(const std::string& identifier);

    // The app's short version text. Default "1.0".
    static std::string appVersion();
    static void setAppVersion(const std::string& version);

    // The verification server's base address: an https origin ("https://host" or
    // "https://host:port", no path). No default: empty until set. Anything else is refused (false)
    // and the address stays as it was; the empty text clears it.
    static std::string serverBaseAddress();
    static bool setServerBaseAddress(const std::string& address);

    // A PEM file of the certificate authorities that the HTTPS client trusts; when set they are
    // the only ones trusted. Empty (the default): the system's certificate store. Certificate and
    // host-name checks are always made either way.
    static std::string caFile();
    static void setCaFile(const std::string& path);

    // A file of accelerometer readings to replay (see ReplayAccelerometer); empty: none.
    static std::string accelerometerReplayFile();
    static void setAccelerometerReplayFile(const std::string& path);

    // Every setting back to its default.
    static void reset();

    static constexpr double kDefaultScreenWidth = 375.0;
    static constexpr double kDefaultScreenHeight = 812.0;
};

}  // namespace zev::platform
