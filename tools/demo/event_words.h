// English words for the kit's event codes, for the demo's pictures (the events' own messages are
// Chinese, which the picture font cannot draw).
#pragma once

#include <cstdint>

namespace zev::demo {

inline const char* event_words(int64_t code) {
    switch (code) {
        case 0: return "live face";
        case 1001: return "time-out";
        case 1002: return "engine did not open";
        case 1003: return "no face kept";
        case 1004: return "bad property";
        case 1005: return "no app key";
        case 1006: return "no app secret";
        case 1007: return "bad request id";
        case 1008: return "bad app secret";
        case 2000: return "face accepted";
        case 2001: return "no face";
        case 2002: return "face not fully in frame";
        case 2003: return "come closer";
        case 2004: return "move back";
        case 2005: return "too dark";
        case 2006: return "too bright";
        case 2007: return "hold still";
        case 2008: return "hold phone upright";
        case 3001: return "network failure";
        case 3002: return "refused by the server";
        default: return "?";
    }
}

// Events after which the attempt has ended.
inline bool is_final_event(int64_t code) {
    return code == 0 || code == 1002 || code == 1003 || (code >= 1005 && code <= 1008) || code == 3001 ||
           code == 3002;
}

}  // namespace zev::demo
