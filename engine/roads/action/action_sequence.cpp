/*
 * Draws which actions are asked for and in what order. draw_below takes uniform integers from the
 * engine's shared generator, and rand_perm shuffles indices with it. draw_action_sequence then
 * picks from the fixed candidate triple of the alive type: one action, an ordered pair or a
 * shuffled triple.
 */
#include "roads/action/action_sequence.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>

#include "core/engine_random.h"

namespace {

// Uniform over 0 .. n - 1. Callers here pass 4, 2 or n - k, and n - k is always 2 or more inside
// rand_perm's loop.
int draw_below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(zev::engine_rng()); }

}  // namespace

std::vector<int> rand_perm(int n) {
    std::vector<int> v(static_cast<size_t>(std::max(n, 0)));
    std::iota(v.begin(), v.end(), 0);
    // Forward shuffle: for n = 3, k = 0 draws 0..2 and k = 1 draws 0..1, so all six orders are
    // equally likely. A draw of 0 leaves the element in place.
    for (int k = 0; k + 1 < n; ++k) {
        const int j = draw_below(n - k);
        if (j != 0) std::swap(v[static_cast<size_t>(k)], v[static_cast<size_t>(k + j)]);
    }
    return v;
}

namespace zev {

std::array<int, 3> alive_type_triple(int alive_type) {
    switch (alive_type) {
        case 5: case 13: return {0, 2, 3};
        case 9: return {0, 3, 1};
        case 25: return {0, 2, 4};
        case 26: return {1, 3, 4};
        case 28: return {2, 3, 4};
        default: return {0, 1, 3};  // 3, 11 and every other type
    }
}

void draw_action_sequence(int alive_num, int alive_type, int alg[3]) {
    if (alive_num == 1) {
        switch (alive_type) {
            case 0: alg[0] = draw_below(4); break;
            case 32: alg[0] = 0; break;
            case 33: alg[0] = 1; break;
            case 34: alg[0] = 3; break;
            case 35: alg[0] = 4; break;
            default: break;
        }
        return;
    }
    const std::array<int, 3> t = alive_type_triple(alive_type);
    if (alive_num == 2) {
        const bool swapped = draw_below(2) == 1;
        alg[0] = swapped ? t[1] : t[0];
        alg[1] = swapped ? t[0] : t[1];
        return;
    }
    // Any count other than 1 or 2, zero included, fills all three slots. Example: type 26 with
    // perm {2, 0, 1} gives alg = {4, 1, 3}.
    const std::vector<int> perm = rand_perm(3);
    for (int k = 0; k < 3; ++k) alg[k] = t[static_cast<size_t>(perm[static_cast<size_t>(k)])];
}

}  // namespace zev
