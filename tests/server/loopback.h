// The loopback HTTPS server of the server and host tests: a certificate authority and server
// certificate made for the test, the authority written to a temporary PEM file that the SDK is told
// to trust, and a handler that each test chooses (the real verification service or a scripted
// answer).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "certificates.h"
#include "https_server.h"

namespace zev::servertest {

// A temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zevserver-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = ::mkdtemp(buffer.data());
        path_ = made != nullptr ? made : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

class Loopback {
public:
    // An authority of its own and a server certificate for `names`; the authority's PEM is written
    // to ca.pem in a scratch folder.
    explicit Loopback(const std::vector<std::string>& names = {"127.0.0.1", "localhost"})
        : authority_(zev::verify::make_authority("zevoran test CA")),
          identity_(zev::verify::make_server_certificate(authority_, names)) {
        ready_ = identity_.certificate != nullptr &&
                 write_text(caFile(), zev::verify::certificate_pem(authority_.certificate.get()));
    }
    ~Loopback() { server_.stop(); }

    bool start(zev::verify::HttpsServer::Handler handler, zev::verify::ServerLimits limits = {}) {
        std::string error;
        if (!ready_) return false;
        if (!server_.start(identity_, 0, std::move(handler), error, limits)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    void stop() { server_.stop(); }

    std::string caFile() const { return dir_ / "ca.pem"; }
    std::string origin(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(server_.port());
    }
    uint16_t port() const { return server_.port(); }
    long connections() const { return server_.connections(); }
    long overdue() const { return server_.overdue(); }

private:
    ScratchDir dir_;
    zev::verify::KeyAndCertificate authority_;
    zev::verify::KeyAndCertificate identity_;
    zev::verify::HttpsServer server_;
    bool ready_ = false;
};

// A JSON reply of the scripted servers.
inline zev::verify::HttpReply json_reply(const std::string& body, int status = 200,
                                        const std::string& type = "application/json;charset=UTF-8") {
    return zev::verify::HttpReply{status, type, body};
}

}  // namespace zev::servertest
