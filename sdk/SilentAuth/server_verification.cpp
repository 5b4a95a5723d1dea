#include "SilentAuth/server_verification.h"

#include <atomic>

#include "Platform/settings.h"
#include "Tools/Log/ZEVLogger.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "Tools/Network/http_client.h"
#include "Tools/ZEVTool.h"
#include "event_delivery.h"

namespace zev::sdk {

namespace {

std::atomic<double> g_test_timeout{0.0};

void fire(const VerificationEvent& event) { deliver_event(event.code, event.message); }

}  // namespace

double ServerVerificationSender::timeoutSeconds() {
    const double test = g_test_timeout.load();
    return test > 0.0 ? test : kTimeoutSeconds;
}

void ServerVerificationSender::setTimeoutForTesting(double seconds) { g_test_timeout.store(seconds); }

ServerVerificationSender::ServerVerificationSender(CredentialsSource credentials)
    : credentials_(std::move(credentials)) {}

void ServerVerificationSender::send(const ZEVData& jpeg) {
    const VerificationCredentials credentials = credentials_ ? credentials_() : VerificationCredentials{};
    VerificationRequest request = build_verification_request(credentials, jpeg, ZEVTool::timeStr());
    if (request.refusal) {
        fire(*request.refusal);
        return;
    }
    const std::string base = zev::platform::Settings::serverBaseAddress();
    if (base.empty()) {
        ZEV_LOG_ERROR("no verification server address is set");
        fire(transport_event(zev::net::kHttpUnsupportedUrl, "Unsupported URL. (no verification server address is set)"));
        return;
    }
    ZEV_LOG_DEBUG("verification request posted (photo of %zu bytes)", jpeg.size());
    ZEVNetworkTool::postWithURL(
        base + kPath, request.body, timeoutSeconds(), std::nullopt,
        [](const nlohmann::json& answer) { fire(answer_event(answer)); },
        [](const ZEVError& error) { fire(transport_event(error.code, error.localizedDescription())); });
}

}  // namespace zev::sdk
