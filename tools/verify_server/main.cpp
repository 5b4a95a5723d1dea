// The loopback verification server of the tests and the demo: HTTPS on 127.0.0.1 with a
// certificate authority made at start (its certificate written for the client to trust), app
// keys and secrets from a configuration file, one line per request on standard output.
//
//   zevoran_verify_server --config FILE --ca-out FILE [--port N] [--port-file FILE]
//                         [--name NAME]... [--keep-photos DIR]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "certificates.h"
#include "https_server.h"
#include "verification_service.h"

namespace {

// The server is assembled in a fixed order: options and configuration first, then a blocked signal
// mask, a fresh authority and server certificate with the authority's PEM written out, and the
// verification service. An observer on the service prints one line per request and can save
// decoded photos, its calls serialized by one mutex. The HTTPS server hands each request to the
// service; the port file is written only once it listens, and the process then blocks until SIGINT
// or SIGTERM.
struct Options {
    std::string config;
    std::string ca_out;
    std::string port_file;
    std::string keep_photos;
    std::vector<std::string> names;
    // 0 lets the system choose a free port; parse keeps the value within 0 to 65535.
    long port = 0;
};

void usage() {
    std::fprintf(stderr,
                 "usage: zevoran_verify_server --config FILE --ca-out FILE [--port N] [--port-file FILE]\n"
                 "                             [--name NAME]... [--keep-photos DIR]\n"
                 "  --config       JSON: {\"apps\": [{\"app_key\": \"k\", \"app_secret\": \"<Base64, >= 16 bytes>\"}],\n"
                 "                 \"trade_date_window_seconds\": 300, \"single_image_check\": \"gate\"}\n"
                 "                 (single_image_check: \"gate\" lets the check decide, the default; \"report\"\n"
                 "                 only reports it; \"off\" does not run it)\n"
                 "  --ca-out       where the certificate authority of this run is written (PEM)\n"
                 "  --port         the port on 127.0.0.1 (default 0: a free one)\n"
                 "  --port-file    the chosen port is written there once the server listens\n"
                 "  --name         a name the server certificate is for (default 127.0.0.1 and localhost)\n"
                 "  --keep-photos  each decoded photo is written there as NNN.jpg\n");
}

// Every option takes a value, so an option as the last argument fails, and positional arguments
// are refused; --config and --ca-out are required.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--config") {
            o.config = v;
        } else if (a == "--ca-out") {
            o.ca_out = v;
        } else if (a == "--port-file") {
            o.port_file = v;
        } else if (a == "--keep-photos") {
            o.keep_photos = v;
        } else if (a == "--name") {
            o.names.push_back(v);
        } else if (a == "--port") {
            char* end = nullptr;
            o.port = std::strtol(v.c_str(), &end, 10);
            // end must reach the terminator, so a value such as 80x is refused.
            if (*end != '\0' || o.port < 0 || o.port > 65535) return false;
        } else {
            return false;
        }
    }
    // Any --name replaces both defaults rather than adding to them.
    if (o.names.empty()) o.names = {"127.0.0.1", "localhost"};
    return !o.config.empty() && !o.ca_out.empty();
}

// Written under a temporary name and renamed, so a reader never sees half a file.
bool write_file(const std::string& path, const std::string& text) {
    // For a path such as port.txt the temporary is port.txt.tmp beside it, so the rename stays
    // within one directory and replaces any file already at path.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// `gate`: whether the single-image check may refuse a photo (else it is only reported).
std::string describe(const zev::verify::Observation& seen, bool gate) {
    char line[512];
    // A negative singleImage adds nothing; with gate and singleImage 1 the line ends, for example,
    // code 0 (D; the single-image check decided: live), where D is the detail.
    if (seen.success) {
        std::snprintf(line, sizeof(line), "trans_id %s, photo %dx%d: code %d (%s%s%s)", seen.transId.c_str(),
                      seen.photoWidth, seen.photoHeight, seen.code, seen.detail.c_str(),
                      seen.singleImage < 0 ? ""
                      : gate               ? "; the single-image check decided: "
                                           : "; single-image check, reported only: ",
                      seen.singleImage == 1   ? "live"
                      : seen.singleImage == 0 ? "not live"
                                              : "");
    } else {
        std::snprintf(line, sizeof(line), "HTTP %d, refused: %s", seen.status, seen.refusal.c_str());
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    std::ifstream config_file(o.config);
    std::stringstream config_text;
    config_text << config_file.rdbuf();
    zev::verify::ServiceConfig config;
    std::string error;
    // An unreadable file leaves error empty and is reported as cannot be read; a parse failure
    // reports its own error.
    if (!config_file || !zev::verify::parse_config(config_text.str(), config, error)) {
        std::fprintf(stderr, "%s: %s\n", o.config.c_str(), error.empty() ? "cannot be read" : error.c_str());
        return 1;
    }

    // Signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // SIGPIPE is blocked so that writing to a connection the client has closed does not end the
    // process.
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A new authority per run, so a client must trust the PEM written for this run.
    const zev::verify::KeyAndCertificate authority = zev::verify::make_authority("zevoran loopback verification CA");
    const zev::verify::KeyAndCertificate identity = zev::verify::make_server_certificate(authority, o.names);
    if (!identity.certificate || !write_file(o.ca_out, zev::verify::certificate_pem(authority.certificate.get()))) {
        std::fprintf(stderr, "the certificates could not be made or %s not written\n", o.ca_out.c_str());
        return 1;
    }

    // Read before config is moved into the service on the next line.
    const bool gate = config.singleImageGate;
    zev::verify::VerificationService service(std::move(config));
    std::mutex output;
    int photos = 0;
    service.setObserver([&](const zev::verify::Observation& seen, const std::vector<unsigned char>& photo) {
        std::lock_guard<std::mutex> lock(output);
        std::printf("verify server: %s\n", describe(seen, gate).c_str());
        std::fflush(stdout);
        // Only requests with a decoded photo, shown by a positive width, are saved.
        if (!o.keep_photos.empty() && seen.photoWidth > 0) {
            char name[32];
            // Names run /001.jpg, /002.jpg and so on; past 999 they grow to four digits.
            std::snprintf(name, sizeof(name), "/%03d.jpg", ++photos);
            ::mkdir(o.keep_photos.c_str(), 0700);
            std::ofstream(o.keep_photos + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
        }
    });
    zev::verify::HttpsServer server;
    // The handler holds service by reference, so service must outlive the server; server is
    // declared after it and stopped below before either leaves scope.
    if (!server.start(identity, static_cast<uint16_t>(o.port),
                      [&service](const zev::verify::HttpRequest& r) { return service.handle(r); }, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Written after start succeeds, so a reader that sees the file can connect at once.
    if (!o.port_file.empty() && !write_file(o.port_file, std::to_string(server.port()) + "\n")) {
        std::fprintf(stderr, "cannot write %s\n", o.port_file.c_str());
        return 1;
    }
    std::printf("verify server: listening on https://127.0.0.1:%u (trust %s)\n", server.port(), o.ca_out.c_str());
    std::fflush(stdout);

    int signal_number = 0;
    // SIGPIPE leaves the waited set but stays blocked, so only SIGINT or SIGTERM ends the wait.
    sigdelset(&signals, SIGPIPE);
    sigwait(&signals, &signal_number);
    server.stop();
    std::fprintf(stderr, "verify server: stopped (%ld connections)\n", server.connections());
    return 0;
}
