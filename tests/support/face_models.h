// Tests that need the real face networks skip, with a message, in a build that lacks them.
#pragma once

#include "core/model_registry.h"

namespace zev::testdata {

inline bool face_models_present() {
    return find_embedded_model("face_detect") != nullptr && find_embedded_model("landmarks_qzn") != nullptr;
}

}  // namespace zev::testdata

#define ZEV_REQUIRE_FACE_MODELS()                                                   \
    do {                                                                            \
        if (!zev::testdata::face_models_present())                                  \
            GTEST_SKIP() << "the face detector and landmark models are not embedded"; \
    } while (0)
