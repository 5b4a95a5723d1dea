// The provider's context records, which the host cannot see: one record per extension name, the
// control handed on, and the record a filter's delegate gets.
#include <gtest/gtest.h>

#include <functional>

#include "Agora/ExtensionVideoFilter.h"
#include "Agora/zevoran_alive_extension_delegate.h"
#include "Agora/zevoran_alive_extension_provider.h"

namespace {

using namespace agora::rtc;
using namespace agora::rtc::extension;

// A control that accepts every call and does nothing. It only gives the test a pointer to trace as
// the provider hands it to its records.
class NullControl : public IExtensionControl {
public:
    int registerProvider(const char*, agora::agora_refptr<IExtensionProvider>) override { return 0; }
    int fireEvent(const char*, const char*, const char*, const char*) override { return 0; }
};

// Wraps the provider in the SDK's reference-counting object, so the returned agora_refptr has a
// count to manage.
agora::agora_refptr<ZEVORANExtensionProvider> make_provider() {
    return agora::agora_refptr<ZEVORANExtensionProvider>(new agora::RefCountedObject<ZEVORANExtensionProvider>());
}

// Walks from a filter to the record its delegate holds. It returns null if either cast fails, so a
// filter of another kind fails the caller's ASSERT_NE instead of crashing.
const ExtensionContext* delegate_context(const agora::agora_refptr<IExtensionVideoFilter>& filter) {
    auto* extension = dynamic_cast<ExtensionVideoFilter*>(filter.get());
    if (extension == nullptr) return nullptr;
    auto* delegate = dynamic_cast<ZEVORANExtensionDelegate*>(extension->GetDelegate());
    return delegate != nullptr ? delegate->context() : nullptr;
}

TEST(ProviderContexts, EnumeratingTwiceKeepsOneRecordWithTheCurrentControl) {
    auto provider = make_provider();
    IExtensionProvider::ExtensionMetaInfo list[1];
    int count = 0;
    // The list has room for one entry. Enumerating creates the record for "alive" that context()
    // reads below.
    provider->enumerateExtensions(list, count);
    const ExtensionContext* record = provider->context("alive");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->provider_name, "zevoran");
    EXPECT_EQ(record->type, 1);
    EXPECT_EQ(record->extension_name, "alive");
    // No control has been set yet, so the new record holds null.
    EXPECT_EQ(record->control, nullptr);

    NullControl control;
    provider->setExtensionControl(&control);
    // Setting the control after enumeration also updates records that already exist.
    EXPECT_EQ(provider->context("alive")->control, &control) << "handed to the recorded context";
    provider->enumerateExtensions(list, count);
    EXPECT_EQ(provider->contextCount(), 1u);
    // A second enumeration finds the record by name and overwrites it instead of adding one. The
    // pointer kept from the first call stays valid and already sees the new control.
    EXPECT_EQ(provider->context("alive"), record) << "the same record, overwritten";
    EXPECT_EQ(record->control, &control);
}

TEST(ProviderContexts, AFilterOfANameNeverEnumeratedGetsAnEmptyRecord) {
    auto provider = make_provider();
    // "other" was never enumerated, so the provider makes its record on demand while creating the
    // filter.
    auto filter = provider->createVideoFilter("other");
    ASSERT_TRUE(filter);
    const ExtensionContext* record = delegate_context(filter);
    ASSERT_NE(record, nullptr);
    // The record made on demand has type 5 and empty names, unlike the enumerated record's type 1
    // and filled names.
    EXPECT_EQ(record->type, 5);
    EXPECT_EQ(record->provider_name, "");
    EXPECT_EQ(record->extension_name, "");
    EXPECT_EQ(record, provider->context("other"));
    EXPECT_STREQ(dynamic_cast<ExtensionVideoFilter*>(filter.get())->getName(), "other");
    // One reference means the provider keeps no reference of its own to a filter it has returned.
    EXPECT_TRUE(filter->HasOneRef()) << "the returned reference is the filter's only one";

    auto alive = provider->createVideoFilter("alive");
    // Each name has its own record. "alive" resolves to a different record than "other", which
    // brings the count to two.
    EXPECT_EQ(delegate_context(alive), provider->context("alive"));
    EXPECT_EQ(provider->contextCount(), 2u);
}

TEST(ProviderContexts, SetDelegateDropsTheOneHeldBefore) {
    // A delegate that counts its live instances through a shared int, so its deletion can be
    // observed from outside.
    struct CountingDelegate : ZEVORANExtensionDelegate {
        explicit CountingDelegate(int& alive) : alive_(alive) { ++alive_; }
        ~CountingDelegate() override { --alive_; }
        int& alive_;
    };
    int alive = 0;
    {
        auto provider = make_provider();
        auto filter = provider->createVideoFilter("alive");
        auto* extension = dynamic_cast<ExtensionVideoFilter*>(filter.get());
        extension->SetDelegate(new CountingDelegate(alive));
        // Installing a second delegate deletes the first, which leaves the count at one.
        extension->SetDelegate(new CountingDelegate(alive));
        EXPECT_EQ(alive, 1);
    }
    // Leaving the scope drops the filter's only reference. The count shows that the delegate it
    // held was deleted with it.
    EXPECT_EQ(alive, 0) << "the filter's last reference took its delegate along";
}

}  // namespace

namespace {

TEST(ZevoranDelegate, AnswersAndTracesThatNeedNoRun) {
    agora::rtc::extension::ZEVORANExtensionDelegate delegate;
    // Each call is paired with the exact text it must print to stdout. An empty trace means the
    // call prints nothing at all.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* trace;
    };
    const Case cases[] = {
        {"OnDestroy", [&] { delegate.OnDestroy(); }, "OnDestroy"},
        {"SetEnabled", [&] { delegate.SetEnabled(false); }, "SetEnabled"},
        {"IsEnabled", [&] { EXPECT_TRUE(delegate.IsEnabled()); }, ""},
        {"GetProperty", [&] {
             // The buffer is filled in advance, so the test can show that a refused GetProperty
             // leaves its contents alone.
             char buffer[4] = "abc";
             EXPECT_EQ(delegate.GetProperty("set_property", buffer, sizeof buffer), -1);
             EXPECT_STREQ(buffer, "abc");
         }, ""},
    };
    // Each call gets its own capture, so any printed text is pinned to the call that printed it.
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        c.call();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.trace) << c.what;
    }
    agora::rtc::extension::ExtensionConfig config{};
    // The field is preset to a non-zero value, so the test shows that GetExtensionConfig
    // overwrites it rather than leaving it as it was.
    config.process_mode = 9;
    delegate.GetExtensionConfig(config);
    EXPECT_EQ(config.process_mode, 0);
    EXPECT_TRUE(config.independent_thread);
    EXPECT_EQ(config.frame_type, 0);
    EXPECT_EQ(config.pixel_format, 6);
    // The delegate has no context until OnCreate runs. OnCreate then keeps the pointer it is
    // given, as the address comparison below shows.
    EXPECT_EQ(delegate.context(), nullptr);
    agora::rtc::extension::ExtensionContext context;
    delegate.OnCreate(&context);
    EXPECT_EQ(delegate.context(), &context);
}

}  // namespace
