// A small HTTPS server on 127.0.0.1: one thread accepts, one thread per connection (at most
// `maxConnections` at once) reads one request with size caps, asks the handler for the reply and
// closes the connection. A request must arrive whole within `requestDeadline` of its connection's
// acceptance, however slowly its bytes trickle in; a client that is too slow is answered 408 (or
// cut off during the handshake). While every connection is taken, new clients wait in the listening
// socket's queue until one ends: none is reset.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "certificates.h"
#include "http_message.h"

namespace zev::verify {

struct ServerLimits {
    int maxConnections = 16;
    // Below the kit's own 10-second request time-out, so that a client queued behind slow ones
    // is still answered in time.
    std::chrono::milliseconds requestDeadline{5000};
};

class HttpsServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    static constexpr int kIoTimeoutSeconds = 10;  // each write of a reply

    HttpsServer() = default;
    ~HttpsServer();  // stops
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port) with the identity `server` and answers with
    // `handler`. False with a reason when it cannot.
    bool start(const KeyAndCertificate& server, uint16_t port, Handler handler, std::string& error,
               ServerLimits limits = {});
    // Stops accepting, ends open connections and joins every thread.
    void stop();

    uint16_t port() const { return port_; }
    // Connections accepted so far, and those cut off at the request deadline.
    long connections() const { return connections_.load(); }
    long overdue() const { return overdue_.load(); }

private:
    enum Stage : int { kReading, kAnswering, kOverdue };
    struct Connection {
        int fd = -1;
        std::chrono::steady_clock::time_point accepted;
        std::thread thread;
        std::atomic<int> stage{kReading};
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    bool roomForAnother();
    void cutOverdue();
    void serve(Connection& connection);
    bool readRequest(SSL* ssl, HttpRequest& request, HttpReply& reply);
    void reapFinished(bool all);

    ServerLimits limits_;
    SSL_CTX* context_ = nullptr;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    Handler handler_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> connections_{0};
    std::atomic<long> overdue_{0};
    std::mutex connections_mutex_;
    std::list<Connection> open_;
};

}  // namespace zev::verify
