/*
 * Collects status lines in a process-wide deque capped at kStatusLogCapacity, and drains them,
 * oldest first and joined without separators, into one engine-allocated buffer of a Text record
 * named after the current time.
 */
#include "core/status_log.h"

#include <cstring>
#include <new>

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "zevoran_facedet_interface.h"

std::deque<std::string> g_log_queue;

void WriteLog(const std::string& line) {
    // Each call adds one line and trims at most one, so the queue keeps exactly the newest
    // kStatusLogCapacity lines.
    g_log_queue.push_back(line);
    if (g_log_queue.size() > zev::kStatusLogCapacity) g_log_queue.pop_front();
}

int zev::drain_status_log(Text* t, const zev::LogIdentity& signature) {
    ZLOG_AS(signature, "#1...........(ZEVORAN_GetLog)............");
    if (t == nullptr) return FACE_ERROR_NULL;
    std::memset(t->name, 0, sizeof t->name);

    std::string joined;
    try {
        while (!g_log_queue.empty()) {
            joined += g_log_queue.front();
            g_log_queue.pop_front();
        }
    } catch (const std::bad_alloc&) {
        // Lines already joined are lost along with the rest, so the queue is empty on every return
        // past the null check.
        g_log_queue.clear();
        t->len = 0;
        return FACE_ERROR_NULL;
    }
    t->len = static_cast<int>(joined.size());
    // An empty queue returns here with len 0 and no data allocated.
    if (t->len == 0) return FACE_ERROR_NULL;

    unsigned char* data = new (std::nothrow) unsigned char[joined.size()];
    if (data == nullptr) {
        t->len = 0;
        return FACE_ERROR_NULL;
    }
    ZLOG_AS(signature, "ZEVORAN_GetLog-data: %s", joined.c_str());
    std::memcpy(data, joined.data(), joined.size());
    t->data = data;
    std::snprintf(t->name, sizeof t->name, "%s.log", GetTimeStr2().c_str());
    return FACE_SUCCESS;
}
