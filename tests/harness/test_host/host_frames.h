// The host's frames, frame memory pool and per-filter control, as a host builds them around raw
// BGRA pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Agora/host/AgoraExtensionInterfaces.h"
#include "host_api.h"

namespace zev::testhost {

// One camera frame as the host holds it: pixel bytes plus the description it reports. The
// reported size may differ from the buffer (to test bad frames), and the pixels may be missing.
struct ZEV_TEST_HOST_API HostFrame {
    std::shared_ptr<std::vector<uint8_t>> pixels;  // null: no pixels
    int width = 0;
    int height = 0;
    int size = 0;  // the byte size the frame reports

    // width x height pixels of one BGRA colour, size width * height * 4.
    static HostFrame filled(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255);
    // A copy of `bgra` (width * height * 4 bytes).
    static HostFrame fromBgra(int width, int height, const uint8_t* bgra);
    uint8_t* data() const { return pixels ? pixels->data() : nullptr; }
};

// A counted frame around a HostFrame (the pixels are shared, never copied).
class ZEV_TEST_HOST_API HostVideoFrame : public agora::rtc::IVideoFrame {
public:
    explicit HostVideoFrame(HostFrame frame);
    int getVideoFrameData(agora::rtc::VideoFrameData& data) const override;
    int width() const override { return frame_.width; }
    int height() const override { return frame_.height; }
    const HostFrame& frame() const { return frame_; }

protected:
    ~HostVideoFrame() override = default;

private:
    HostFrame frame_;
};

// The memory pool: new frames from frame data, pointing at the same pixels.
class ZEV_TEST_HOST_API HostMemoryPool : public agora::rtc::IVideoFrameMemoryPool {
public:
    agora::agora_refptr<agora::rtc::IVideoFrame> createVideoFrame(const agora::rtc::VideoFrameData& data,
                                                                  const uint8_t* metadata, int metadata_size) override;
    long created() const { return created_.load(); }

protected:
    ~HostMemoryPool() override = default;

private:
    std::atomic<long> created_{0};
};

// A frame the pool built: the frame data it was built from, nothing more.
class ZEV_TEST_HOST_API PoolVideoFrame : public agora::rtc::IVideoFrame {
public:
    explicit PoolVideoFrame(const agora::rtc::VideoFrameData& data) : data_(data) {}
    int getVideoFrameData(agora::rtc::VideoFrameData& data) const override {
        data = data_;
        return 0;
    }
    int width() const override { return data_.width; }
    int height() const override { return data_.height; }

protected:
    ~PoolVideoFrame() override = default;

private:
    agora::rtc::VideoFrameData data_;
};

// The per-filter control handed over with start.
class ZEV_TEST_HOST_API HostFilterControl : public agora::rtc::IExtensionVideoFilter::Control {
public:
    HostFilterControl();
    int deliverVideoFrame(agora::agora_refptr<agora::rtc::IVideoFrame> frame) override;
    agora::agora_refptr<agora::rtc::IVideoFrameMemoryPool> getMemoryPool() override;
    long delivered() const { return delivered_.load(); }
    const agora::agora_refptr<HostMemoryPool>& pool() const { return pool_; }

protected:
    ~HostFilterControl() override = default;

private:
    agora::agora_refptr<HostMemoryPool> pool_;
    std::atomic<long> delivered_{0};
};

}  // namespace zev::testhost
