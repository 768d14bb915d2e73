#pragma once
// The engine's pseudo-random numbers: Marsaglia's xorshift128. `Rand` is one generator (the global
// one behind the scripting Random API, and private instances such as the particle manager's);
// `SimdRandom` is four independent generators stepped together by the particle modules. The
// recurrence, the seeding and the float conversion are observable: scripts that set a seed expect
// the same sequence on every run and platform. Neither form is locked; a generator belongs to one
// thread (the global one to the main thread).

#include <cstdint>

class Rand
{
public:
    // Seeds with SetSeed(seed); constexpr, so a static generator is constant-initialised.
    constexpr explicit Rand(uint32_t seed = 0) : x(0), y(0), z(0), w(0) { SetSeed(seed); }

    constexpr void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * kSeedMultiplier + 1;
        z = y * kSeedMultiplier + 1;
        w = z * kSeedMultiplier + 1;
    }

    // The next 32-bit word.
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // 0..1 with both ends reachable, from the low 23 bits of the next word.
    float GetFloat();
    // min * e + (1 - e) * max for e = GetFloat(): e = 1 gives min, e = 0 gives max.
    float Range(float min, float max);
    // [min, max) when min < max, (max, min] when min > max, min without drawing when equal.
    int Range(int min, int max);

    // The whole state as the four words x, y, z, w.
    void GetState(uint32_t state[4]) const;
    void SetState(const uint32_t state[4]);

    static constexpr uint32_t kSeedMultiplier = 1812433253u;

private:
    uint32_t x, y, z, w;
};

// The process's generator, seeded from the calendar time in whole seconds when it is first used.
// Main thread only. Inline: scripts draw from it in loops, where a call per draw costs as much as
// the step itself.
namespace RandomDetail
{
extern Rand g_GlobalRandom;
extern bool g_GlobalRandomSeeded;
// The first use's seeding, kept out of the callers' loops.
Rand& SeedGlobalRandom();
} // namespace RandomDetail

// Whether the first use has seeded it.
inline bool IsGlobalRandomSeeded()
{
    return RandomDetail::g_GlobalRandomSeeded;
}

inline Rand& GetGlobalRandom()
{
    if (__builtin_expect(!RandomDetail::g_GlobalRandomSeeded, 0))
        return RandomDetail::SeedGlobalRandom();
    return RandomDetail::g_GlobalRandom;
}

// Four xorshift128 generators stored by component; lane i is (x[i], y[i], z[i], w[i]).
struct SimdRandom
{
    uint32_t x[4];
    uint32_t y[4];
    uint32_t z[4];
    uint32_t w[4];

    // Lane i starts from seed + 367 * i and the SetSeed chain of Rand. The seed is passed by
    // reference: callers hold it as the first lane of a four-lane value.
    void SetSeed(const uint32_t& seed);
    // Steps every lane once; out[i] is lane i's new word.
    void Get(uint32_t out[4]);
    // Steps every lane once; out[i] is lane i's float, formed as in Rand::GetFloat.
    void GetFloat(float out[4]);

    // Random01FromSeed of each of four seeds, without a generator to keep: the particle modules
    // turn four particles' seeds into their per-particle values at once.
    static void Float01FromSeeds(const uint32_t seeds[4], float out[4]);
};

// The first GetFloat of a Rand seeded with seed: 0..1, both ends reachable. A particle keeps one
// seed for its life, so seed plus a fixed offset gives it the same value in every frame.
float Random01FromSeed(uint32_t seed);
