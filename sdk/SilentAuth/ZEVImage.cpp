/*
 * Builds and frees frame records whose pixel copies live in buffers from the shared frame buffer
 * pool.
 */
#include "SilentAuth/ZEVImage.h"

#include <cstring>

#include "SilentAuth/frame_buffer_pool.h"

ZEVImage::~ZEVImage() { freeRecord(data_); }

std::unique_ptr<ZEVImage> ZEVImage::initWithData(ZEVImageData* data) { return std::make_unique<ZEVImage>(data); }

ZEVImageData* ZEVImage::makeRecord(int32_t width, int32_t height, int32_t size, const unsigned char* pixels) {
    auto* record = new ZEVImageData();  // value-initialised: every field zero
    // With a size of 0 or null pixels, the record keeps a null data pointer, so hasData reports
    // false for it.
    if (size > 0 && pixels != nullptr) {
        record->data = zev::sdk::FrameBufferPool::shared().take(static_cast<std::size_t>(size));
        std::memcpy(record->data, pixels, static_cast<std::size_t>(size));
    }
    record->width = width;
    record->height = height;
    record->size = size;
    return record;
}

void ZEVImage::freeRecord(ZEVImageData* data) {
    if (data == nullptr) return;
    // give refuses any buffer the pool did not hand out; only that kind of buffer is freed here.
    if (data->data != nullptr && !zev::sdk::FrameBufferPool::shared().give(data->data)) delete[] data->data;
    delete data;
}

bool ZEVImage::hasData() const { return data_ != nullptr && data_->size > 0; }
