/*
 * Turns a refusal code from the verification server into the text shown to the app: thirteen codes
 * have their own texts, and every other code, zero or negative included, gets the default text.
 */
#include "SilentAuth/refusal_messages.h"

namespace zev::sdk {

std::string refusal_message(int32_t code) {
    switch (code) {
        case 2: return "检测到多张人脸";
        case 3: return "未检测到人脸";
        case 4: return "图片解码失败";
        case 5: return "图片质量过低";
        case 9: return "系统异常";
        case 500208: return "人脸像素数低";
        case 500211: return "侧脸或俯仰头";
        case 500212: return "图像过暗";
        case 500213: return "图像过亮";
        case 500214: return "人脸姿态不合法";
        case 500221: return "人脸不完整";
        case 500222: return "图像过暗或过亮";
        case 500223: return "图像模糊";
        default: return "疑似非活体";
    }
}

}  // namespace zev::sdk
