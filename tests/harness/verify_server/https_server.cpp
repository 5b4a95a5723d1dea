/*
 * Runs the loopback HTTPS server. start builds the TLS context and the listening socket, then runs
 * acceptLoop on its own thread; each round of that loop reaps finished connections, cuts overdue
 * ones and accepts a new client into open_ with its own serve thread. serve does the TLS
 * handshake, reads one request through readRequest, and writes either the handler's reply or a
 * refusal. Each Connection's atomic stage settles the race between the watchdog (kReading to
 * kOverdue) and the serving thread (kReading to kAnswering), so a request is either answered or
 * timed out, never both. open_ is guarded by connections_mutex_.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace zev::verify {

namespace {

// Writes on a connection the client already closed must fail, not raise SIGPIPE.
void block_sigpipe() {
    // pthread_sigmask changes only the calling thread's mask, so acceptLoop and each serve thread
    // call this themselves.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Each successful SSL_write_ex reports n bytes, and the next write resumes at offset `sent` until
// every byte is out. The first failed write returns false, for example a closed peer or a send
// that outlasts SO_SNDTIMEO.
bool write_all(SSL* ssl, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t n = 0;
        if (SSL_write_ex(ssl, bytes.data() + sent, bytes.size() - sent, &n) != 1) return false;
        sent += n;
    }
    return true;
}

}  // namespace

HttpsServer::~HttpsServer() { stop(); }

bool HttpsServer::start(const KeyAndCertificate& server, uint16_t port, Handler handler, std::string& error,
                        ServerLimits limits) {
    limits_ = limits;
    // Every step must succeed, and SSL_CTX_check_private_key confirms the key matches the
    // certificate. On failure, whatever was set up is left for stop to release.
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr || SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(context_, server.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_, server.key.get()) != 1 || SSL_CTX_check_private_key(context_) != 1) {
        error = "the TLS context could not be set up";
        return false;
    }
    // A connection whose reading the deadline has ended must still be able to send its answer: the
    // end of reading is not a failure of the connection.
    SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads back the bound address, so a requested port 0 yields the free port the
    // kernel chose, which is stored in port_.
    socklen_t length = sizeof(address);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    handler_ = std::move(handler);
    // This is reset because stop leaves it true, and a server that is started again would
    // otherwise end its accept loop at once.
    stopping_ = false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpsServer::stop() {
    // Setting stopping_ ends acceptLoop within one poll or sleep round. Joining the acceptor
    // before open_ is touched means no connection can be added while the others are being shut
    // down.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(connections_mutex_);
        for (Connection& c : open_) {
            if (!c.done) ::shutdown(c.fd, SHUT_RDWR);  // wakes a blocked read
        }
    }
    // With `all` set, every connection is taken, done or not, and its thread is joined. The
    // shutdown above makes blocked reads fail, so those joins return.
    reapFinished(true);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    // The context is freed only after every serve thread that calls SSL_new on it has been joined.
    if (context_ != nullptr) SSL_CTX_free(context_);
    context_ = nullptr;
}

// Connections are spliced out under the lock but joined and closed after it is released, so a join
// never holds the lock. Splicing moves list nodes without copying, so the Connection each serve
// thread holds by reference keeps its address until the thread is joined.
void HttpsServer::reapFinished(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard<std::mutex> lock(connections_mutex_);
        for (auto it = open_.begin(); it != open_.end();) {
            // The successor is taken first, because splice moves `it` into `finished` and `++it`
            // would then walk that list.
            auto next = std::next(it);
            if (all || it->done) finished.splice(finished.end(), open_, it);
            it = next;
        }
    }
    for (Connection& c : finished) {
        if (c.thread.joinable()) c.thread.join();
        ::close(c.fd);
    }
}

bool HttpsServer::roomForAnother() {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // The count includes connections that are done but not yet reaped, which is why acceptLoop
    // reaps just before it asks.
    return static_cast<int>(open_.size()) < limits_.maxConnections;
}

void HttpsServer::cutOverdue() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(connections_mutex_);
    for (Connection& c : open_) {
        int reading = kReading;
        // The exchange fails once serve has moved the stage to kAnswering, so a connection that is
        // already answering is never cut. overdue_ counts each connection at most once, because a
        // stage never returns to kReading.
        if (now - c.accepted > limits_.requestDeadline && c.stage.compare_exchange_strong(reading, kOverdue)) {
            // Ends the connection's reading (a blocked read returns); its reply can still be written.
            ::shutdown(c.fd, SHUT_RD);
            ++overdue_;
        }
    }
}

void HttpsServer::acceptLoop() {
    block_sigpipe();
    const long deadline_ms = static_cast<long>(limits_.requestDeadline.count());
    while (!stopping_) {
        reapFinished(false);
        cutOverdue();
        if (!roomForAnother()) {
            // Every connection is taken: new clients wait in the listening queue until one ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd listening{listen_fd_, POLLIN, 0};
        // The 50 ms poll bounds how long stopping_ and the deadlines go unchecked while no client
        // arrives.
        if (::poll(&listening, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        // No single read waits past the deadline, even should the watchdog above be late.
        const timeval read_timeout{deadline_ms / 1000, (deadline_ms % 1000) * 1000};
        const timeval write_timeout{kIoTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &read_timeout, sizeof(read_timeout));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &write_timeout, sizeof(write_timeout));
        // The lock is held to the end of the iteration. std::list::emplace_back keeps the
        // references of other elements valid, and serve never takes this lock, so starting the
        // thread here cannot deadlock.
        std::lock_guard<std::mutex> lock(connections_mutex_);
        Connection& connection = open_.emplace_back();
        connection.fd = fd;
        connection.accepted = std::chrono::steady_clock::now();
        connection.thread = std::thread([this, &connection] { serve(connection); });
    }
}

// The result is true once the outcome is settled: either `reply` holds a refusal (400, 431 or
// body_length's), or the request is complete and reply.status is untouched. It is false only when
// a read fails first. Until the head is complete, it is reparsed from the start of the buffer
// after each read. For example, with head_bytes 120 and a Content-Length of 30, it returns once
// the buffer holds 150 bytes, and the body is bytes 120 to 149; any later bytes are ignored.
bool HttpsServer::readRequest(SSL* ssl, HttpRequest& request, HttpReply& reply) {
    std::string buffer;
    std::size_t head_bytes = 0;
    std::size_t body_bytes = 0;
    bool head_done = false;
    char chunk[16 * 1024];
    for (;;) {
        if (!head_done) {
            const HeadStatus status = parse_head(buffer, request, head_bytes);
            if (status == HeadStatus::Malformed) {
                reply = refusal_reply(400, "malformed request");
                return true;
            }
            if (status == HeadStatus::TooLarge) {
                reply = refusal_reply(431, "request head too large");
                return true;
            }
            if (status == HeadStatus::Complete) {
                head_done = true;
                if (!body_length(request, body_bytes, reply)) return true;
            }
        }
        if (head_done && buffer.size() >= head_bytes + body_bytes) {
            request.body = buffer.substr(head_bytes, body_bytes);
            return true;
        }
        std::size_t n = 0;
        if (SSL_read_ex(ssl, chunk, sizeof(chunk), &n) != 1) return false;  // closed, time-out or stop
        buffer.append(chunk, n);
    }
}

void HttpsServer::serve(Connection& connection) {
    block_sigpipe();
    SSL* ssl = SSL_new(context_);
    if (ssl != nullptr && SSL_set_fd(ssl, connection.fd) == 1 && SSL_accept(ssl) == 1) {
        HttpRequest request;
        HttpReply reply;
        reply.status = 0;  // none yet
        const bool read = readRequest(ssl, request, reply);
        int reading = kReading;
        // If the watchdog already set kOverdue, the exchange fails and cut is true. Otherwise the
        // stage becomes kAnswering, and the watchdog can no longer cut this connection, even while
        // handler_ runs.
        const bool cut = !connection.stage.compare_exchange_strong(reading, kAnswering);
        // A read may also have run out of time just before the watchdog came by.
        const bool timed_out = !cut && !read && std::chrono::steady_clock::now() - connection.accepted >=
                                                    limits_.requestDeadline;
        if (timed_out) ++overdue_;
        if (cut || timed_out) {
            reply = refusal_reply(408, "the request did not arrive in time");
        } else if (read && reply.status == 0) {
            reply = handler_(request);
        }
        // A status still at 0 means the read failed without reaching the deadline, so nothing is
        // sent. close_notify is sent only after the whole reply has been written.
        if (reply.status != 0 && write_all(ssl, serialize(reply))) SSL_shutdown(ssl);
    }
    if (ssl != nullptr) SSL_free(ssl);
    // done is set last, so reapFinished picks the connection up only after its SSL object is gone;
    // the join there still waits for the thread to end.
    connection.done = true;
}

}  // namespace zev::verify
