// Freeing the JPEG of an Image record the engine filled (its data came from copy_to_engine_buffer).
#pragma once

#include "zevoran_facedet_interface.h"

namespace zev {

// Frees the record's data with array delete and zeroes data and the four sizes (height, width,
// channels, size); name, the geometry and type stay. FACE_SUCCESS, or FACE_ERROR_NULL for a null
// record, which is left untouched.
int release_image_record(Image* image) noexcept;

}  // namespace zev
