// The kit's own verification sender: the server road. It reads the credentials from the source it
// was made with (the liveness manager's), checks them (1005 to 1008), encrypts the kept face into the request and posts it to
// "/antispoofingApi/face/v8/faceVerify" under the configured server address; the answer arrives on
// the main queue and becomes the attempt's last event (0, 3002 or 3001).
#pragma once

#include <atomic>
#include <functional>

#include "SilentAuth/ZEVVerificationSender.h"
#include "SilentAuth/verification_request.h"

namespace zev::sdk {

class ServerVerificationSender : public ZEVVerificationSender {
public:
    using CredentialsSource = std::function<VerificationCredentials()>;
    explicit ServerVerificationSender(CredentialsSource credentials);

    void send(const ZEVData& jpeg) override;

    static constexpr const char* kPath = "/antispoofingApi/face/v8/faceVerify";
    static constexpr double kTimeoutSeconds = 10.0;

    // The request time-out: 10 seconds unless a test set another (0 or less: 10 again), which only
    // the testing library can (sdk/testing).
    static double timeoutSeconds();
    static void setTimeoutForTesting(double seconds);

private:
    static std::atomic<double> timeout_;  // 0: kTimeoutSeconds
    const CredentialsSource credentials_;
};

}  // namespace zev::sdk
