// The server road end to end: the kit's verification sender (the one installed by default) checks
// the credentials, encrypts the kept face and posts it over TLS to a loopback server, and the
// answer, or the transport's failure, becomes the attempt's last event. The live case runs the real
// verification service, which decrypts the request and looks for the face with the engine.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "Agora/host/AgoraExtensionEntry.h"
#include "Platform/console.h"
#include "Platform/dispatch.h"
#include "Platform/settings.h"
#include "SilentAuth/ZEVSilentAuthTool.h"
#include "SilentAuth/server_verification.h"
#include "Tools/Log/ZEVLogger.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "Tools/Network/http_client.h"
#include "ZEVManager.h"
#include "loopback.h"
#include "test_data.h"
#include "verification_service.h"

namespace {

// Defaults of -1 and an empty message stand for a member the fired JSON did not contain.
struct Event {
    int64_t code = -1;
    std::string message;
};

// The host's extension control as far as the kit's events need it.
class RecordingControl : public agora::rtc::IExtensionControl {
public:
    int registerProvider(const char*, agora::agora_refptr<agora::rtc::IExtensionProvider>) override { return 0; }
    // The `false` argument makes the parse return a discarded value instead of throwing. Each
    // event is appended under the lock, and any waiter is woken.
    int fireEvent(const char*, const char*, const char*, const char* value) override {
        const nlohmann::json json = nlohmann::json::parse(value, nullptr, false);
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(Event{json.value("errorCode", int64_t{-1}), json.value("message", std::string())});
        changed_.notify_all();
        return 0;
    }
    // Returns a copy under the lock, so callers can read it while kit threads keep firing.
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    // Uses the predicate form, so spurious wake-ups are handled. It returns false if `n` events
    // have not arrived within `wait`.
    bool waitForEvents(std::size_t n, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, wait, [&] { return events_.size() >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// The control is never deleted, so it stays valid for a kit thread that fires an event while the
// program shuts down.
RecordingControl& control() {
    static RecordingControl* c = new RecordingControl;
    return *c;
}

}  // namespace

// This program is the host: the kit's weak reference finds the control here.
extern "C" agora::rtc::IExtensionControl* getAgoraExtensionControl() { return &control(); }

namespace zev::servertest {
namespace {

using namespace std::chrono_literals;
using zev::verify::HttpReply;
using zev::verify::HttpRequest;

constexpr const char* kAppKey = "demo-app";
// `service_config` registers this secret for `kAppKey`, so requests built from the pair decrypt on
// the real service.
constexpr const char* kSecret = "MDVmZuK3Noo0RZXiP4UpThcv";  // "0123456789abcdefgh": 18 bytes

// The kept face as the engine hands it over: the mirrored frame, 400 pixels wide, as JPEG.
std::vector<unsigned char> kept_face_jpeg() {
    const cv::Mat photo = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    // An empty result makes the live test skip.
    if (photo.empty()) return {};
    cv::Mat frame, mirrored;
    // The 150×200 crop is 3:4, like the 400×533 frame, so the face is not distorted.
    cv::resize(photo(cv::Rect(152, 18, 150, 200)), frame, cv::Size(400, 533), 0, 0, cv::INTER_CUBIC);
    // Flip code 1 mirrors left to right, matching the mirrored frame the engine keeps.
    cv::flip(frame, mirrored, 1);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", mirrored, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    return jpeg;
}

// A uniform gray 400×533 picture has no face, so the real service examines it and reports "no
// face" with 3002.
std::vector<unsigned char> gray_jpeg() {
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", cv::Mat(533, 400, CV_8UC3, cv::Scalar(128, 128, 128)), jpeg);
    return jpeg;
}

// One app and the single-image check switched off: the service only decrypts the request and looks
// for a face.
zev::verify::ServiceConfig service_config() {
    zev::verify::ServiceConfig config;
    std::string error;
    const std::string text = std::string("{\"apps\":[{\"app_key\":\"") + kAppKey + "\",\"app_secret\":\"" + kSecret +
                             "\"}],\"single_image_check\":\"off\"}";
    // `EXPECT` rather than `ASSERT`, because gtest's fatal assertions need a void function and
    // this one returns the config.
    EXPECT_TRUE(zev::verify::parse_config(text, config, error)) << error;
    return config;
}

// Points the SDK at `server` and makes it trust that server's authority only.
void trust(const Loopback& server) {
    zev::platform::Settings::setCaFile(server.caFile());
    ASSERT_TRUE(zev::platform::Settings::setServerBaseAddress(server.origin()));
}

class ServerRoad : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef __SANITIZE_THREAD__
        // OpenCV's worker pool is not instrumented: ThreadSanitizer cannot see its hand-overs. Set
        // before any picture is made, so that no pool is started at all.
        cv::setNumThreads(1);
#endif
        // The manager is a shared singleton, so its credentials are reset before every test.
        ZEVManager::manager().resetForTesting();
        zev::platform::Settings::reset();
        // A 3 s time-out keeps tests whose attempts end in a time-out short; `serveRealService`
        // raises it.
        zev::sdk::ServerVerificationSender::setTimeoutForTesting(3.0);
        control().clear();
    }
    void TearDown() override {
        ZEVNetworkTool::cancelAll();
        ZEVNetworkTool::shareTool().waitIdle();
        ZEVManager::manager().resetForTesting();
        zev::sdk::ServerVerificationSender::setTimeoutForTesting(0.0);
        server_.stop();
        zev::platform::Settings::reset();
        // Undoes the debug level set by the logging test.
        ZEVLogger::setLogLevel(0);
    }

    // `nullopt` passes an unset `ZEVTextArg`, which differs from an empty string: an unset secret
    // gives 1006, while `""` gives 1008.
    static void credentials(const std::optional<std::string>& key, const std::optional<std::string>& secret,
                            const std::optional<std::string>& request) {
        ZEVManager::manager().setAppKey(key ? ZEVTextArg(*key) : ZEVTextArg());
        ZEVManager::manager().setAppSecret(secret ? ZEVTextArg(*secret) : ZEVTextArg());
        ZEVManager::manager().setRequestId(request ? ZEVTextArg(*request) : ZEVTextArg());
    }
    static void goodCredentials(const std::string& request = "req-1") { credentials(kAppKey, kSecret, request); }

    // Hands `jpeg` to the installed sender, as the worker does at the end of a loop, and waits for
    // the one event that ends the attempt.
    static Event verify(const std::vector<unsigned char>& jpeg) {
        // The attempt's event is the first one recorded after `before`.
        const std::size_t before = control().events().size();
        std::shared_ptr<ZEVVerificationSender> sender = ZEVSilentAuthTool::verificationSender();
        EXPECT_NE(sender, nullptr);
        if (sender == nullptr) return {};
        // The sender is called on the high-priority queue, as the worker calls it, with its own
        // copy of the bytes.
        zev::platform::Dispatch::highPriority().async([sender, jpeg] { sender->send(ZEVData(jpeg.begin(), jpeg.end())); });
        // Both queues are drained first, so the request has finished before the wait for its event
        // begins.
        zev::platform::Dispatch::highPriority().waitIdle();
        ZEVNetworkTool::shareTool().waitIdle();
        EXPECT_TRUE(control().waitForEvents(before + 1, 10s));
        const std::vector<Event> events = control().events();
        // A second event for the same attempt would show up here.
        EXPECT_EQ(events.size(), before + 1) << "one event per attempt";
        return events.size() > before ? events[before] : Event{};
    }

    // The real verification service behind the loopback server; what it saw is kept.
    void serveRealService() {
        // The service runs the engine on every photo: under the sanitizers on a busy machine one
        // request can take several seconds, and these cases are not about the time-out.
        zev::sdk::ServerVerificationSender::setTimeoutForTesting(30.0);
        // The service exists before the server starts, so the handler never sees a null
        // `service_`.
        service_ = std::make_unique<zev::verify::VerificationService>(service_config());
        // The observer runs on a server thread, so `seen_` and `photos_` are filled under
        // `seen_mutex_`.
        service_->setObserver([this](const zev::verify::Observation& seen, const std::vector<unsigned char>& photo) {
            std::lock_guard<std::mutex> lock(seen_mutex_);
            seen_.push_back(seen);
            photos_.push_back(photo);
        });
        ASSERT_TRUE(server_.start([this](const HttpRequest& r) { return service_->handle(r); }));
        trust(server_);
    }
    void serveScripted(std::function<HttpReply(const HttpRequest&)> handler) {
        ASSERT_TRUE(server_.start(std::move(handler)));
        trust(server_);
    }

    Loopback server_;
    // Members are destroyed in reverse order, so `service_` goes before `server_`. `TearDown` has
    // already stopped the server by then.
    std::unique_ptr<zev::verify::VerificationService> service_;
    std::mutex seen_mutex_;
    std::vector<zev::verify::Observation> seen_;
    std::vector<std::vector<unsigned char>> photos_;
};

TEST_F(ServerRoad, ALiveFaceGivesEventZeroAndTheServerSeesThePhotoAndTransId) {
    const std::vector<unsigned char> jpeg = kept_face_jpeg();
    if (jpeg.empty()) GTEST_SKIP() << "astronaut.png not installed (python3-skimage)";
    serveRealService();
    goodCredentials("req-0001");
    const Event e = verify(jpeg);
    EXPECT_EQ(e.code, 0) << e.message;
    EXPECT_EQ(e.message, "成功");

    std::lock_guard<std::mutex> lock(seen_mutex_);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(seen_[0].success) << seen_[0].refusal;
    // The service reports the transaction id as the app key, an underscore and the request id.
    EXPECT_EQ(seen_[0].transId, std::string(kAppKey) + "_req-0001");
    EXPECT_EQ(seen_[0].photoWidth, 400);
    // The service decrypts the photo back to exactly the bytes that were sent.
    EXPECT_EQ(photos_[0], jpeg) << "the photo arrives byte for byte";
    const cv::Mat decoded = cv::imdecode(photos_[0], cv::IMREAD_COLOR);
    EXPECT_EQ(decoded.cols, 400);
    EXPECT_EQ(decoded.rows, 533);
}

TEST_F(ServerRoad, TheRealServiceRefusesAFacelessPhotoAndAnUnknownAppKey) {
    serveRealService();
    goodCredentials();
    Event e = verify(gray_jpeg());
    EXPECT_EQ(e.code, 3002);
    EXPECT_EQ(e.message, "未检测到人脸");

    // A key the service does not know: the event's message is the service's `errorMsg`.
    credentials("someone-else", kSecret, "req-1");
    e = verify(gray_jpeg());
    EXPECT_EQ(e.code, 3002);
    EXPECT_EQ(e.message, "unknown app_key") << "the server's errorMsg";

    credentials(kAppKey, "AAECAwQFBgcICQoLDA0ODw==", "req-1");  // another 16-byte key
    e = verify(gray_jpeg());
    EXPECT_EQ(e.code, 3002);
    // With the wrong key, the service cannot decrypt the payload.
    EXPECT_EQ(e.message, "data_content could not be decrypted");
}

// The kit tries again with the same request id (the app's "retry") at once: the server takes it as
// a new request, while the first request's bytes sent again are refused as a replay.
TEST_F(ServerRoad, ARetryWithTheSameRequestIdIsNoReplayButTheSameBytesAre) {
    serveRealService();
    std::mutex mutex;
    std::vector<HttpRequest> received;
    // `serveRealService` has already started the server, so it is stopped and started again with a
    // handler that keeps each raw request.
    server_.stop();
    ASSERT_TRUE(server_.start([&](const HttpRequest& r) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(r);
        }
        return service_->handle(r);
    }));
    trust(server_);
    goodCredentials("req-again");
    // Each of the three attempts with the same request id is examined and answered "no face", not
    // refused as a replay.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Event e = verify(gray_jpeg());
        EXPECT_EQ(e.code, 3002) << attempt;
        EXPECT_EQ(e.message, "未检测到人脸") << attempt << ": examined, not refused";
    }
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 3u);
    // Handing the first request's exact bytes to the service again triggers the replay refusal.
    const nlohmann::json answer = nlohmann::json::parse(service_->handle(received[0]).body);
    EXPECT_EQ(answer, nlohmann::json({{"success", false}, {"errorMsg", "this trans_id and trade_date were already received"}}));
}

// What each answer of the server becomes; answers not in the server's form are transport failures.
TEST_F(ServerRoad, AnswersBecomeTheirEvents) {
    struct Case {
        const char* body;
        int64_t code;
        const char* message;  // nullptr: a 3001 text
        bool unreadable = false;  // 3001 from the network tool: not JSON it can read
    };
    // `success` must be a boolean and `data.code` an integer within range; 4294967296 is 2^32. A
    // missing `success` with an `errorMsg` counts as a refusal. Any other shape gives 3001 with
    // the client's code -1011.
    const Case cases[] = {
        {"{\"success\":true,\"data\":{\"code\":0}}", 0, "成功"},
        {"{\"success\":true,\"data\":{\"code\":500212}}", 3002, "图像过暗"},
        {"{\"success\":true,\"data\":{\"code\":2}}", 3002, "检测到多张人脸"},
        {"{\"success\":true,\"data\":{\"code\":7}}", 3002, "疑似非活体"},
        {"{\"success\":false,\"errorMsg\":\"x\"}", 3002, "x"},
        {"{\"success\":false}", 3002, ""},
        {"{\"errorMsg\":\"no success member\"}", 3002, "no success member"},
        {"{\"success\":true}", 3001, nullptr},
        {"{\"success\":true,\"data\":{}}", 3001, nullptr},
        {"{\"success\":true,\"data\":[0]}", 3001, nullptr},
        {"{\"success\":true,\"data\":{\"code\":\"0\"}}", 3001, nullptr},
        {"{\"success\":true,\"data\":{\"code\":0.5}}", 3001, nullptr},
        {"{\"success\":true,\"data\":{\"code\":4294967296}}", 3001, nullptr},
        {"{\"success\":\"true\",\"data\":{\"code\":0}}", 3001, nullptr},
        {"{\"success\":false,\"errorMsg\":5}", 3001, nullptr},
        {"[{\"success\":true,\"data\":{\"code\":0}}]", 3001, nullptr},
        // A member named twice: which value counts is anyone's guess, so the answer proves nothing.
        {"{\"success\":false,\"success\":true,\"data\":{\"code\":0}}", 3001, nullptr, true},
        {"{\"success\":true,\"data\":{\"code\":7,\"code\":0}}", 3001, nullptr, true},
        {"{\"success\":true,\"data\":{\"code\":0},\"data\":{\"code\":0}}", 3001, nullptr, true},
    };
    std::mutex mutex;
    std::string body;
    serveScripted([&](const HttpRequest&) {
        std::lock_guard<std::mutex> lock(mutex);
        return json_reply(body);
    });
    goodCredentials();
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the lock, because the handler reads `body` on a server thread.
            body = c.body;
        }
        const Event e = verify(gray_jpeg());
        EXPECT_EQ(e.code, c.code) << c.body;
        if (c.message != nullptr) {
            EXPECT_EQ(e.message, c.message) << c.body;
        } else if (c.unreadable) {
            EXPECT_EQ(e.message, "Network ErrorCode:3840, Message:The data couldn't be read because it isn't in the "
                                 "correct format. (an object names a member twice)")
                << c.body;
        } else {
            EXPECT_EQ(e.message.rfind("Network ErrorCode:-1011, Message:", 0), 0u) << c.body << " -> " << e.message;
        }
    }
}

// A loopback server that gives whatever reply the test last set, slowly when asked.
class SetReplyServer {
public:
    bool start() {
        return server_.start([this](const HttpRequest&) {
            std::unique_lock<std::mutex> lock(mutex_);
            // The lock is released for the 1.5 s sleep, so `answer()` is not blocked in the
            // meantime.
            if (slow_) {
                lock.unlock();
                std::this_thread::sleep_for(1500ms);
                lock.lock();
            }
            return reply_;
        });
    }
    void answer(HttpReply reply, bool slow = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
        slow_ = slow;
    }
    const Loopback& server() const { return server_; }

private:
    // Declared before the server whose handler reads them, so they outlive its last connection.
    std::mutex mutex_;
    HttpReply reply_;
    bool slow_ = false;
    Loopback server_;
};

TEST_F(ServerRoad, TransportFailuresGiveTheClientsCodeAndDescription) {
    serveScripted([](const HttpRequest& r) {
        // Only the service's own path gets an accepted answer. A request sent elsewhere would fail
        // as a bad server response.
        if (r.target != zev::verify::VerificationService::kPath) return json_reply("{}", 404);
        return json_reply("{\"success\":true,\"data\":{\"code\":0}}");
    });
    goodCredentials();
    Loopback stranger;
    Loopback misnamed({"verify.invalid"});
    ASSERT_TRUE(stranger.start([](const HttpRequest&) { return json_reply("{}"); }));
    ASSERT_TRUE(misnamed.start([](const HttpRequest&) { return json_reply("{}"); }));
    SetReplyServer scripted;
    ASSERT_TRUE(scripted.start());

    struct Case {
        const char* what;
        std::function<void()> arrange;
        int64_t code;
    };
    const std::string accepted = "{\"success\":true,\"data\":{\"code\":0}}";
    // The cases run in order, and each builds on the previous settings: the cases after "HTTP 500"
    // rely on its `trust(scripted.server())`.
    const Case cases[] = {
        {"refused port",
         [&] {
             // The origin is read before stopping, so the address points at a port on which
             // nothing listens any more.
             const std::string origin = misnamed.origin();
             misnamed.stop();
             ASSERT_TRUE(zev::platform::Settings::setServerBaseAddress(origin));
         },
         zev::net::kHttpCannotConnect},
        {"unknown authority",
         [&] {
             // `server_`'s authority is trusted while the address points at `stranger`, so
             // `stranger`'s certificate is untrusted.
             zev::platform::Settings::setCaFile(server_.caFile());
             ASSERT_TRUE(zev::platform::Settings::setServerBaseAddress(stranger.origin()));
         },
         zev::net::kHttpServerCertificateUntrusted},
        {"HTTP 500",
         [&] {
             trust(scripted.server());
             scripted.answer(json_reply(accepted, 500));
         },
         zev::net::kHttpBadServerResponse},
        {"wrong content type", [&] { scripted.answer(json_reply(accepted, 200, "application/xml")); },
         zev::net::kHttpCannotDecodeContent},
        {"not JSON", [&] { scripted.answer(json_reply("<html>live</html>", 200, "text/html")); },
         zev::net::kHttpNotJson},
        {"over 1 MiB",
         [&] {
             scripted.answer(json_reply(
                 "{\"success\":true,\"data\":{\"code\":0},\"pad\":\"" + std::string(1100000, 'x') + "\"}"));
         },
         zev::net::kHttpTooLarge},
        {"time-out",
         [&] {
             // The 0.3 s time-out is far shorter than the server's 1.5 s slow reply.
             zev::sdk::ServerVerificationSender::setTimeoutForTesting(0.3);
             scripted.answer(json_reply(accepted), true);
         },
         zev::net::kHttpTimedOut},
    };
    // The wrong host name first: the certificate is for another name than the address's.
    zev::platform::Settings::setCaFile(misnamed.caFile());
    ASSERT_TRUE(zev::platform::Settings::setServerBaseAddress(misnamed.origin()));
    Event e = verify(gray_jpeg());
    EXPECT_EQ(e.code, 3001);
    EXPECT_EQ(e.message.rfind("Network ErrorCode:" + std::to_string(zev::net::kHttpServerCertificateUntrusted) +
                                  ", Message:The certificate for this server is invalid or not trusted.",
                              0),
              0u)
        << e.message;
    for (const Case& c : cases) {
        c.arrange();
        e = verify(gray_jpeg());
        EXPECT_EQ(e.code, 3001) << c.what;
        EXPECT_EQ(e.message.rfind("Network ErrorCode:" + std::to_string(c.code) + ", Message:", 0), 0u)
            << c.what << ": " << e.message;
        // Longer than a prefix with a five-character code, so the description after `Message:` is
        // not empty.
        EXPECT_GT(e.message.size(), std::string("Network ErrorCode:-1000, Message:").size()) << c.what;
    }
}

// The checks run in order; the first failed one is the only event and nothing is sent.
TEST_F(ServerRoad, CredentialChecksEndTheAttemptBeforeAnythingIsSent) {
    struct Case {
        std::optional<std::string> key, secret, request;
        int64_t code;
        const char* message;
    };
    const std::string fifty(50, 'r');
    const std::string wide = std::string(48, 'r') + "\xF0\x9F\x98\x80";  // 48 + a surrogate pair: 50 units
    // 49 plus a surrogate pair makes 51 UTF-16 units. The limit counts units, not UTF-8 bytes:
    // `wide` is 52 bytes but only 50 units, and it passes.
    const std::string wide51 = std::string(49, 'r') + "\xF0\x9F\x98\x80";
    // The key, the secret and the request id are checked in that order. `""` passes the emptiness
    // checks for the key and the secret, but not the format check (1008). For the request id, `""`
    // is refused like an unset value.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1005, "appKey不能为空"},
        {kAppKey, std::nullopt, std::nullopt, 1006, "appSecret不能为空"},
        {kAppKey, kSecret, std::nullopt, 1007, "requestId不能为空"},
        {kAppKey, kSecret, "", 1007, "requestId不能为空"},
        {kAppKey, kSecret, fifty + "r", 1007, "requestId长度不能超50"},
        {kAppKey, kSecret, wide51, 1007, "requestId长度不能超50"},
        {kAppKey, "not base64!", "r", 1008, "请查看appSecret是否正确"},
        {kAppKey, "", "r", 1008, "请查看appSecret是否正确"},
        {kAppKey, "MDRtNpL8Amp8MAKrU0Ti", "r", 1008, "请查看appSecret是否正确"},  // 15 bytes
        {"", "", "r", 1008, "请查看appSecret是否正确"},
    };
    serveRealService();
    for (const Case& c : cases) {
        credentials(c.key, c.secret, c.request);
        const Event e = verify(gray_jpeg());
        EXPECT_EQ(e.code, c.code) << c.message;
        EXPECT_EQ(e.message, c.message);
    }
    // Because the real service is running, a zero connection count proves that no failed check
    // sent anything.
    EXPECT_EQ(server_.connections(), 0) << "no request was sent";

    // The limits themselves pass: 50 code units, and a secret of exactly 16 bytes.
    for (const std::string& request : {fifty, wide}) {
        credentials(kAppKey, "MDLvPcS7Lhv6ZTFgE7GzHw==", request);
        const Event e = verify(gray_jpeg());
        EXPECT_EQ(e.code, 3002) << "sent and examined";
    }
    std::lock_guard<std::mutex> lock(seen_mutex_);
    // Only the two attempts within the limits reached the service.
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].transId, std::string(kAppKey) + "_" + fifty);
    EXPECT_EQ(seen_[1].transId, std::string(kAppKey) + "_" + wide);
}

TEST_F(ServerRoad, WithoutAServerAddressNothingIsSent) {
    goodCredentials();
    // No server address is set after the settings reset, so the network tool refuses the URL
    // without connecting.
    const Event e = verify(gray_jpeg());
    EXPECT_EQ(e.code, 3001);
    EXPECT_EQ(e.message.rfind("Network ErrorCode:-1002, Message:", 0), 0u) << e.message;
}

TEST_F(ServerRoad, NoLogLineCarriesTheCredentialsThePhotoOrTheBody) {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::string body;
    serveScripted([&](const HttpRequest& r) {
        std::lock_guard<std::mutex> lock(mutex);
        body = r.body;
        return json_reply("{\"success\":true,\"data\":{\"code\":0}}");
    });
    // The sink captures every console line during both attempts.
    zev::platform::set_console_sink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    // The debug level makes the most output, so the most lines are checked.
    ZEVLogger::setLogLevel(ZEVLogger::kDebugLevel);
    goodCredentials("req-secret-id");
    EXPECT_EQ(verify(gray_jpeg()).code, 0);
    // A 60-character request id fails with 1007 before anything is sent, so `body` still holds the
    // first attempt's request. Its rejected value must not be logged either.
    credentials(kAppKey, kSecret, std::string(60, 'q'));
    EXPECT_EQ(verify(gray_jpeg()).code, 1007);
    // The sink is removed before `lines` and `mutex` go out of scope.
    zev::platform::set_console_sink(nullptr);

    std::lock_guard<std::mutex> lock(mutex);
    const nlohmann::json sent = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(sent.is_object()) << body;
    const std::string cipher = sent.value("data_content", std::string());
    // At least 100 characters, so a 24-character prefix of the cipher text is specific to this
    // request.
    ASSERT_GT(cipher.size(), 100u);
    for (const std::string& line : lines) {
        // The list includes the first 16 characters of the secret's decoded text, the `trade_date`
        // field name, and fragments of the photo and the cipher text.
        for (const std::string& secret : {std::string(kSecret), std::string(kAppKey), std::string("req-secret-id"),
                                           std::string(60, 'q'), cipher.substr(0, 24), std::string("0123456789abcdef"),
                                           std::string("trade_date"), std::string("/9j/")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace zev::servertest
