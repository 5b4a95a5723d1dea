#include "SilentAuth/server_verification.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/settings.h"
#include "Tools/Log/ZEVLogger.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "Tools/Network/http_client.h"
#include "Tools/ZEVTool.h"
#include "event_delivery.h"

namespace zev::sdk {

namespace {

void fire(const VerificationEvent& event) { deliver_event(event.code, event.message); }

// The trade_date of a new request. The server names a request by its trans_id and trade_date and
// refuses a name it has seen as a replay, so a retry with the same request id in the same second
// as the last request waits for the next second (trade_date counts whole seconds).
std::string distinct_trade_date(const VerificationCredentials& credentials) {
    static std::mutex* guard = new std::mutex;
    static std::string* last_trans_id = new std::string;
    static std::string* last_trade_date = new std::string;
    const std::string trans_id = credentials.appKey.value_or("") + "_" + credentials.requestId.value_or("");
    std::lock_guard<std::mutex> lock(*guard);
    std::string trade_date = ZEVTool::timeStr();
    while (trans_id == *last_trans_id && trade_date == *last_trade_date) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        trade_date = ZEVTool::timeStr();
    }
    *last_trans_id = trans_id;
    *last_trade_date = trade_date;
    return trade_date;
}

}  // namespace

std::atomic<double> ServerVerificationSender::timeout_{0.0};

double ServerVerificationSender::timeoutSeconds() {
    const double set = timeout_.load();
    return set > 0.0 ? set : kTimeoutSeconds;
}

ServerVerificationSender::ServerVerificationSender(CredentialsSource credentials)
    : credentials_(std::move(credentials)) {}

void ServerVerificationSender::send(const ZEVData& jpeg) {
    const VerificationCredentials credentials = credentials_ ? credentials_() : VerificationCredentials{};
    VerificationRequest request = build_verification_request(credentials, jpeg, distinct_trade_date(credentials));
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
