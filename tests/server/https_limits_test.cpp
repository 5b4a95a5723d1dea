// The loopback server's limits against slow and many clients: a request must arrive whole within
// the deadline however its bytes trickle in, and clients beyond the connection limit wait their turn
// instead of being reset.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "Platform/settings.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "loopback.h"

namespace zev::servertest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A TCP connection to the loopback server that does nothing: it holds a connection slot.
class SilentClient {
public:
    explicit SilentClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~SilentClient() { ::close(fd_); }
    SilentClient(const SilentClient&) = delete;
    SilentClient& operator=(const SilentClient&) = delete;
    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // Waits up to `wait` for the server to end the connection (end of stream or a reset).
    bool endedWithin(std::chrono::milliseconds wait) const {
        const timeval timeout{static_cast<long>(wait.count() / 1000), static_cast<long>(wait.count() % 1000) * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        char byte = 0;
        for (;;) {
            const ssize_t n = ::recv(fd_, &byte, 1, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
            if (n < 0 && errno != EINTR) return false;  // still open when the wait ran out
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// A TLS client that sends its request one byte at a time, `gap` apart, and returns what the server
// answered once it stops listening (the empty text when nothing came).
std::string trickle_request(uint16_t port, const std::string& request, std::chrono::milliseconds gap) {
    SilentClient tcp(port);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // TLS 1.2: nothing arrives after the handshake but the server's answer (TLS 1.3 servers send
    // session tickets), so a readable socket means the server has answered.
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL* ssl = SSL_new(context);
    std::string answer;
    if (tcp.connected() && SSL_set_fd(ssl, tcp.fd()) == 1 && SSL_connect(ssl) == 1) {
        for (char c : request) {
            pollfd answer_waiting{tcp.fd(), POLLIN, 0};
            if (::poll(&answer_waiting, 1, 0) > 0) break;  // the server has answered: stop sending
            std::size_t written = 0;
            if (SSL_write_ex(ssl, &c, 1, &written) != 1) break;
            std::this_thread::sleep_for(gap);
        }
        char chunk[4096];
        std::size_t n = 0;
        while (SSL_read_ex(ssl, chunk, sizeof(chunk), &n) == 1) answer.append(chunk, n);
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    return answer;
}

const std::string kRequest =
    "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";

class HttpsLimits : public ::testing::Test {
protected:
    void TearDown() override {
        ZEVNetworkTool::cancelAll();
        ZEVNetworkTool::shareTool().waitIdle();
        server_.stop();
        zev::platform::Settings::reset();
    }
    void serve(zev::verify::ServerLimits limits) {
        ASSERT_TRUE(server_.start([](const zev::verify::HttpRequest&) { return json_reply("{\"ok\":true}"); }, limits));
        zev::platform::Settings::setCaFile(server_.caFile());
    }
    Loopback server_;
};

// Each byte arrives well within any single read's time-out; the request as a whole does not.
TEST_F(HttpsLimits, ATricklingClientIsAnsweredRequestTimeoutAtTheDeadline) {
    serve({4, 600ms});
    const auto start = Clock::now();
    const std::string answer = trickle_request(server_.port(), kRequest, 100ms);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"success\":false"), std::string::npos) << answer;
    EXPECT_LT(Clock::now() - start, 100ms * kRequest.size()) << "cut before the whole request was sent";
    EXPECT_EQ(server_.overdue(), 1);
    EXPECT_EQ(trickle_request(server_.port(), kRequest, 0ms).rfind("HTTP/1.1 200 ", 0), 0u) << "a quick one is served";
}

TEST_F(HttpsLimits, ClientsBeyondTheConnectionLimitWaitAndAreServed) {
    serve({2, 800ms});
    SilentClient first(server_.port()), second(server_.port());
    ASSERT_TRUE(first.connected() && second.connected());
    // The two silent clients hold both connections; a third client, real, waits in the listening
    // queue until the deadline frees them, and is then answered.
    std::promise<bool> answered;
    ZEVNetworkTool::postWithURL(
        server_.origin() + "/echo", nlohmann::json::object(), 10.0, std::nullopt,
        [&answered](const nlohmann::json& json) { answered.set_value(json.value("ok", false)); },
        [&answered](const ZEVError& error) {
            ADD_FAILURE() << error.localizedDescription();
            answered.set_value(false);
        });
    std::future<bool> result = answered.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(first.endedWithin(2s));
    EXPECT_TRUE(second.endedWithin(2s));
    EXPECT_EQ(server_.connections(), 3);
}

// With every slot held by clients that send nothing, many more clients still connect (none is
// refused or reset) and each is answered in turn.
TEST_F(HttpsLimits, AFullServerResetsNobody) {
    serve({1, 300ms});
    SilentClient holder(server_.port());
    ASSERT_TRUE(holder.connected());
    std::vector<std::future<std::string>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::async(std::launch::async, [this] { return trickle_request(server_.port(), kRequest, 0ms); }));
    }
    for (auto& client : clients) EXPECT_EQ(client.get().rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_TRUE(holder.endedWithin(2s));
}

}  // namespace
}  // namespace zev::servertest
