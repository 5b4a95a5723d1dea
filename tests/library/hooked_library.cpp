// A library built the wrong way: the kit's test hooks exported beside a name the kit really exports.
// The export check must refuse it (tests/library/check_refuses_hooks.sh).
#include <cstdint>
#include <memory>

#define HOOK_EXPORT __attribute__((visibility("default")))

class ZEVVerificationSender {};

class HOOK_EXPORT ZEVSilentAuthTool {
public:
    static void setVerificationSender(std::shared_ptr<ZEVVerificationSender> sender);
    static std::shared_ptr<ZEVVerificationSender> verificationSender();
    static int64_t loopsStarted();
};

class HOOK_EXPORT ZEVManager {
public:
    static void start();
    void resetForTesting();
};

void ZEVSilentAuthTool::setVerificationSender(std::shared_ptr<ZEVVerificationSender>) {}
std::shared_ptr<ZEVVerificationSender> ZEVSilentAuthTool::verificationSender() { return nullptr; }
int64_t ZEVSilentAuthTool::loopsStarted() { return 0; }
void ZEVManager::start() {}
void ZEVManager::resetForTesting() {}

extern "C" HOOK_EXPORT void zev_testing_reset(void) {}
