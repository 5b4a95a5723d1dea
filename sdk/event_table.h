// The SDK's events: the only place that maps an event code to its message, and the event value
// that the host passes to the app.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Tools/ZEVTypes.h"

namespace zev::sdk {

enum EventCode : int64_t {
    kEventLive = 0,
    kEventTimeout = 1001,
    kEventEngineNotOpen = 1002,
    kEventNoKeptFrame = 1003,
    kEventBadProperty = 1004,
    kEventNoAppKey = 1005,
    kEventNoAppSecret = 1006,
    kEventBadRequestId = 1007,
    kEventBadAppSecret = 1008,
    kEventFaceAccepted = 2000,
    kEventNoFace = 2001,
    kEventFaceAtEdge = 2002,
    kEventFaceTooSmall = 2003,
    kEventFaceTooLarge = 2004,
    kEventTooDark = 2005,
    kEventTooBright = 2006,
    kEventNotSteady = 2007,
    kEventNotUpright = 2008,
    kEventTransportFailed = 3001,
    kEventServerRefused = 3002,
};

// The message of an event: the table's fixed text, or for 1007, 1008, 3001 and 3002 the raiser's
// text (empty when absent).
std::string event_message(int64_t code, ZEVTextArg raiser_text);

// The compact JSON event value {"errorCode": code, "message": message}; text that is not UTF-8 is
// repaired first, so every event can be written.
std::string event_value(int64_t code, const std::string& message);

}  // namespace zev::sdk
