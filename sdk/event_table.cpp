/*
 * Maps an event code to its message and wraps code and message into the JSON value the host passes
 * to the app. event_message picks the table's fixed text, or for four codes the raiser's text.
 * event_value then repairs that text to UTF-8 and writes compact JSON. If writing fails, it falls
 * back to a hand-built value with an empty message.
 */
#include "event_table.h"

#include <nlohmann/json.hpp>

#include "Platform/console.h"
#include "Tools/json_text.h"
#include "Tools/utf8.h"

namespace zev::sdk {

std::string event_message(int64_t code, ZEVTextArg raiser_text) {
    switch (code) {
        case kEventTimeout: return "检测超时";
        case kEventEngineNotOpen: return "引擎库打开失败";
        case kEventNoKeptFrame: return "引擎库返回人脸图片为空";
        case kEventBadProperty: return "setExtensionPropertyWithVendor方法参数格式错误";
        case kEventNoAppKey: return "appKey不能为空";
        case kEventNoAppSecret: return "appSecret不能为空";
        case kEventBadRequestId:
        case kEventBadAppSecret:
        case kEventTransportFailed:
        // For these four codes the message comes from whoever raised the event; an absent text
        // gives an empty message, never the default text.
        case kEventServerRefused: return raiser_text ? std::string(*raiser_text) : std::string();
        case kEventFaceAccepted: return "正在处理";
        case kEventNoFace: return "请在检测框中露出人脸";
        case kEventFaceAtEdge: return "请在检测框中露出人脸";
        case kEventFaceTooSmall: return "靠近点";
        case kEventFaceTooLarge: return "离远点";
        case kEventTooDark: return "环境过暗";
        case kEventTooBright: return "环境过亮";
        case kEventNotSteady: return "请保持稳定";
        case kEventNotUpright: return "请保持手机竖直";
        default: return "成功";  // 0, and any code nothing raises
    }
}

std::string event_value(int64_t code, const std::string& message) {
    // Repairing first means the writer only ever sees valid UTF-8, whatever bytes the raiser
    // handed in.
    nlohmann::json value = {{"errorCode", code}, {"message", zev::repair_utf8(message)}};
    std::string text;
    std::string error;
    if (!zev::write_json(value, text, error)) {
        // Cannot happen for an integer and valid UTF-8; keep the event rather than lose it.
        zev::platform::console_write("event value not written: " + error);
        // The fallback keeps the code and drops only the message, e.g. code 3001 gives
        // {"errorCode":3001,"message":""}.
        return "{\"errorCode\":" + std::to_string(code) + ",\"message\":\"\"}";
    }
    return text;
}

}  // namespace zev::sdk
