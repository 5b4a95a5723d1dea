/*
 * Keeps one process-wide record of the library opened with dlopen, its path and its resolved
 * hooks, with a mutex guarding loading. Each TestHost drives one filter from a provider registered
 * through HostControl. The usual order is loadLibrary, then openFilter, start, frames through
 * sendFrame or streaming, then stop. The destructor ends streaming and closes the filter. Frame
 * calls run on the instance's VideoThread, so the filter sees them on one thread, and streamed
 * frames are counted atomically.
 */
#include "test_host.h"

#include <dlfcn.h>

#include <mutex>

namespace zev::testhost {

namespace {

struct LoadedLibrary {
    std::mutex mutex;
    void* handle = nullptr;
    std::string path;
    LibraryHooks hooks;
};

LoadedLibrary& loaded() {
    // Created on first use and never freed, so no destructor runs for it at process exit.
    static auto* library = new LoadedLibrary;  // stays for the process, like the library itself
    return *library;
}

}  // namespace

bool TestHost::loadLibrary(const std::string& path, std::string& error) {
    LoadedLibrary& lib = loaded();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (lib.handle != nullptr) {
        // The same path again succeeds without reloading; a different path fails and names the
        // loaded one.
        if (path != lib.path) error = "another library is loaded: " + lib.path;
        return path == lib.path;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
        return false;
    }
    std::string missing;
    // On failure the handle is not recorded, so a later call tries dlopen again.
    if (!lib.hooks.resolve(handle, missing)) {
        error = "the library lacks " + missing;
        return false;
    }
    // Never closed: the library's threads may outlive any test.
    lib.handle = handle;
    lib.path = path;
    return true;
}

void* TestHost::library() { return loaded().handle; }

LibraryHooks& TestHost::hooks() { return loaded().hooks; }

TestHost::TestHost() : filter_control_(new agora::RefCountedObject<HostFilterControl>()) {}

TestHost::~TestHost() {
    // Ends the repeated task first, so the streaming lambda, which captures this, cannot call
    // adapt after the filter is released.
    video_.stopRepeating();
    closeFilter();
}

int TestHost::runRegistrations(const std::string& vendor) {
    int run = 0;
    for (const ProviderEntry& entry : control().entries()) {
        // Entries for other vendors or without a function are skipped and are not counted.
        if (entry.vendor != vendor || entry.entry == nullptr) continue;
        entry.entry();
        ++run;
    }
    return run;
}

agora::agora_refptr<agora::rtc::IExtensionProvider> TestHost::provider(const std::string& vendor) {
    auto providers = control().providers(vendor);
    if (providers.empty()) return nullptr;
    // The last provider the control returns is the one used.
    return providers.back();
}

std::vector<agora::rtc::IExtensionProvider::ExtensionMetaInfo> TestHost::enumerate(
    const agora::agora_refptr<agora::rtc::IExtensionProvider>& provider) {
    if (!provider) return {};
    if (control().available()) provider->setExtensionControl(&control());
    // Room for more entries than a provider is expected to offer; the count says how many count.
    std::vector<agora::rtc::IExtensionProvider::ExtensionMetaInfo> list(16);
    int count = 0;
    provider->enumerateExtensions(list.data(), count);
    if (count < 0) count = 0;
    // For example, a provider reporting 3 keeps 3 entries; a negative count gives an empty list,
    // and a count above 16 is cut to 16.
    list.resize(static_cast<std::size_t>(count) < list.size() ? static_cast<std::size_t>(count) : list.size());
    return list;
}

bool TestHost::openFilter(const std::string& name) {
    closeFilter();
    // Registrations run only when no provider exists, so reopening does not register twice.
    if (!provider()) runRegistrations();
    auto p = provider();
    if (!p) return false;
    // The list is discarded; the call is made so the provider gets the control and enumerates
    // before creation.
    enumerate(p);
    filter_ = p->createVideoFilter(name.c_str());
    return static_cast<bool>(filter_);
}

void TestHost::closeFilter() {
    // Only a started filter is stopped.
    if (filter_ && started_) stop();
    filter_ = nullptr;
}

int TestHost::start() {
    if (!filter_) return -1;
    // Set before the call and whatever it returns, so closeFilter still calls stop after a failed
    // start.
    started_ = true;
    return filter_->start(filter_control_);
}

int TestHost::stop() {
    if (!filter_) return -1;
    started_ = false;
    return filter_->stop();
}

int TestHost::setProperty(const std::string& key, const std::string& value) {
    if (!filter_) return -1;
    // The size counts the NUL of c_str; "on" goes as 3 bytes.
    return filter_->setProperty(key.c_str(), value.c_str(), value.size() + 1);
}

int TestHost::setPropertyBytes(const char* key, const void* bytes, std::size_t size) {
    if (!filter_) return -1;
    return filter_->setProperty(key, bytes, size);
}

AdaptResult TestHost::adapt(const HostFrame& frame) {
    AdaptResult answer;
    // With no filter, the answer keeps result -1 and no output.
    if (!filter_) return answer;
    agora::agora_refptr<agora::rtc::IVideoFrame> in(new agora::RefCountedObject<HostVideoFrame>(frame));
    agora::agora_refptr<agora::rtc::IVideoFrame> out;
    answer.result = filter_->adaptVideoFrame(in, out);
    if (out) {
        answer.has_output = true;
        out->getVideoFrameData(answer.output);
    }
    return answer;
}

AdaptResult TestHost::sendFrame(const HostFrame& frame) {
    AdaptResult answer;
    // run blocks until the task finishes, so capturing answer and frame by reference stays valid.
    video_.run([&] { answer = adapt(frame); });
    return answer;
}

std::vector<AdaptResult> TestHost::sendFrames(const HostFrame& frame, int count) {
    std::vector<AdaptResult> answers;
    for (int i = 0; i < count; ++i) answers.push_back(sendFrame(frame));
    return answers;
}

void TestHost::startStreaming(const HostFrame& frame, std::chrono::microseconds period) {
    video_.startRepeating(
        [this, frame] {
            adapt(frame);
            streamed_.fetch_add(1);
        },
        period);
}

void TestHost::stopStreaming() { video_.stopRepeating(); }

long TestHost::streamedFrames() const { return streamed_.load(); }

}  // namespace zev::testhost
