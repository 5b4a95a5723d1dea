// The attempt's verdict with the kit's own server road: the test host keeps sending frames while a
// loopback verification server stands ready to answer "live" to every request it gets. Only a face
// that passed the SDK's checks may reach it.
#include <dlfcn.h>

#include <atomic>
#include <thread>

#include "host_fixture.h"
#include "loopback.h"

namespace zev::hosttest {
namespace {

using namespace std::chrono_literals;
using zev::servertest::Loopback;

constexpr const char* kCredentials =
    "{\"appKey\":\"demo-app\",\"appSecret\":\"MDEyMzQ1Njc4OWFiY2RlZmdo\",\"requestId\":\"req-1\"}";

// A face that passes every rule in a 480 x 640 frame, and one the engine keeps that is too near the
// top edge for the SDK (2002).
const Quality kGoodFace = quality_of(90, 150, 300, 320);
const Quality kFaceAtTheEdge = quality_of(90, 10, 300, 320);

class ServerVerdict : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        using Setter = int (*)(const char*);
        set_address_ = reinterpret_cast<Setter>(dlsym(TestHost::library(), "ZEVORAN_SDK_SetServerAddress"));
        set_ca_file_ = reinterpret_cast<Setter>(dlsym(TestHost::library(), "ZEVORAN_SDK_SetCAFile"));
        ASSERT_TRUE(set_address_ && set_ca_file_);
        ASSERT_TRUE(server_.start([this](const zev::verify::HttpRequest&) {
            requests_.fetch_add(1);
            return zev::verify::HttpReply{200, "application/json", "{\"success\":true,\"data\":{\"code\":0}}"};
        }));
        ASSERT_EQ(set_ca_file_(server_.caFile().c_str()), 0);
        ASSERT_EQ(set_address_(server_.origin().c_str()), 0);
        hooks().set_verification_sink(nullptr, nullptr);  // the kit's own server road
        engine().setKeptJpeg({0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9});
    }
    void TearDown() override {
        hooks().reset();
        if (set_address_ != nullptr) set_address_(nullptr);
        if (set_ca_file_ != nullptr) set_ca_file_(nullptr);
        server_.stop();
        HostTest::TearDown();
    }

    // Starts an attempt with credentials; the next frame is judged.
    void startWithCredentials() {
        startReady();
        ASSERT_EQ(host_.setProperty("set_property", kCredentials), 0);
    }

    int (*set_address_)(const char*) = nullptr;
    int (*set_ca_file_)(const char*) = nullptr;
    Loopback server_;
    std::atomic<int> requests_{0};
};

TEST_F(ServerVerdict, ATimeOutWithoutAnAcceptedFacePostsNothingAndEndsWith1001) {
    engine().setAnswer({0, kFaceAtTheEdge});  // the engine accepts and keeps it; the SDK says 2002
    startWithCredentials();
    host_.sendFrames(frame(), 3);
    ASSERT_TRUE(events().waitForCode(2002));
    advanceClock(20.5);
    host_.sendFrame(frame());
    // The loop's end step has taken the engine's kept frame: whatever it does with it happens now.
    ASSERT_TRUE(waitUntil([] { return engine().keptFetches() == 1; }));
    // The host keeps its camera running well past the time-out, as an app that keeps listening.
    for (int i = 0; i < 20; ++i) {
        host_.sendFrame(frame());
        std::this_thread::sleep_for(10ms);
    }
    hooks().wait_network_idle();
    hooks().wait_main_queue();
    host_.sendFrame(frame());
    EXPECT_EQ(requests_.load(), 0) << "no request reached the server";
    EXPECT_EQ(server_.connections(), 0);
    EXPECT_EQ(events().count(0), 0u) << "never live";
    EXPECT_EQ(events().count(3001), 0u) << "no request was cancelled either";
    ASSERT_GT(events().size(), 0u);
    EXPECT_EQ(events().all().back().code, 1001);
    EXPECT_EQ(events().all().back().value, "{\"errorCode\":1001,\"message\":\"检测超时\"}");
}

TEST_F(ServerVerdict, AnAcceptedFaceIsPostedAndTheServersAnswerIsTheLastEvent) {
    engine().setAnswer({0, kGoodFace});
    startWithCredentials();
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(0, 15000ms));
    hooks().wait_network_idle();
    hooks().wait_main_queue();
    EXPECT_EQ(requests_.load(), 1);
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2000, 0}));
}

}  // namespace
}  // namespace zev::hosttest
