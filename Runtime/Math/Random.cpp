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

// Three steps of the seeding chain collapse into one multiply and add: x * M^3 + (M^2 + M + 1).
constexpr uint32_t kSeedChainMultiplier = Rand::kSeedMultiplier * Rand::kSeedMultiplier * Rand::kSeedMultiplier;
constexpr uint32_t kSeedChainAddend = Rand::kSeedMultiplier * Rand::kSeedMultiplier + Rand::kSeedMultiplier + 1u;

float Random01FromSeed(uint32_t seed)
{
    const uint32_t w = seed * kSeedChainMultiplier + kSeedChainAddend;
    const uint32_t t = seed ^ (seed << 11);
    return RandomWordToFloat(w ^ (w >> 19) ^ t ^ (t >> 8));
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
#if ZANTH_MATH_SSE
    // The 23-bit values convert exactly, so the vector form equals RandomWordToFloat lane by lane.
    const __m128i mantissa = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)),
                                           _mm_set1_epi32(int(kRandomFloatMask)));
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_set1_ps(kRandomFloatScale)));
#else
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = RandomWordToFloat(words[lane]);
#endif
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

void SimdRandom::Float01FromSeeds(const uint32_t seeds[4], float out[4])
{
#if ZANTH_MATH_SSE
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds));
    // SSE2 multiplies only the even 32-bit lanes; the odd ones go through a shift and are merged back.
    const __m128i multiplier = _mm_set1_epi32(int(kSeedChainMultiplier));
    const __m128i even = _mm_mul_epu32(x, multiplier);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), multiplier);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    const __m128i w = _mm_add_epi32(product, _mm_set1_epi32(int(kSeedChainAddend)));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i word = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128i mantissa = _mm_and_si128(word, _mm_set1_epi32(int(kRandomFloatMask)));
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_set1_ps(kRandomFloatScale)));
#else
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = Random01FromSeed(seeds[lane]);
#endif
}
