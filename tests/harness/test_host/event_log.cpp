/*
 * Keeps the events a host receives from its extensions under one mutex and wakes waiting threads
 * through one condition variable. parse_event turns the four strings the host is handed into a
 * HostEvent. record appends an event and notifies. Each wait method blocks on the same condition
 * and rechecks the log after every notification until its test holds or its time runs out. Readers
 * get copies, so no caller holds a reference into the vector while another thread appends.
 */
#include "event_log.h"

#include <nlohmann/json.hpp>

namespace zev::testhost {

HostEvent parse_event(const char* vendor, const char* extension, const char* key, const char* value) {
    HostEvent event;
    event.vendor = vendor != nullptr ? vendor : "";
    event.extension = extension != nullptr ? extension : "";
    event.key = key != nullptr ? key : "";
    event.value = value != nullptr ? value : "";
    // With exceptions turned off, text that is not JSON gives a discarded value instead of
    // throwing, so the check below fails, parsed stays false and code stays -1.
    nlohmann::json json = nlohmann::json::parse(event.value, nullptr, false);
    // Exactly two members: an object that also carries any other member is left unparsed.
    if (json.is_object() && json.size() == 2 && json.contains("errorCode") && json["errorCode"].is_number_integer() &&
        json.contains("message") && json["message"].is_string()) {
        event.parsed = true;
        event.code = json["errorCode"].get<int64_t>();
        event.message = json["message"].get<std::string>();
    }
    return event;
}

void EventLog::record(HostEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Notified after the lock is released, so woken waiters do not block at once on the mutex.
    changed_.notify_all();
}

std::vector<HostEvent> EventLog::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<int64_t> EventLog::codes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int64_t> codes;
    for (const HostEvent& e : events_) codes.push_back(e.code);
    return codes;
}

std::size_t EventLog::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

std::size_t EventLog::count(int64_t code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    // The comparison adds 0 or 1; events that did not parse keep code -1, so count(-1) counts
    // them.
    for (const HostEvent& e : events_) n += e.code == code;
    return n;
}

void EventLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::optional<HostEvent> EventLog::waitFor(const std::function<bool(const HostEvent&)>& match,
                                           std::chrono::milliseconds wait, std::size_t from) const {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<HostEvent> found;
    // The predicate runs before the first wait, so a match already recorded returns at once; on
    // timeout found stays empty, and a `from` past the end scans nothing.
    changed_.wait_for(lock, wait, [&] {
        for (std::size_t i = from; i < events_.size(); ++i) {
            if (match(events_[i])) {
                found = events_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

bool EventLog::waitForCode(int64_t code, std::chrono::milliseconds wait, std::size_t from) const {
    return waitFor([code](const HostEvent& e) { return e.code == code; }, wait, from).has_value();
}

bool EventLog::waitForCount(int64_t code, std::size_t n, std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts over the whole log, not from an index, so events recorded before the call count
    // toward n.
    return changed_.wait_for(lock, wait, [&] {
        std::size_t seen = 0;
        for (const HostEvent& e : events_) seen += e.code == code;
        return seen >= n;
    });
}

bool EventLog::waitForSize(std::size_t n, std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return events_.size() >= n; });
}

}  // namespace zev::testhost
