// Networks compiled into the library: every engine/models/<name>.onnx is embedded at build time.
#pragma once

#include <cstddef>
#include <string>

namespace zev {

struct EmbeddedModel {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// The model named `name` (file name without ".onnx"), or nullptr when the library carries none.
const EmbeddedModel* find_embedded_model(const std::string& name);

// All embedded models; `count` receives their number.
const EmbeddedModel* embedded_models(std::size_t* count);

}  // namespace zev
