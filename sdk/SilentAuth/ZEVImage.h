// Holder of one queued frame record between the liveness manager's frame gate and the detection
// worker. It owns the record and the record's pixel copy.
#pragma once

#include <cstdint>
#include <memory>

#include "zev_export.h"
#include "zevoran_facedet_interface.h"

// The engine's frame record, as the SDK names it.
using ZEVImageData = Image;

class ZEV_EXPORT ZEVImage {
public:
    // A holder of `data` (taken into ownership; may be null).
    explicit ZEVImage(ZEVImageData* data = nullptr) : data_(data) {}
    ~ZEVImage();
    ZEVImage(const ZEVImage&) = delete;
    ZEVImage& operator=(const ZEVImage&) = delete;

    static std::unique_ptr<ZEVImage> initWithData(ZEVImageData* data);

    // A record that owns a copy of `size` bytes from `pixels`, with width, height and size set
    // and every other field zero. The copy goes into a buffer of the frame buffer pool, which
    // freeRecord hands back. The caller has checked the arguments (see the frame gate).
    static ZEVImageData* makeRecord(int32_t width, int32_t height, int32_t size, const unsigned char* pixels);
    // Frees a record made by makeRecord and its pixel copy (a pooled buffer goes back to the pool;
    // one the record got otherwise is freed with delete[]); nothing for null.
    static void freeRecord(ZEVImageData* data);

    // True when there is a record whose size is above 0.
    bool hasData() const;
    ZEVImageData* data() const { return data_; }
    // Replaces the pointer; the holder owns the new record (the old one is not freed here).
    void setData(ZEVImageData* data) { data_ = data; }

private:
    ZEVImageData* data_ = nullptr;
};
