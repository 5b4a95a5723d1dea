// Hands one event to the app through the host's extension control: the only way an event leaves
// the SDK. It keeps no state and decides nothing beyond the event's text.
#pragma once

#include <cstdint>

#include "Tools/ZEVTypes.h"

namespace zev::sdk {

// Sends event `code` with its message (the table's, or the raiser's text where the table says so);
// dropped while the host has no control.
void deliver_event(int64_t code, ZEVTextArg message);

}  // namespace zev::sdk
