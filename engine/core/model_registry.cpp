#include "core/model_registry.h"

#include <cstring>

namespace zev {

// Generated at build time (cmake/EmbedModels.cmake): the table ends with a null-named entry.
extern const EmbeddedModel kEmbeddedModelTable[];

const EmbeddedModel* embedded_models(std::size_t* count) {
    std::size_t n = 0;
    while (kEmbeddedModelTable[n].name != nullptr) ++n;
    if (count) *count = n;
    return kEmbeddedModelTable;
}

const EmbeddedModel* find_embedded_model(const std::string& name) {
    for (const EmbeddedModel* m = kEmbeddedModelTable; m->name != nullptr; ++m) {
        if (name == m->name) return m;
    }
    return nullptr;
}

}  // namespace zev
