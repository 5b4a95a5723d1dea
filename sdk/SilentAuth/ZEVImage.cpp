#include "SilentAuth/ZEVImage.h"

#include <cstring>

ZEVImage::~ZEVImage() { freeRecord(data_); }

std::unique_ptr<ZEVImage> ZEVImage::initWithData(ZEVImageData* data) { return std::make_unique<ZEVImage>(data); }

ZEVImageData* ZEVImage::makeRecord(int32_t width, int32_t height, int32_t size, const unsigned char* pixels) {
    auto* record = new ZEVImageData();  // value-initialised: every field zero
    if (size > 0 && pixels != nullptr) {
        record->data = new unsigned char[static_cast<std::size_t>(size)];
        std::memcpy(record->data, pixels, static_cast<std::size_t>(size));
    }
    record->width = width;
    record->height = height;
    record->size = size;
    return record;
}

void ZEVImage::freeRecord(ZEVImageData* data) {
    if (data == nullptr) return;
    delete[] data->data;
    delete data;
}

bool ZEVImage::hasData() const { return data_ != nullptr && data_->size > 0; }
