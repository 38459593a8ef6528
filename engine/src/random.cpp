// The random source: the C library's arc4random, or a seeded xoshiro256** for
// reproducible games.
#include "engine/random.h"

#include <cstdlib>
#ifdef __EMSCRIPTEN__
#include <unistd.h>

#include <random>
#endif

namespace eng {
namespace {

#ifdef __EMSCRIPTEN__
// The browser build's C library has no arc4random; its getentropy draws on the browser's
// cryptographic source, the same kind of source arc4random uses elsewhere.
uint32_t systemRandom() {
    uint32_t v = 0;
    if (getentropy(&v, sizeof v) == 0) return v;
    static std::random_device fallback;
    return static_cast<uint32_t>(fallback());
}
#else
uint32_t systemRandom() { return ::arc4random(); }
#endif

struct Seeded {
    bool on = false;
    uint64_t s[4] = {};
};

Seeded& state() {
    static Seeded st;
    return st;
}

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t next(uint64_t* s) {
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

}  // namespace

uint32_t arc4random() {
    Seeded& st = state();
    if (!st.on) return systemRandom();
    return static_cast<uint32_t>(next(st.s) >> 32);
}

void seedRandom(uint64_t seed) {
    Seeded& st = state();
    uint64_t x = seed;
    for (uint64_t& w : st.s) w = splitmix64(x);
    st.on = true;
}

void unseedRandom() { state().on = false; }

}  // namespace eng
