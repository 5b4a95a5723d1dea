// Shape checks for texts with digits in them, without std::regex (which GCC 12 warns about under
// the sanitizers): in `pattern`, '9' stands for any digit and every other character for itself.
#pragma once

#include <cctype>
#include <string>

namespace zev::testdata {

inline bool has_shape(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool ok = pattern[i] == '9' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

}  // namespace zev::testdata
