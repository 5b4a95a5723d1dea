/*
 * Frees an engine-filled record's JPEG and zeroes its sizes, so a second call deletes only
 * nullptr.
 */
#include "core/image_release.h"

namespace zev {

int release_image_record(Image* image) noexcept {
    if (image == nullptr) return FACE_ERROR_NULL;
    delete[] image->data;
    image->data = nullptr;
    image->height = 0;
    image->width = 0;
    image->channels = 0;
    image->size = 0;
    return FACE_SUCCESS;
}

}  // namespace zev
