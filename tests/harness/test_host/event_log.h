// The events a host receives from its extensions, recorded from any thread, with waits for tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host_api.h"

namespace zev::testhost {

struct HostEvent {
    std::string vendor;
    std::string extension;
    std::string key;
    std::string value;      // the JSON text as received
    bool parsed = false;    // value is an object with an integer "errorCode" and a string "message"
    int64_t code = -1;
    std::string message;
};

class ZEV_TEST_HOST_API EventLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultWait{10000};

    void record(HostEvent event);
    std::vector<HostEvent> all() const;
    std::vector<int64_t> codes() const;
    std::size_t size() const;
    std::size_t count(int64_t code) const;
    void clear();

    // The first recorded event (from index `from` on) that satisfies `match`, waiting up to `wait`.
    std::optional<HostEvent> waitFor(const std::function<bool(const HostEvent&)>& match,
                                     std::chrono::milliseconds wait = kDefaultWait, std::size_t from = 0) const;
    // True once an event with `code` is recorded (from index `from` on).
    bool waitForCode(int64_t code, std::chrono::milliseconds wait = kDefaultWait, std::size_t from = 0) const;
    // True once `n` events with `code` are recorded.
    bool waitForCount(int64_t code, std::size_t n, std::chrono::milliseconds wait = kDefaultWait) const;
    // True once `n` events of any code are recorded.
    bool waitForSize(std::size_t n, std::chrono::milliseconds wait = kDefaultWait) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<HostEvent> events_;
};

// Reads the event value of the kit: {"errorCode": integer, "message": string}.
ZEV_TEST_HOST_API HostEvent parse_event(const char* vendor, const char* extension, const char* key, const char* value);

}  // namespace zev::testhost
