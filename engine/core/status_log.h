// The bounded, process-wide queue of the action road's status lines, drained by ZEVORAN_GetLog.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "core/log_identity.h"

// Oldest line first; never more than kStatusLogCapacity lines.
extern std::deque<std::string> g_log_queue;

namespace zev {
constexpr std::size_t kStatusLogCapacity = 100;
}

// Appends one status line, dropping the oldest when more than the capacity would remain.
void WriteLog(const std::string& line);

struct Text;

namespace zev {
// Behind ZEVORAN_GetLog: drains the queue into `t`; its lines carry `signature`.
int drain_status_log(Text* t, const zev::LogIdentity& signature);
}  // namespace zev
