// The size at which a kept picture is handed out for a requested width: the width asked for, or the
// picture's own size, shrunk in proportion until both sides are within the bound.
#include <gtest/gtest.h>

#include <climits>

#include "core/output_size.h"

namespace {

TEST(OutputSize, TheAskedWidthWithinTheBoundAndTheLargestPictureBeyondIt) {
    const struct {
        cv::Size picture;
        int width;
        cv::Size expected;
    } cases[] = {
        {{233, 300}, 200, {200, 257}},        // height 257.5, truncated
        {{233, 300}, 0, {233, 300}},          // no width: the picture's own size
        {{300, 233}, -7, {300, 233}},
        {{400, 300}, 4096, {4096, 3072}},     // at the bound
        {{400, 300}, 4097, {4096, 3072}},     // beyond it: the bound's width
        {{400, 300}, 100000, {4096, 3072}},
        {{400, 300}, INT_MAX, {4096, 3072}},
        {{233, 300}, 4096, {3181, 4095}},     // taller than wide: the height meets the bound first
        {{233, 300}, 20000, {3181, 4095}},
        {{5000, 100}, 0, {4096, 81}},         // an own size beyond the bound shrinks too
        {{100, 5000}, 0, {81, 4050}},
        {{4096, 4096}, 4096, {4096, 4096}},
        {{1, 10000}, 0, {1, 4096}},           // a sliver keeps one column
        {{4000, 1}, 100, {100, 1}},           // and one row
        {{0, 0}, 100, {0, 0}},                // nothing to hand out
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zev::output_size(c.picture, c.width), c.expected) << c.picture << " at width " << c.width;
    }
}

}  // namespace
