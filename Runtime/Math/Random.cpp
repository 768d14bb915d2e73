#include "Runtime/Math/Random.h"

#include "Runtime/Math/SimdKernels.h"

#include <bit>
#include <ctime>

#if ZANTH_MATH_SSE
#include <emmintrin.h>
#endif

namespace
{
// The float nearest 1 / 8388607, so that the largest 23-bit value maps to exactly 1.
constexpr float kRandomFloatScale = std::bit_cast<float>(0x34000001u);
constexpr uint32_t kRandomFloatMask = 0x7FFFFF;
constexpr uint32_t kSimdRandomLaneSeedStep = 367;

float RandomWordToFloat(uint32_t word)
{
    return float(word & kRandomFloatMask) * kRandomFloatScale;
}
}

float Rand::GetFloat()
{
    return RandomWordToFloat(Get());
}

float Rand::Range(float min, float max)
{
    const float e = GetFloat();
    return min * e + (1.0f - e) * max;
}

int Rand::Range(int min, int max)
{
    // The differences are taken unsigned, so the full int range neither overflows nor divides by 0.
    if (min < max)
        return int(uint32_t(min) + Get() % (uint32_t(max) - uint32_t(min)));
    if (min > max)
        return int(uint32_t(min) - Get() % (uint32_t(min) - uint32_t(max)));
    return min;
}

void Rand::GetState(uint32_t state[4]) const
{
    state[0] = x;
    state[1] = y;
    state[2] = z;
    state[3] = w;
}

void Rand::SetState(const uint32_t state[4])
{
    x = state[0];
    y = state[1];
    z = state[2];
    w = state[3];
}

namespace RandomDetail
{
constinit Rand g_GlobalRandom;
constinit bool g_GlobalRandomSeeded = false;

__attribute__((noinline, cold)) Rand& SeedGlobalRandom()
{
    g_GlobalRandom.SetSeed(uint32_t(time(nullptr)));
    g_GlobalRandomSeeded = true;
    return g_GlobalRandom;
}
} // namespace RandomDetail

void SimdRandom::SetSeed(const uint32_t& seed)
{
    const uint32_t first = seed;
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        x[lane] = first + kSimdRandomLaneSeedStep * lane;
        y[lane] = x[lane] * Rand::kSeedMultiplier + 1;
        z[lane] = y[lane] * Rand::kSeedMultiplier + 1;
        w[lane] = z[lane] * Rand::kSeedMultiplier + 1;
    }
}

void SimdRandom::Get(uint32_t out[4])
{
#if ZANTH_MATH_SSE
    math_kernels::SimdRandomGetSimd(*this, out);
#else
    math_kernels::SimdRandomGetScalar(*this, out);
#endif
}

void SimdRandom::GetFloat(float out[4])
{
    uint32_t words[4];
    Get(words);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = RandomWordToFloat(words[lane]);
}

namespace math_kernels
{
void SimdRandomGetScalar(SimdRandom& random, uint32_t out[4])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t t = random.x[lane] ^ (random.x[lane] << 11);
        random.x[lane] = random.y[lane];
        random.y[lane] = random.z[lane];
        random.z[lane] = random.w[lane];
        random.w[lane] = random.w[lane] ^ (random.w[lane] >> 19) ^ t ^ (t >> 8);
        out[lane] = random.w[lane];
    }
}

void SimdRandomGetSimd(SimdRandom& random, uint32_t out[4])
{
#if ZANTH_MATH_SSE
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.x));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.y));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.z));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.w));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i next = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.x), y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.y), z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.z), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.w), next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), next);
#else
    SimdRandomGetScalar(random, out);
#endif
}
}
