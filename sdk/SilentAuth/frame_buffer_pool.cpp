/*
 * Keeps every buffer in one vector, each marked out or spare, under one mutex. take reuses the
 * smallest spare that fits or allocates a new buffer. give marks a buffer spare or frees it.
 */
#include "SilentAuth/frame_buffer_pool.h"

#include <algorithm>
#include <iterator>

namespace zev::sdk {

FrameBufferPool& FrameBufferPool::shared() {
    static auto* pool = new FrameBufferPool;  // never destroyed: a worker may hand a frame back late
    return *pool;
}

std::size_t FrameBufferPool::sparesLocked() const {
    return static_cast<std::size_t>(std::count_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.out; }));
}

unsigned char* FrameBufferPool::take(std::size_t size) {
    // This is declared before the lock guard, so it is destroyed after the unlock and the memory
    // is freed outside the lock.
    std::unique_ptr<unsigned char[]> dropped;  // a spare too small for this size, freed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    keep_spares_ = true;
    Buffer* fit = nullptr;
    for (Buffer& b : buffers_) {
        if (b.out || b.capacity < size) continue;
        // With spares of 1000 and 2000 bytes and a size of 900, the 1000-byte spare is chosen.
        if (fit == nullptr || b.capacity < fit->capacity) fit = &b;  // the smallest that fits
    }
    if (fit == nullptr) {
        // The first frame, or the camera's size grew: a spare that no longer fits makes room.
        auto spare = std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.out; });
        // Every spare is too small here; dropping one keeps the buffer count from rising when the
        // frame size grows.
        if (spare != buffers_.end()) {
            dropped = std::move(spare->bytes);
            buffers_.erase(spare);
        }
        // A size of 0 still gets a one-byte buffer, so the pointer returned is never null.
        const std::size_t capacity = std::max<std::size_t>(size, 1);
        buffers_.push_back(Buffer{std::unique_ptr<unsigned char[]>(new unsigned char[capacity]), capacity, false});
        fit = &buffers_.back();
    }
    fit->out = true;
    return fit->bytes.get();
}

bool FrameBufferPool::give(unsigned char* buffer) {
    std::unique_ptr<unsigned char[]> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(buffers_.begin(), buffers_.end(),
                           [buffer](const Buffer& b) { return b.out && b.bytes.get() == buffer; });
    if (it == buffers_.end()) return false;
    // With kMaxSpare 2 and two spares already held, a third buffer handed back is freed; after
    // trim, every buffer handed back is freed.
    if (!keep_spares_ || sparesLocked() >= kMaxSpare) {
        dropped = std::move(it->bytes);
        buffers_.erase(it);
    } else {
        it->out = false;
    }
    return true;
}

void FrameBufferPool::trim() {
    std::vector<Buffer> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    keep_spares_ = false;
    // Spares move to the end while out buffers keep their order; they are then moved into dropped
    // and freed after the unlock.
    auto spares = std::stable_partition(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.out; });
    std::move(spares, buffers_.end(), std::back_inserter(dropped));
    buffers_.erase(spares, buffers_.end());
}

std::size_t FrameBufferPool::spareCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sparesLocked();
}

std::size_t FrameBufferPool::outCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buffers_.size() - sparesLocked();
}

}  // namespace zev::sdk
