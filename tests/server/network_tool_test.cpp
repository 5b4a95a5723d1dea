// The SDK's HTTP wrapper against a loopback HTTPS server: JSON in and out, the failures that count
// as transport failures, trust, time-outs, cancelling, the connection limit, and callbacks on the
// main queue.
#include <sys/socket.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "Platform/dispatch.h"
#include "Platform/settings.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "Tools/Network/http_client.h"
#include "loopback.h"

namespace zev::servertest {
namespace {

using namespace std::chrono_literals;
using zev::verify::HttpReply;
using zev::verify::HttpRequest;

// What one request reported to its callback. The fields default to a failure with an empty error
// and no main-queue mark, so the default `Outcome` that `await` returns after giving up reads as a
// failure in every check.
struct Outcome {
    bool success = false;
    nlohmann::json json;
    ZEVError error;
    bool onMainQueue = false;
};

// Starts a request through `start` and waits for its one callback.
Outcome await(const std::function<void(ZEVNetworkTool::Success, ZEVNetworkTool::Failure)>& start) {
    // `std::promise` is move-only. Holding it through a `shared_ptr` keeps both lambdas copyable,
    // and keeps the promise alive if a callback fires after `await` has already returned.
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> future = promise->get_future();
    start(
        [promise](const nlohmann::json& json) {
            Outcome o;
            o.success = true;
            o.json = json;
            // The queue is checked inside the callback itself, because the tests require the
            // parsed answer or the error to be delivered on the main queue.
            o.onMainQueue = zev::platform::Dispatch::main().isCurrent();
            // Only one of the two callbacks may run: a second `set_value` on the same promise
            // would throw `std::future_error`.
            promise->set_value(o);
        },
        [promise](const ZEVError& error) {
            Outcome o;
            o.error = error;
            o.onMainQueue = zev::platform::Dispatch::main().isCurrent();
            promise->set_value(o);
        });
    // A lost callback fails the test after 20 s instead of hanging it. The default `Outcome`
    // returned then has `success` false.
    if (future.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "no callback";
        return Outcome{};
    }
    return future.get();
}

// Starts a POST with no extra header fields and a default 5 s time-out. The `[&]` capture is sound
// because `await` calls `start` before it begins waiting.
Outcome post(const std::string& url, const nlohmann::json& params, double timeout = 5.0) {
    return await([&](auto success, auto failure) {
        ZEVNetworkTool::postWithURL(url, params, timeout, std::nullopt, success, failure);
    });
}

// A port on 127.0.0.1 that nothing listens on.
uint16_t closed_port() {
    // `address` is zero-initialised, so `sin_port` is 0 and `bind` lets the kernel choose a free
    // port. `getsockname` then reads that port back, and closing the socket leaves nothing
    // listening there, so a connect to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // `getsockname` fills `sin_port` in network byte order.
    return ntohs(address.sin_port);
}

// Each test starts its own loopback HTTPS server and trusts that server's authority through the
// settings.
class NetworkTool : public ::testing::Test {
protected:
    // Clears settings such as the CA file, so that one test's trust does not carry over into the
    // next.
    void SetUp() override { zev::platform::Settings::reset(); }
    // Requests are cancelled and the tool is drained first, so that no request is still talking to
    // the server when it stops.
    void TearDown() override {
        ZEVNetworkTool::cancelAll();
        ZEVNetworkTool::shareTool().waitIdle();
        server_.stop();
        zev::platform::Settings::reset();
    }
    // A failed `ASSERT_TRUE` here returns only from `serve`, not from the calling test. The test
    // then goes on without a server and fails on its own checks.
    void serve(zev::verify::HttpsServer::Handler handler) {
        ASSERT_TRUE(server_.start(std::move(handler)));
        zev::platform::Settings::setCaFile(server_.caFile());
    }
    // The default path is `/echo`. The echo tests' handlers answer any path, so the path only
    // shows up in `seen.target`.
    std::string url(const std::string& path = "/echo") const { return server_.origin() + path; }

    Loopback server_;
};

TEST_F(NetworkTool, PostsCompactJsonAndHandsTheParsedAnswerToTheMainQueue) {
    std::mutex mutex;
    HttpRequest seen;
    // The handler runs on a server thread, so `seen` is written and read under `mutex`.
    serve([&](const HttpRequest& r) {
        std::lock_guard<std::mutex> lock(mutex);
        seen = r;
        // The reply embeds the raw request body, so the client's parsed answer proves that the
        // posted JSON round-trips.
        return json_reply("{\"echo\":" + r.body + "}");
    });
    const Outcome o = post(url(), {{"app_key", "k/1"}, {"n", 2}});
    ASSERT_TRUE(o.success) << o.error.localizedDescription();
    EXPECT_TRUE(o.onMainQueue);
    // The `\/` escape in the sent body parses back to a plain `/`.
    EXPECT_EQ(o.json["echo"]["app_key"], "k/1");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/echo");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    // The expected bytes are compact, with no spaces, and write `/` as `\/`. The member order is
    // `app_key` before `n`.
    EXPECT_EQ(seen.body, "{\"app_key\":\"k\\/1\",\"n\":2}");
    // `task()` stays non-zero after the POST has finished.
    EXPECT_NE(ZEVNetworkTool::shareTool().task(), 0u) << "the POST is remembered";
}

TEST_F(NetworkTool, GetsWithTheParametersInTheQueryAndExtraHeaderFields) {
    std::mutex mutex;
    HttpRequest seen;
    serve([&](const HttpRequest& r) {
        std::lock_guard<std::mutex> lock(mutex);
        seen = r;
        // A `text/json` content type is accepted as JSON; the list of accepted types is tested at
        // the end of this file.
        return json_reply("[1,2]", 200, "text/json");
    });
    const Outcome o = await([&](auto success, auto failure) {
        ZEVNetworkTool::getWithURL(url("/q"), {{"a", "x y&z"}, {"b", 3}}, 5.0,
                                   ZEVNetworkTool::HeaderFields{{"X-Trace", "t1"}}, success, failure);
    });
    ASSERT_TRUE(o.success) << o.error.localizedDescription();
    EXPECT_EQ(o.json, nlohmann::json::array({1, 2}));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen.method, "GET");
    // A space becomes `%20`, not `+`, and `&` becomes `%26`, so the value cannot split the query.
    // The number 3 is written as plain text.
    EXPECT_EQ(seen.target, "/q?a=x%20y%26z&b=3");
    // The header is looked up by its lower-case name although it was sent as `X-Trace`.
    EXPECT_EQ(seen.header("x-trace"), "t1");
}

TEST_F(NetworkTool, UploadsOneImagePartBesideTheFormFields) {
    std::mutex mutex;
    HttpRequest seen;
    serve([&](const HttpRequest& r) {
        std::lock_guard<std::mutex> lock(mutex);
        seen = r;
        return json_reply("{\"ok\":true}");
    });
    // Four raw bytes above 0x7F show that the image part carries binary data unchanged.
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    const Outcome o = await([&](auto success, auto failure) {
        ZEVNetworkTool::uploadImageDataWithURL(url("/up"), {{"name", "n1"}}, ZEVByteView(jpeg, sizeof(jpeg)), 5.0,
                                               std::nullopt, success, failure);
    });
    ASSERT_TRUE(o.success) << o.error.localizedDescription();
    std::lock_guard<std::mutex> lock(mutex);
    // `rfind(prefix, 0) == 0` is a starts-with test: the boundary value itself is generated and so
    // is not compared.
    EXPECT_EQ(seen.header("content-type").rfind("multipart/form-data; boundary=", 0), 0u) << seen.header("content-type");
    // The form field is sent as its own part, with its name in the disposition and its value after
    // the blank line.
    EXPECT_NE(seen.body.find("name=\"name\"\r\n\r\nn1\r\n"), std::string::npos);
    // The image part uses the fixed field name `image`, the file name `image.jpg` and the type
    // `image/jpeg`, and the raw bytes follow the blank line directly.
    EXPECT_NE(seen.body.find("name=\"image\"; filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
                             std::string(reinterpret_cast<const char*>(jpeg), sizeof(jpeg))),
              std::string::npos);
}

// Every answer that is not a parsed JSON body in the 2xx range fails with its own code.
TEST_F(NetworkTool, AnswersOutsideTheAcceptedFormAreFailures) {
    struct Case {
        const char* path;
        HttpReply reply;
        int64_t code;
    };
    // A well-formed body does not rescue a 500 or a 404. `text/plain` is an accepted type, so
    // `/text` fails on its body instead. `0` is valid JSON but fails as a scalar. `/big` is
    // 1,100,002 bytes, over 1 MiB (1,048,576). 513 nested arrays exceed the parser's depth limit.
    const Case cases[] = {
        {"/500", json_reply("{\"success\":true,\"data\":{\"code\":0}}", 500), zev::net::kHttpBadServerResponse},
        {"/404", json_reply("{}", 404), zev::net::kHttpBadServerResponse},
        {"/xml", json_reply("{\"success\":true}", 200, "application/xml"), zev::net::kHttpCannotDecodeContent},
        {"/untyped", json_reply("{\"success\":true}", 200, ""), zev::net::kHttpCannotDecodeContent},
        {"/text", json_reply("live", 200, "text/plain"), zev::net::kHttpNotJson},
        {"/empty", json_reply("", 200), zev::net::kHttpNotJson},
        {"/scalar", json_reply("0", 200), zev::net::kHttpNotJson},
        {"/big", json_reply("[" + std::string(1100000, ' ') + "]"), zev::net::kHttpTooLarge},
        {"/repeated", json_reply("{\"success\":false,\"success\":true}", 200), zev::net::kHttpNotJson},
        {"/deep", json_reply(std::string(513, '[') + std::string(513, ']'), 200), zev::net::kHttpNotJson},
    };
    // Unknown paths get a 418, so a request sent to the wrong path shows up as a wrong code rather
    // than a match.
    serve([&](const HttpRequest& r) {
        for (const Case& c : cases) {
            if (r.target == c.path) return c.reply;
        }
        return json_reply("{}", 418);
    });
    for (const Case& c : cases) {
        // Each `post` waits for its callback, so the cases run one after another over the same
        // server.
        const Outcome o = post(url(c.path), {{"a", 1}});
        EXPECT_FALSE(o.success) << c.path;
        EXPECT_EQ(o.error.code, c.code) << c.path << ": " << o.error.localizedDescription();
        EXPECT_EQ(o.error.domain, ZEV_NETWORK_ERROR_DOMAIN);
        EXPECT_FALSE(o.error.localizedDescription().empty()) << c.path;
        EXPECT_TRUE(o.onMainQueue) << c.path;
    }
}

TEST_F(NetworkTool, RefusedPortUnknownAuthorityAndWrongHostNameFail) {
    serve([](const HttpRequest&) { return json_reply("{}"); });
    Loopback stranger;  // an authority the client was not told to trust
    Loopback misnamed({"verify.invalid"});
    ASSERT_TRUE(stranger.start([](const HttpRequest&) { return json_reply("{}"); }));
    ASSERT_TRUE(misnamed.start([](const HttpRequest&) { return json_reply("{}"); }));

    // A closed port fails at connect time, before any TLS is attempted.
    Outcome o = post("https://127.0.0.1:" + std::to_string(closed_port()) + "/x", {{"a", 1}});
    EXPECT_EQ(o.error.code, zev::net::kHttpCannotConnect) << o.error.localizedDescription();

    o = post(stranger.origin() + "/x", {{"a", 1}});
    EXPECT_EQ(o.error.code, zev::net::kHttpServerCertificateUntrusted) << o.error.localizedDescription();
    // The TCP connection did reach `stranger`, so the failure came from the handshake and not from
    // connecting.
    EXPECT_EQ(stranger.connections(), 1);

    // With `misnamed`'s authority trusted, the only fault left is the host name on its
    // certificate.
    zev::platform::Settings::setCaFile(misnamed.caFile());
    o = post(misnamed.origin() + "/x", {{"a", 1}});
    EXPECT_EQ(o.error.code, zev::net::kHttpServerCertificateUntrusted) << o.error.localizedDescription();
    // `localhost` is not the name on `misnamed`'s certificate either, so the other loopback
    // spelling fails too.
    o = post(misnamed.origin("localhost") + "/x", {{"a", 1}});
    EXPECT_EQ(o.error.code, zev::net::kHttpServerCertificateUntrusted) << o.error.localizedDescription();

    // Plain HTTP is never spoken, not even to the trusted server.
    zev::platform::Settings::setCaFile(server_.caFile());
    // The `http` scheme is refused as an unsupported URL before any connection is made.
    o = post("http://127.0.0.1:" + std::to_string(server_.port()) + "/x", {{"a", 1}});
    EXPECT_EQ(o.error.code, zev::net::kHttpUnsupportedUrl) << o.error.localizedDescription();
    // This shows that trusting `server_`'s CA again is enough for a request to succeed.
    EXPECT_TRUE(post(url(), {{"a", 1}}).success) << "the trusted server itself answers";
}

TEST_F(NetworkTool, TimeOutStaysSetForLaterRequests) {
    serve([](const HttpRequest& r) {
        // The 3 s sleep is ten times the 0.3 s time-out, so only the time-out can end the request
        // early.
        if (r.target == "/slow") std::this_thread::sleep_for(3000ms);
        return json_reply("{}");
    });
    const auto began = std::chrono::steady_clock::now();
    Outcome o = post(url("/slow"), {{"a", 1}}, 0.3);
    EXPECT_EQ(o.error.code, zev::net::kHttpTimedOut) << o.error.localizedDescription();
    // 2500 ms is still below the 3000 ms sleep, so the request cannot have waited for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms) << "ended by the time-out, well before the answer";
    // The time-out is stored on the shared tool, not just on the request.
    EXPECT_DOUBLE_EQ(ZEVNetworkTool::shareTool().requestTimeout(), 0.3);
    o = post(url("/slow"), {{"a", 1}}, 0.0);  // 0 keeps the last time-out
    // The second slow request fails only because the stored 0.3 s was kept.
    EXPECT_EQ(o.error.code, zev::net::kHttpTimedOut) << o.error.localizedDescription();
    // A later 5 s time-out replaces the stored one, and a prompt path succeeds.
    EXPECT_TRUE(post(url("/fast"), {{"a", 1}}, 5.0).success);
}

TEST_F(NetworkTool, CancelEndsTheLastRequestAndCancelAllEndsEveryOne) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    // Every request is held until `release` is set, so none can complete before it is cancelled.
    serve([&](const HttpRequest&) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, 20s, [&] { return release; });  // held until the test releases it
        return json_reply("{}");
    });
    // Starts `n` POSTs without waiting, appending each one's future to `futures`.
    auto started = [&](std::vector<std::future<Outcome>>& futures, int n) {
        for (int i = 0; i < n; ++i) {
            auto promise = std::make_shared<std::promise<Outcome>>();
            futures.push_back(promise->get_future());
            ZEVNetworkTool::postWithURL(
                url(), {{"i", i}}, 5.0, std::nullopt, [promise](const nlohmann::json&) {
                    Outcome o;
                    o.success = true;
                    promise->set_value(o);
                },
                [promise](const ZEVError& e) {
                    Outcome o;
                    o.error = e;
                    promise->set_value(o);
                });
        }
    };
    std::vector<std::future<Outcome>> futures;
    started(futures, 2);
    ZEVNetworkTool::cancel();  // the second one
    // Index 1 is the second request, the one `cancel()` ended.
    ASSERT_EQ(futures[1].wait_for(5s), std::future_status::ready);
    EXPECT_EQ(futures[1].get().error.code, zev::net::kHttpCancelled);
    EXPECT_EQ(futures[0].wait_for(100ms), std::future_status::timeout) << "the first one still runs";
    started(futures, 2);
    ZEVNetworkTool::cancelAll();
    // Request 1 has already been taken, so only 0, 2 and 3 are left to be ended by `cancelAll`.
    for (std::size_t i : {0u, 2u, 3u}) {
        ASSERT_EQ(futures[i].wait_for(5s), std::future_status::ready) << i;
        EXPECT_EQ(futures[i].get().error.code, zev::net::kHttpCancelled) << i;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Frees the handlers still blocked on the cancelled requests' connections, so the server
        // threads can finish.
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(post(url(), {{"a", 1}}).success) << "a request after cancel-all runs";
    // `TearDown` would also stop the server, but only after `mutex`, `cv` and `release` have been
    // destroyed.
    server_.stop();  // the handlers of the cancelled requests use this test's locals
}

TEST_F(NetworkTool, AtMostTwoConnectionsToOneHost) {
    std::mutex mutex;
    int inside = 0;
    int most = 0;
    serve([&](const HttpRequest&) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // `inside` counts the handlers running at once, and `most` keeps its peak.
            most = std::max(most, ++inside);
        }
        // The 250 ms stay makes requests overlap, so any third parallel connection would raise
        // `most` to 3.
        std::this_thread::sleep_for(250ms);
        std::lock_guard<std::mutex> lock(mutex);
        --inside;
        return json_reply("{}");
    });
    // The success callbacks run on the main queue, not on the test thread, so the counter is
    // atomic.
    std::atomic<int> answered{0};
    for (int i = 0; i < 5; ++i) {
        ZEVNetworkTool::postWithURL(url(), {{"i", i}}, 10.0, std::nullopt, [&](const nlohmann::json&) { ++answered; },
                                    [](const ZEVError& e) { ADD_FAILURE() << e.localizedDescription(); });
    }
    ZEVNetworkTool::shareTool().waitIdle();
    EXPECT_EQ(answered.load(), 5);
    std::lock_guard<std::mutex> lock(mutex);
    // Exactly 2: five overlapping requests must reach the limit, and must never go past it.
    EXPECT_EQ(most, 2);
}

TEST(NetworkContentTypes, TheAcceptedListWithParametersAndCase) {
    const std::pair<const char*, bool> cases[] = {
        {"application/json", true},  {"Application/JSON; charset=UTF-8", true}, {"text/json", true},
        {"text/plain", true},        {"text/html", true},  {"image/jpeg", true}, {"image/png", true},
        {"multipart/form-data", true}, {"application/octet-stream", true},
        {"application/xml", false},  {"", false},          {"application/jsonx", false}, {"text", false},
    };
    // Parameters after `;` and the letter case are ignored. `application/jsonx` and `text` fail,
    // so the whole type must match, not just a prefix. An empty type also fails.
    for (const auto& [type, accepted] : cases) EXPECT_EQ(ZEVNetworkTool::acceptableContentType(type), accepted) << type;
}

}  // namespace
}  // namespace zev::servertest
