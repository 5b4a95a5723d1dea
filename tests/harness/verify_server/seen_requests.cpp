/*
 * Remembers request names as SHA-256 digests in two indexes: names_ for the replay lookup, and
 * by_time_, ordered by forget-after time, for expiry. mark hashes outside the lock. Under the lock
 * it first drops expired names from the front of by_time_, then checks for a replay and for
 * capacity. Expiry therefore frees room before a request is refused as Full.
 */
#include "seen_requests.h"

#include <openssl/evp.h>

namespace zev::verify {

namespace {

// A fixed-size name whatever the texts' lengths (SHA-256 of the three, each ended by a zero byte).
std::string digest(const std::string& app_key, const std::string& trans_id, const std::string& trade_date) {
    std::string joined;
    joined.reserve(app_key.size() + trans_id.size() + trade_date.size() + 3);
    for (const std::string* part : {&app_key, &trans_id, &trade_date}) {
        joined += *part;
        joined += '\0';
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If the digest fails, the zero-separated text itself becomes the name, so the lookup still
    // works, at its full length.
    if (EVP_Digest(joined.data(), joined.size(), hash, &length, EVP_sha256(), nullptr) != 1) return joined;
    return std::string(reinterpret_cast<const char*>(hash), length);
}

}  // namespace

void SeenRequests::forget_before(std::time_t now) {
    // The comparison is strict, so a name whose forget_after equals now is still remembered during
    // that second.
    while (!by_time_.empty() && by_time_.begin()->first < now) {
        names_.erase(by_time_.begin()->second);
        by_time_.erase(by_time_.begin());
    }
}

SeenRequests::Mark SeenRequests::mark(const std::string& app_key, const std::string& trans_id,
                                      const std::string& trade_date, std::time_t forget_after, std::time_t now) {
    const std::string name = digest(app_key, trans_id, trade_date);
    std::lock_guard<std::mutex> lock(mutex_);
    forget_before(now);
    // The replay test comes before the capacity test, so a replay is reported as such even while
    // the memory is full.
    if (names_.count(name) != 0) return Mark::Replay;
    if (names_.size() >= capacity_) return Mark::Full;
    names_.emplace(name, forget_after);
    by_time_.emplace(forget_after, name);
    return Mark::New;
}

std::size_t SeenRequests::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_.size();
}

}  // namespace zev::verify
