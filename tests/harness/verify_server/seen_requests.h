// The verification server's memory of the requests it has taken, so that a request sent again is
// refused as a replay. A request is named by its app key, trans_id and trade_date: a client that
// tries again sends a new trade_date (the kit's client never posts the same trans_id twice within one
// second), while a request captured and sent again carries the old one. The server only takes a
// trade_date within its window of the current time, so a name need only be remembered until its
// trade_date has left the window; the memory is bounded by a number of names, and while it is full
// of names still in the window new requests are turned away rather than anything forgotten.
#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zev::verify {

class SeenRequests {
public:
    static constexpr std::size_t kDefaultCapacity = 100000;

    explicit SeenRequests(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    enum class Mark {
        New,     // remembered from now on
        Replay,  // taken before and still remembered
        Full     // not remembered: the memory holds `capacity` names that are still in the window
    };

    // Remembers the request until `forget_after` (the last second its trade_date is in the window),
    // forgetting first every name whose time is past `now`. Any thread.
    Mark mark(const std::string& app_key, const std::string& trans_id, const std::string& trade_date,
              std::time_t forget_after, std::time_t now);

    std::size_t size() const;

private:
    void forget_before(std::time_t now);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::time_t> names_;  // digest of the name -> forget after
    std::multimap<std::time_t, std::string> by_time_;     // the same, in the order they are forgotten
};

}  // namespace zev::verify
