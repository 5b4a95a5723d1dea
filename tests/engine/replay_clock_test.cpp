// The replay clock seam of the tools: the engine's timers follow the recording's time exactly while it
// is set, whatever the wall clock does, and the wall clock comes back when it is ended.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/engine_clock.h"
#include "core/replay_clock.h"
#include "frames.h"
#include "log_capture.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

double wall_ms() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

TEST(ReplayClock, EngineTimeIsTheRecordingsTimeOnAFixedOrigin) {
    zev::set_replay_time_ms(0);
    const double origin = now_ms();
    EXPECT_GT(origin, 1.0e12) << "far from 0 and -1, which the timers read as not started";
    zev::set_replay_time_ms(166.5);
    EXPECT_DOUBLE_EQ(now_ms() - origin, 166.5);
    EXPECT_DOUBLE_EQ(now_ms() - origin, 166.5) << "it stands still between frames";
    zev::set_replay_time_ms(60016.25);
    EXPECT_DOUBLE_EQ(now_ms() - origin, 60016.25);
    zev::end_replay_time();
    EXPECT_LT(std::fabs(now_ms() - wall_ms()), 5000.0);
    zev::end_replay_time();  // ending twice changes nothing
    EXPECT_LT(std::fabs(now_ms() - wall_ms()), 5000.0);
}

// The card road's 2.5-second hold measured in the recording's time: the same recording gives the
// same answer however many of its frames are looked at and however long each one takes.
TEST(ReplayClock, TheCardHoldFollowsTheRecording) {
    zev::LogCapture log;
    const cv::Mat picture = zev::read_bgr(zev::testdata::source_dir() + "/tests/data/idcard/back.jpg");
    ASSERT_FALSE(picture.empty());
    zev::OwnedFrame frame = zev::make_frame(picture);
    IDcard card{};
    for (const std::vector<double>& times : {std::vector<double>{0, 400, 800, 1200, 1600, 2000, 2400, 2600},
                                             std::vector<double>{0, 2400, 2600}}) {
        ZEVORAN_IDcard_ReleaseImage(nullptr);  // both holds start over
        for (double t : times) {
            zev::set_replay_time_ms(t);
            const int code = ZEVORAN_IDcard_Detect(frame.get(), 0, &card, 0);
            // A real wait between frames must change nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(t == 0 ? 30 : 0));
            EXPECT_EQ(code == IDCARD_BACK_SUCCESS, t >= 2500) << "at " << t << " ms of " << times.size() << " frames";
        }
    }
    ZEVORAN_IDcard_ReleaseImage(nullptr);
    zev::end_replay_time();
}

}  // namespace
