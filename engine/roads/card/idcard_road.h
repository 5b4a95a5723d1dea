// The card road's operations behind the flat ZEVORAN_IDcard_* functions, with their arguments,
// lines and results. They need no engine handle: the card state is the process's (run_state.h).
#pragma once

#include "zevoran_facedet_interface.h"

namespace zev::card {

int set_frame(float x, float y, float width, float height);
int detect(Image* frame, IDcard* card);
int get_image(Image* image, int width);
int release_image(Image* image);

}  // namespace zev::card
