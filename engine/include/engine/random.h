// The random source behind deals, notes and decoys: arc4random semantics (uniform 32-bit).
// The platform's arc4random by default; a fixed generator when seeded (same seed, same game).
#pragma once

#include <cstdint>

namespace eng {

uint32_t arc4random();
/// From now on draws come from a fixed generator seeded with seed.
void seedRandom(uint64_t seed);
/// Back to the platform's source.
void unseedRandom();

}  // namespace eng
