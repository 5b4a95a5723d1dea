// The few pixel buffers that queued frames use over and over, so that the host's video thread
// copies a frame into memory it has used before instead of allocating (and faulting in) a new
// frame-sized buffer for every frame. At most a couple are out at once: one frame waiting in the
// queue, one being judged.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace zev::sdk {

class FrameBufferPool {
public:
    // The pool of the frame records that ZEVImage makes.
    static FrameBufferPool& shared();

    // A buffer of at least `size` bytes (contents undefined): a spare one when one is large enough,
    // else a new one. Never null for a size above 0.
    unsigned char* take(std::size_t size);
    // Takes back a buffer that take() handed out; false, and nothing happens, for any other pointer.
    bool give(unsigned char* buffer);
    // Frees the spare buffers, and those handed back from now on until the next take() (a stopped
    // run keeps no frame-sized memory).
    void trim();

    std::size_t spareCount() const;
    std::size_t outCount() const;

    static constexpr std::size_t kMaxSpare = 2;

private:
    struct Buffer {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t capacity = 0;
        bool out = false;
    };

    std::size_t sparesLocked() const;

    mutable std::mutex mutex_;
    std::vector<Buffer> buffers_;  // every buffer of the pool, out or spare
    bool keep_spares_ = true;
};

}  // namespace zev::sdk
