// The secret store backends and the settings that replace the phone's device queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "Platform/file_secret_store.h"
#include "Platform/memory_secret_store.h"
#include "Platform/settings.h"
#include "Platform/system_info.h"
#include "sdk_fixtures.h"

using namespace zev::platform;
using zev::sdktest::TempDir;

namespace {

// Both backends must keep the same promises.
class PlatformSecretStoreBackends : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the backend. true builds a file store under the fixture's directory and
    // false an in-memory one, so the same tests cover both.
    std::shared_ptr<SecretStore> make() {
        if (GetParam()) return std::make_shared<FileSecretStore>(dir_ / "secrets");
        return std::make_shared<MemorySecretStore>();
    }
    TempDir dir_;
};

}  // namespace

TEST_P(PlatformSecretStoreBackends, StoresReplacesAndRemovesPerServiceAndAccount) {
    auto store = make();
    // A key that was never written reads as an empty optional, not as an empty string.
    EXPECT_FALSE(store->read("com.app", "zev_user_uuid").has_value());
    EXPECT_TRUE(store->write("com.app", "zev_user_uuid", "first"));
    EXPECT_TRUE(store->write("com.app", "other", "second"));
    // Joined together, this service and account give the same characters as the first pair. The
    // store must keep the two parts apart, or this write would overwrite "first".
    EXPECT_TRUE(store->write("com.ap", "pzev_user_uuid", "third"));  // same characters, other split
    EXPECT_EQ(store->read("com.app", "zev_user_uuid").value_or(""), "first");
    EXPECT_EQ(store->read("com.app", "other").value_or(""), "second");
    EXPECT_EQ(store->read("com.ap", "pzev_user_uuid").value_or(""), "third");

    // A 9-byte value with an embedded NUL must come back whole, so values are handled by length
    // and not as C strings.
    EXPECT_TRUE(store->write("com.app", "zev_user_uuid", std::string("re\0placed", 9)));
    EXPECT_EQ(store->read("com.app", "zev_user_uuid").value_or(""), std::string("re\0placed", 9));
    EXPECT_TRUE(store->remove("com.app", "zev_user_uuid"));
    EXPECT_FALSE(store->read("com.app", "zev_user_uuid").has_value());
    // remove returns true for a key that is already gone.
    EXPECT_TRUE(store->remove("com.app", "zev_user_uuid")) << "removing what is gone is fine";
    // Removing one account leaves the other accounts of the same service in place.
    EXPECT_EQ(store->read("com.app", "other").value_or(""), "second");
}

// The name generator labels the instances File and Memory instead of by index.
INSTANTIATE_TEST_SUITE_P(FileAndMemory, PlatformSecretStoreBackends, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(PlatformFileSecretStore, KeepsAPrivateFolderOfHashedFileNamesWithoutLeftovers) {
    TempDir dir;
    // The store's folder is two levels deep and does not exist yet. The first write creates it.
    FileSecretStore store(dir / "deep/secrets");
    ASSERT_TRUE(store.write("com.example.app", "zev_user_uuid", "ABC"));
    ASSERT_TRUE(store.write("com.example.app", "zev_user_uuid", "DEF"));
    // The folder is owner-only (0700), and further down the file is owner read-write only (0600).
    EXPECT_EQ(zev::sdktest::mode_of(dir / "deep/secrets"), 0700u);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "deep/secrets")) {
        names.push_back(entry.path().filename().string());
    }
    // Replacing a value leaves exactly one file in the folder, so no temporary file is left
    // behind.
    ASSERT_EQ(names.size(), 1u) << "the replace leaves no temporary file";
    EXPECT_TRUE(zev::sdktest::has_shape(names[0], std::string(64, 'h'))) << names[0];
    // The file name is the one fileName derives for the pair, so a test can predict where any
    // entry lives.
    EXPECT_EQ(names[0], FileSecretStore::fileName("com.example.app", "zev_user_uuid"));
    EXPECT_EQ(zev::sdktest::mode_of(dir / "deep/secrets/" + names[0]), 0600u);
    EXPECT_EQ(zev::sdktest::read_file(dir / "deep/secrets/" + names[0]), "DEF");
}

TEST(PlatformFileSecretStore, NeverReadsOrWritesThroughALink) {
    TempDir dir;
    FileSecretStore store(dir / "secrets");
    ASSERT_TRUE(store.write("s", "a", "ours"));
    // Computes the path that entry s/b would use, so a symlink can be planted there before
    // anything is written.
    const std::string name = FileSecretStore::fileName("s", "b");
    zev::sdktest::write_file(dir / "elsewhere", "victim");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "secrets/" + name).c_str()), 0);
    // read refuses to follow the link and reports no value.
    EXPECT_FALSE(store.read("s", "b").has_value()) << "a planted link is not followed";
    // write replaces the link itself with a regular file, so the link's target keeps its old
    // contents.
    EXPECT_TRUE(store.write("s", "b", "new"));
    EXPECT_EQ(zev::sdktest::read_file(dir / "elsewhere"), "victim") << "the link is replaced, not written through";
    EXPECT_EQ(store.read("s", "b").value_or(""), "new");

    // A store folder that is itself a link is refused.
    ASSERT_EQ(::symlink((dir / "secrets").c_str(), (dir / "linked").c_str()), 0);
    // A store opened through a linked folder can neither read nor write, even though the real
    // folder holds a value for s/a.
    FileSecretStore linked(dir / "linked");
    EXPECT_FALSE(linked.read("s", "a").has_value());
    EXPECT_FALSE(linked.write("s", "a", "x"));
}

TEST(PlatformFileSecretStore, ConcurrentReplacesAlwaysLeaveOneWholeValue) {
    TempDir dir;
    FileSecretStore store(dir / "secrets");
    // Two 4096-byte values of a single letter each, so any interleaving of writes shows up as a
    // value that is neither.
    const std::string a(4096, 'a'), b(4096, 'b');
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // (i + k) % 2 alternates with a phase set by i, so different threads write different
            // values at the same moment.
            for (int k = 0; k < 20; ++k) store.write("s", "acc", (i + k) % 2 ? a : b);
        });
    }
    // These reads race with the writers. An empty result is allowed because the first write may
    // not have landed yet, but any value that is present must be whole.
    for (int k = 0; k < 50; ++k) {
        auto value = store.read("s", "acc");
        if (value) {
            EXPECT_TRUE(*value == a || *value == b);
        }
    }
    for (auto& t : threads) t.join();
    auto last = store.read("s", "acc");
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(*last == a || *last == b);
}

TEST(PlatformSecretStore, DefaultIsAFileStoreInTheSecretsSetting) {
    TempDir dir;
    Settings::reset();
    Settings::setSecretsDirectory(dir / "kept");
    // Passing nullptr clears any installed store, so secret_store builds the default from the
    // current settings.
    set_secret_store(nullptr);
    auto store = secret_store();
    ASSERT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
    EXPECT_EQ(static_cast<FileSecretStore*>(store.get())->directory(), dir / "kept");
    // Cleared again so that later tests do not receive a store in this test's directory.
    set_secret_store(nullptr);
    Settings::reset();
}

TEST(PlatformSettings, DefaultsAreUsableAndSettersReplaceThem) {
    // reset restores the defaults, so values set by earlier tests do not carry over.
    Settings::reset();
    const ScreenSize screen = Settings::screenSize();
    EXPECT_GT(screen.width, 0.0);
    EXPECT_GT(screen.height, 0.0);
    EXPECT_FALSE(Settings::bundleIdentifier().empty());
    EXPECT_FALSE(Settings::appVersion().empty());
    EXPECT_TRUE(Settings::serverBaseAddress().empty()) << "no built-in server";
    EXPECT_TRUE(Settings::accelerometerReplayFile().empty());

    const std::string docs = Settings::documentsDirectory();
    // The default documents path is absolute and built from the bundle identifier under a zevoran
    // folder.
    EXPECT_NE(docs.find("zevoran/" + Settings::bundleIdentifier() + "/Documents"), std::string::npos) << docs;
    EXPECT_EQ(docs.front(), '/');
    EXPECT_NE(Settings::secretsDirectory(), docs);

    Settings::setScreenSize(0, 800);  // refused: the face rectangles are scaled by it
    EXPECT_DOUBLE_EQ(Settings::screenSize().width, screen.width);
    // A valid size replaces both dimensions.
    Settings::setScreenSize(414, 896);
    EXPECT_DOUBLE_EQ(Settings::screenSize().width, 414);
    Settings::setBundleIdentifier("com.example.host");
    // The default documents path follows the bundle identifier until a directory is set
    // explicitly.
    EXPECT_NE(Settings::documentsDirectory().find("com.example.host"), std::string::npos);
    Settings::setDocumentsDirectory("/tmp/docs");
    EXPECT_EQ(Settings::documentsDirectory(), "/tmp/docs");
    Settings::setServerBaseAddress("https://verify.example");
    EXPECT_EQ(Settings::serverBaseAddress(), "https://verify.example");
    Settings::reset();
    // After reset, the default path computed at the start comes back unchanged.
    EXPECT_EQ(Settings::documentsDirectory(), docs);
}

TEST(PlatformSystemInfo, ReportsTheKernelsNamesAndMakesVersion4Uuids) {
    const SystemInfo info = system_info();
    EXPECT_FALSE(info.machine.empty());
    EXPECT_EQ(info.systemName, "Linux");
    EXPECT_FALSE(info.systemVersion.empty());

    // H stands for a placeholder character, and the literal 4 fixes the version digit at index 14.
    const std::string uuid = "HHHHHHHH-HHHH-4HHH-HHHH-HHHHHHHHHHHH";
    const std::string a = make_uuid_text(), b = make_uuid_text();
    EXPECT_TRUE(zev::sdktest::has_shape(a, uuid)) << a;
    // Index 19 is the first character of the fourth group, where the variant is set.
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << "RFC 4122 variant";
    EXPECT_NE(a, b);
    // Unlike make_uuid_text, vendor_identifier is stable across calls.
    EXPECT_EQ(vendor_identifier(), vendor_identifier());
    EXPECT_TRUE(zev::sdktest::has_shape(vendor_identifier(), uuid));
}
