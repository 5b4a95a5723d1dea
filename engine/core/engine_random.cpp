/*
 * One process-wide Mersenne Twister, randomly seeded on first use; seed_engine_rng makes its
 * sequence repeatable.
 */
#include "core/engine_random.h"

namespace zev {

std::mt19937& engine_rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

void seed_engine_rng(std::uint32_t seed) { engine_rng().seed(seed); }

}  // namespace zev
