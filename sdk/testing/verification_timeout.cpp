// A shorter verification time-out for the tests: in the testing library only.
#include "SilentAuth/server_verification.h"

namespace zev::sdk {

void ServerVerificationSender::setTimeoutForTesting(double seconds) { timeout_.store(seconds); }

}  // namespace zev::sdk
