// The loopback verification server of the tests and the demo: HTTPS on 127.0.0.1 with a
// certificate authority made at start (its certificate written for the client to trust), app
// keys and secrets from a configuration file, one line per request on standard output.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "certificates.h"
#include "https_server.h"
#include "tool_options.h"
#include "verification_service.h"

namespace {

// The parsed command line. port stays a long so that CLI::Range can check it before the narrowing
// cast to uint16_t.
struct Options {
    std::string config;
    std::string ca_out;
    std::string port_file;
    std::string keep_photos;
    std::vector<std::string> names;
    long port = 0;
};

// Only --config and --ca-out are required. --name may be repeated, and main fills in its two
// defaults when it is not given.
void declare(CLI::App& app, Options& o) {
    app.description("The loopback verification server of the tests and the demo: HTTPS on 127.0.0.1, one line per "
                    "request on standard output.");
    app.add_option("--config", o.config,
                   "JSON: {\"apps\": [{\"app_key\": \"k\", \"app_secret\": \"<Base64, >= 16 bytes>\"}], "
                   "\"trade_date_window_seconds\": 300, \"single_image_check\": \"gate\"} (single_image_check: "
                   "\"gate\" lets the check decide, the default; \"report\" only reports it; \"off\" does not run it)")
        ->option_text("FILE")
        ->required();
    app.add_option("--ca-out", o.ca_out, "where the certificate authority of this run is written (PEM)")
        ->option_text("FILE")
        ->required();
    app.add_option("--port", o.port, "the port on 127.0.0.1 (default 0: a free one)")
        ->option_text("N")
        ->check(CLI::Range(0L, 65535L));
    app.add_option("--port-file", o.port_file, "the chosen port is written there once the server listens")
        ->option_text("FILE");
    app.add_option("--name", o.names,
                   "a name the server certificate is for, repeatable (default 127.0.0.1 and localhost)")
        ->option_text("NAME")
        ->allow_extra_args(false);
    app.add_option("--keep-photos", o.keep_photos, "each decoded photo is written there as NNN.jpg")
        ->option_text("DIR");
}

// Written under a temporary name and renamed, so a reader never sees half a file.
bool write_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    // The rename replaces `path` in one step because the temporary file sits beside it. A failed
    // write leaves the temporary file behind and `path` unchanged.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// `gate`: whether the single-image check may refuse a photo (else it is only reported).
std::string describe(const zev::verify::Observation& seen, bool gate) {
    // snprintf cuts a description that would exceed 511 characters. For example, a success with
    // singleImage -1 prints "trans_id T, photo 640x480: code 0 (D)", with no single-image part.
    char line[512];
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
    CLI::App app{"", "zevoran_verify_server"};
    declare(app, o);
    // A non-negative result is the exit code to end with at once, for example after help or a bad
    // option.
    if (const int exit_code = zev::tools::parse_options(app, argc, argv); exit_code >= 0) return exit_code;
    if (o.names.empty()) o.names = {"127.0.0.1", "localhost"};
    // errno is cleared so that open_error reflects only the opening of the configuration. The
    // message falls back to "unknown reason" when the open set none.
    errno = 0;
    std::ifstream config_file(o.config);
    const int open_error = errno;
    std::stringstream config_text;
    config_text << config_file.rdbuf();
    zev::verify::ServiceConfig config;
    std::string error;
    // The stream is checked after the copy, so a file that opened but failed while reading is also
    // reported here.
    if (!config_file) {
        std::fprintf(stderr, "%s: cannot be read (%s)\n", o.config.c_str(),
                     open_error != 0 ? std::strerror(open_error) : "unknown reason");
        return 1;
    }
    if (!zev::verify::parse_config(config_text.str(), config, error)) {
        std::fprintf(stderr, "%s: %s\n", o.config.c_str(), error.empty() ? "not a valid configuration" : error.c_str());
        return 1;
    }

    // Signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // SIGPIPE is blocked in every thread, so a write to a closed client fails instead of ending
    // the process.
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const zev::verify::KeyAndCertificate authority = zev::verify::make_authority("zevoran loopback verification CA");
    const zev::verify::KeyAndCertificate identity = zev::verify::make_server_certificate(authority, o.names);
    // The authority's certificate is written before the server listens, so a client that finds the
    // port file already has the file it must trust.
    if (!identity.certificate || !write_file(o.ca_out, zev::verify::certificate_pem(authority.certificate.get()))) {
        std::fprintf(stderr, "the certificates could not be made or %s not written\n", o.ca_out.c_str());
        return 1;
    }

    // The flag is copied here because config is moved into the service on the next line.
    const bool gate = config.singleImageGate;
    zev::verify::VerificationService service(std::move(config));
    std::mutex output;
    int photos = 0;
    // The lock keeps the lines and the photo numbering from interleaving when requests are handled
    // on several connection threads.
    service.setObserver([&](const zev::verify::Observation& seen, const std::vector<unsigned char>& photo) {
        std::lock_guard<std::mutex> lock(output);
        std::printf("verify server: %s\n", describe(seen, gate).c_str());
        std::fflush(stdout);
        // Only observations with a decoded photo (a width above 0) are saved. For example, the
        // third saved photo becomes NNN = 003 under the directory.
        if (!o.keep_photos.empty() && seen.photoWidth > 0) {
            char name[32];
            std::snprintf(name, sizeof(name), "/%03d.jpg", ++photos);
            ::mkdir(o.keep_photos.c_str(), 0700);
            std::ofstream(o.keep_photos + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
        }
    });
    zev::verify::HttpsServer server;
    if (!server.start(identity, static_cast<uint16_t>(o.port),
                      [&service](const zev::verify::HttpRequest& r) { return service.handle(r); }, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The port file is written only after start succeeds, so a reader who finds it can connect at
    // once.
    if (!o.port_file.empty() && !write_file(o.port_file, std::to_string(server.port()) + "\n")) {
        std::fprintf(stderr, "cannot write %s\n", o.port_file.c_str());
        return 1;
    }
    std::printf("verify server: listening on https://127.0.0.1:%u (trust %s)\n", server.port(), o.ca_out.c_str());
    std::fflush(stdout);

    int signal_number = 0;
    // SIGPIPE leaves the wait set but stays blocked, so only SIGINT or SIGTERM end the wait.
    sigdelset(&signals, SIGPIPE);
    sigwait(&signals, &signal_number);
    // stop joins every thread before the counters are read, so the counts are final.
    server.stop();
    std::fprintf(stderr, "verify server: stopped (%ld connections, %ld cut off at the request deadline)\n",
                 server.connections(), server.overdue());
    return 0;
}
