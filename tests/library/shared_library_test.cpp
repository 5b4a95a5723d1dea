// The kit as an app sees it: the shared library loaded at run time, reached only through the
// names it exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "zevoran_facedet_interface.h"

namespace {

// The fixture keeps one library handle for the whole suite. Each test first asserts the handle, so
// a failed load ends that test with a message instead of a dlsym call on a null handle.
class SharedLibrary : public ::testing::Test {
protected:
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved reference fails
    // here rather than at its first call. RTLD_LOCAL keeps its names out of the global namespace,
    // so only dlsym on this handle reaches them.
    static void SetUpTestSuite() { lib_ = dlopen(ZEV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite() {
        if (lib_) dlclose(lib_);
    }
    // Casts the looked-up symbol to the caller's function-pointer type. It yields null when the
    // name is not exported, which is why the test checks every pointer before calling any of them.
    template <typename Fn>
    Fn sym(const char* name) {
        return reinterpret_cast<Fn>(dlsym(lib_, name));
    }
    static void* lib_;
};
void* SharedLibrary::lib_ = nullptr;

TEST_F(SharedLibrary, LoadsAndExportsEveryInterfaceName) {
    ASSERT_NE(lib_, nullptr) << dlerror();
    const char* names[] = {
        "ZEVORAN_Face_GetVersionNumber", "ZEVORAN_Face_Initialize", "ZEVORAN_Face_Release",
        "ZEVORAN_Face_SetFacePercent", "ZEVORAN_Face_SetFaceFrame", "ZEVORAN_Face_SetAliveType",
        "ZEVORAN_Face_SetLostTime", "ZEVORAN_Face_AliveDetect", "ZEVORAN_Face_GetCollectedImages",
        "ZEVORAN_Face_GetProcessedImages", "ZEVORAN_Face_ReleaseImage", "ZEVORAN_Face_SilentDetect",
        "ZEVORAN_Face_SilentGetImage", "ZEVORAN_Face_SilentReleaseImage", "ZEVORAN_Silence_Edge",
        "ZEVORAN_IDcard_SetFrame", "ZEVORAN_IDcard_Detect", "ZEVORAN_IDcard_GetImage",
        "ZEVORAN_IDcard_ReleaseImage", "ZEVORAN_GetLog", "ZEVORAN_ReleaseLog",
        "_Z30ZEVORAN_Face_SetLivenessStatusPvi", "_Z25ZEVORAN_Face_SetCheckMaskPvi",
        "_Z19ZEVORAN_Face_GetLogPvPcPj", "_Z19ZEVORAN_Face_EncodeP5ImageiPc",
    };
    // Each name gets its own expectation, tagged with the name, so one run lists every missing
    // export rather than only the first.
    for (const char* name : names) EXPECT_NE(dlsym(lib_, name), nullptr) << name;
    // The four functions with mangled C++ names in the list above are reachable only under those
    // names. The plain spelling of one of them must find nothing.
    EXPECT_EQ(dlsym(lib_, "ZEVORAN_Face_SetCheckMask"), nullptr) << "exported under its C++ name only";
    EXPECT_EQ(dlsym(lib_, "_Z6now_msv"), nullptr) << "internal names stay hidden";
}

TEST_F(SharedLibrary, OffersNoTestHooks) {
    ASSERT_NE(lib_, nullptr);
    const char* hooks[] = {
        "_ZN10ZEVManager15resetForTestingEv",
        "_ZN17ZEVSilentAuthTool21setVerificationSenderESt10shared_ptrI21ZEVVerificationSenderE",
        "_ZN17ZEVSilentAuthTool18verificationSenderEv",
        "zev_testing_reset",
        "zev_testing_set_verification_sink",
        "zev_testing_set_engine",
    };
    for (const char* name : hooks) EXPECT_EQ(dlsym(lib_, name), nullptr) << name;
    EXPECT_NE(dlsym(lib_, "_ZN10ZEVManager5startEv"), nullptr) << "the manager itself is exported";
}

TEST_F(SharedLibrary, OpensConfiguresAndClosesAHandle) {
    ASSERT_NE(lib_, nullptr);
    auto version = sym<const char* (*)()>("ZEVORAN_Face_GetVersionNumber");
    auto init = sym<FACE_ENGINE_HANDLE (*)(unsigned, const char*)>("ZEVORAN_Face_Initialize");
    auto percent = sym<int (*)(FACE_ENGINE_HANDLE, float, float)>("ZEVORAN_Face_SetFacePercent");
    // The pointer type matches the parameters that the mangled name encodes: a void pointer and an
    // int.
    auto mask = sym<int (*)(void*, int)>("_Z25ZEVORAN_Face_SetCheckMaskPvi");
    auto release = sym<int (*)(FACE_ENGINE_HANDLE)>("ZEVORAN_Face_Release");
    ASSERT_TRUE(version && init && percent && mask && release);
    EXPECT_STREQ(version(), "3.3.0");
    // Initialize is called with zero and no path. A null handle back stops the test before any
    // setter is used.
    FACE_ENGINE_HANDLE h = init(0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(percent(h, 0.45f, 0.9f), 0);
    // Swapping the two percentages is refused with -4, the same code that Release gives for a null
    // handle below.
    EXPECT_EQ(percent(h, 0.9f, 0.45f), -4);
    EXPECT_EQ(mask(h, 3), 0);
    EXPECT_EQ(release(h), 0);
    EXPECT_EQ(release(nullptr), -4);
}

}  // namespace
