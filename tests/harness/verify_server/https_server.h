// A small HTTPS server on 127.0.0.1: one thread accepts, one thread per connection (at most
// kMaxConnections at once) reads one request with size caps and read time-outs, asks the handler
// for the reply and closes the connection.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "certificates.h"
#include "http_message.h"

namespace zev::verify {

class HttpsServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    static constexpr int kMaxConnections = 16;
    static constexpr int kIoTimeoutSeconds = 10;

    HttpsServer() = default;
    ~HttpsServer();  // stops
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port) with the identity `server` and answers with
    // `handler`. False with a reason when it cannot.
    bool start(const KeyAndCertificate& server, uint16_t port, Handler handler, std::string& error);
    // Stops accepting, ends open connections and joins every thread.
    void stop();

    uint16_t port() const { return port_; }
    // Connections accepted so far.
    long connections() const { return connections_.load(); }

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void serve(Connection& connection);
    void reapFinished(bool all);

    SSL_CTX* context_ = nullptr;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    Handler handler_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> connections_{0};
    std::mutex connections_mutex_;
    std::list<Connection> open_;
};

}  // namespace zev::verify
