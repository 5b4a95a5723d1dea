// The host-extension adapter as the host sees it: registration at load time, the provider's
// enumeration and filters, the filter's fixed answers and trace texts, and the frame road.
#include <dlfcn.h>

#include <string>

#include "host_fixture.h"
#include "stdout_capture.h"

namespace zev::hosttest {
namespace {

using agora::rtc::IExtensionProvider;
using agora::rtc::IExtensionVideoFilter;
using agora::rtc::RawPixelBuffer;
using agora::rtc::VideoFrameData;
using zev::testhost::StdoutCapture;

// Counts the host's registered entries for vendor "zevoran". Exactly one, with a non-null entry,
// means the library's load-time initialiser ran once.
TEST(Registration, LoadingTheLibraryRecordsOneEntryForZevoran) {
    int zevoran = 0;
    for (const auto& entry : TestHost::control().entries()) {
        if (entry.vendor == "zevoran") {
            ++zevoran;
            EXPECT_NE(entry.entry, nullptr);
        }
    }
    EXPECT_EQ(zevoran, 1) << "the library's initialiser registers its entry once";
}

// With the control unavailable, runRegistrations adds a version record but no provider.
// Availability is restored before the ASSERT below, so a failing assertion cannot leave later
// tests without a control.
TEST(Registration, WithoutAControlOnlyTheVersionIsDeclared) {
    TestHost::control().setAvailable(false);
    const auto versions_before = TestHost::control().versions().size();
    const auto providers_before = TestHost::control().providers("zevoran").size();
    EXPECT_EQ(TestHost::runRegistrations(), 1);
    TestHost::control().setAvailable(true);

    const auto versions = TestHost::control().versions();
    ASSERT_EQ(versions.size(), versions_before + 1);
    EXPECT_EQ(versions.back().vendor, "zevoran");
    EXPECT_EQ(versions.back().version.major_v, 1);
    EXPECT_EQ(versions.back().version.minor_v, 0);
    EXPECT_EQ(versions.back().version.micro_v, 0);
    EXPECT_EQ(TestHost::control().providers("zevoran").size(), providers_before) << "no provider without a control";
}

// Looks up both exported symbols in the loaded library. The text must read major.minor.micro and
// the number must be major + minor / 10, so version 1.0.0 gives "1.0.0" and 1.0.
TEST(Registration, TheFrameworkVersionExportsMatchTheDeclaredVersion) {
    const auto* number = static_cast<const double*>(dlsym(TestHost::library(), "ZevoranVersionNumber"));
    const auto* text = static_cast<const unsigned char*>(dlsym(TestHost::library(), "ZevoranVersionString"));
    ASSERT_NE(number, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TestHost::runRegistrations(), 1);
    const auto declared = TestHost::control().versions().back().version;
    const std::string expected = std::to_string(declared.major_v) + "." + std::to_string(declared.minor_v) + "." +
                                 std::to_string(declared.micro_v);
    EXPECT_EQ(reinterpret_cast<const char*>(text), expected);
    EXPECT_DOUBLE_EQ(*number, declared.major_v + declared.minor_v / 10.0);
}

// The vector returned by providers() holds references too. Clearing it before HasOneRef leaves
// only the host's reference, which also keeps newest alive.
TEST(Registration, WithAControlOneProviderIsRegisteredAndOnlyTheHostHoldsIt) {
    const auto versions_before = TestHost::control().versions().size();
    const auto providers_before = TestHost::control().providers("zevoran").size();
    EXPECT_EQ(TestHost::runRegistrations(), 1);
    EXPECT_EQ(TestHost::control().versions().size(), versions_before + 1);
    auto providers = TestHost::control().providers("zevoran");
    ASSERT_EQ(providers.size(), providers_before + 1);
    IExtensionProvider* newest = providers.back().get();
    providers.clear();
    EXPECT_TRUE(newest->HasOneRef()) << "the registration function let its own reference go";
}

// Registers first if no provider exists yet. list[1] is preset and count starts at -1, so the test
// can tell that enumeration writes count and only the first entry.
TEST(Registration, EnumerationReportsOneVideoFilterNamedAlive) {
    if (!TestHost::provider()) TestHost::runRegistrations();
    auto provider = TestHost::provider();
    ASSERT_TRUE(provider);
    IExtensionProvider::ExtensionMetaInfo list[3];
    list[1].extension_name = "untouched";
    int count = -1;
    provider->setExtensionControl(&TestHost::control());
    provider->enumerateExtensions(list, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0].type, IExtensionProvider::VIDEO_PRE_PROCESSING_FILTER);
    EXPECT_STREQ(list[0].extension_name, "alive");
    EXPECT_STREQ(list[1].extension_name, "untouched") << "only the first position is filled";
    EXPECT_FALSE(provider->createAudioFilter("alive"));
    EXPECT_FALSE(provider->createVideoSink("alive"));
    provider->setProperty("key", "value");  // ignored
    EXPECT_TRUE(provider->createVideoFilter("alive"));
}

class Adapter : public HostTest {};

// getProcessMode writes exactly one trace and getVideoFormatWanted writes none. The wanted type
// and format are compared as raw enum values.
TEST_F(Adapter, ProcessModeAndFormatAreTheDelegatesWithOneTrace) {
    auto filter = host_.filter();
    IExtensionVideoFilter::ProcessMode mode = IExtensionVideoFilter::kAsync;
    bool independent = false;
    StdoutCapture capture;
    filter->getProcessMode(mode, independent);
    EXPECT_EQ(capture.finish(), "ExtensionVideoFilter::getProcessMode");
    EXPECT_EQ(mode, IExtensionVideoFilter::kSync);
    EXPECT_TRUE(independent);

    VideoFrameData::Type type = VideoFrameData::kTexture;
    RawPixelBuffer::Format format = RawPixelBuffer::kUnknown;
    StdoutCapture quiet;
    filter->getVideoFormatWanted(type, format);
    EXPECT_EQ(quiet.finish(), "");
    EXPECT_EQ(type, 0);
    EXPECT_EQ(format, 6);
}

// Each call gets its own StdoutCapture, so a trace ending in a line feed or an extra write fails
// only that case. An empty expected trace means the call writes nothing. isEnabled is expected
// true even right after setEnabled(false).
TEST_F(Adapter, EachHostCallWritesItsTraceWithoutALineFeed) {
    auto filter = host_.filter();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* trace;
    };
    const Case cases[] = {
        {"start", [&] { host_.start(); }, "ExtensionVideoFilter::startOnStart"},
        {"stop", [&] { host_.stop(); }, "ExtensionVideoFilter::stopOnStop"},
        {"onDataStreamWillStart", [&] { EXPECT_TRUE(filter->onDataStreamWillStart()); },
         "ExtensionVideoFilter::onDataStreamWillStart"},
        {"onDataStreamWillStop", [&] { filter->onDataStreamWillStop(); }, "ExtensionVideoFilter::onDataStreamWillStop"},
        {"setEnabled", [&] { filter->setEnabled(false); }, "SetEnabled"},
        {"isEnabled", [&] { EXPECT_TRUE(filter->isEnabled()) << "whatever setEnabled was given"; }, ""},
        {"setProperty", [&] { EXPECT_EQ(host_.setProperty("other", "{}"), 0); }, ""},
    };
    for (const Case& c : cases) {
        StdoutCapture capture;
        c.call();
        EXPECT_EQ(capture.finish(), c.trace) << c.what;
    }
}

TEST_F(Adapter, FixedAnswers) {
    auto filter = host_.filter();
    // "keep" shows that getProperty leaves the buffer untouched when it answers -1.
    char buffer[8] = "keep";
    EXPECT_EQ(filter->getProperty("set_property", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_TRUE(filter->isExternal());
    EXPECT_TRUE(filter->isExtensionFilter());
    EXPECT_FALSE(filter->getRotationApplied());
    agora::media::base::VideoFrame legacy_in, legacy_out;
    // A width of 77 shows that the legacy adaptVideoFrame does not write its output frame.
    legacy_out.width = 77;
    EXPECT_EQ(filter->adaptVideoFrame(legacy_in, legacy_out), IExtensionVideoFilter::kBypass);
    EXPECT_EQ(legacy_out.width, 77);
    // Started so the filter has a control; pendVideoFrame still bypasses, and nothing is
    // delivered.
    host_.start();
    agora::agora_refptr<agora::rtc::IVideoFrame> pended(
        new agora::RefCountedObject<zev::testhost::HostVideoFrame>(frame()));
    EXPECT_EQ(filter->pendVideoFrame(pended), IExtensionVideoFilter::kBypass) << "this filter works in adapt mode";
    EXPECT_EQ(host_.filterControl()->delivered(), 0);
}

// Before start there is no filter control, so the frame bypasses with no output. The fixture's
// clock, 1000 s past a start time of 0, already yields 1001. After start, 2 frames that are not
// upright, 12 upright ones (ten skipped, then judged or dropped) and one after stop each come back
// as a new frame over the same pixel data.
TEST_F(Adapter, FramesPassBackUnchangedOnceStartedGaveAControl) {
    const HostFrame in = frame(33);
    const AdaptResult before = host_.sendFrame(in);
    EXPECT_EQ(before.result, IExtensionVideoFilter::kBypass) << "no filter control before start";
    EXPECT_FALSE(before.has_output);
    EXPECT_EQ(events().codes(), std::vector<int64_t>({1001})) << "the gate ran: clock 1000 s after a start time of 0";

    host_.start();
    // Dropped (not upright), skipped and queued frames all come back as new frames of the same pixels.
    std::vector<AdaptResult> answers = host_.sendFrames(in, 2);
    upright();
    for (const AdaptResult& a : host_.sendFrames(in, 12)) answers.push_back(a);
    host_.stop();
    answers.push_back(host_.sendFrame(in));  // the control stays after stop
    for (const AdaptResult& a : answers) {
        ASSERT_EQ(a.result, IExtensionVideoFilter::kSuccess);
        ASSERT_TRUE(a.has_output);
        EXPECT_EQ(a.output.pixels.data, in.data()) << "built from the same frame data";
        EXPECT_EQ(a.output.pixels.size, in.size);
        EXPECT_EQ(a.output.width, kWidth);
        EXPECT_EQ(a.output.height, kHeight);
    }
    // One pooled frame per answer, 15 in all.
    EXPECT_EQ(host_.filterControl()->pool()->created(), static_cast<long>(answers.size()));
    // The first pixel byte still reads 33 after every frame has passed through.
    EXPECT_EQ((*in.pixels)[0], 33) << "pixels unchanged";
}

}  // namespace
}  // namespace zev::hosttest
