// The engine's own random numbers (the action road draws its sequence from here), kept apart from the
// process-wide rand() so callers and the engine do not disturb each other.
#pragma once

#include <cstdint>
#include <random>

namespace zev {

std::mt19937& engine_rng();

// Restarts the generator from a fixed seed (tests).
void seed_engine_rng(std::uint32_t seed);

}  // namespace zev
