// The natives of the managed class Random: every member reads and advances the engine's one global
// generator. Scripts that seed it expect the same values on every machine, and cluster nodes keep
// their generators in step by exchanging its four words, so the derived draws below are single
// precision with every operation in a fixed order (the build never contracts them into fused
// multiply-adds) and draw exactly as many words as written: one for a value or a range, two for a
// sphere or disc point, three for a ball point or a uniform rotation, four for a rotation.
//
// Main thread, like every script; the generator has no lock.

#include "Runtime/Math/Random.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
constexpr uint32_t kUnitMantissaMask = 0x7FFFFFu;
constexpr float kUnitFloatScale = std::bit_cast<float>(0x34000001u); // the float nearest 1 / 8388607
constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBu);
constexpr float kOneThird = std::bit_cast<float>(0x3EAAAAABu);
constexpr float kDegenerateLength = std::bit_cast<float>(0x3727C5ACu);

// -1..1 from one draw: (1 - t) - t.
float SignedUnit(Rand& random)
{
    const float t = random.GetFloat();
    return (1.0f - t) - t;
}

// An angle in 0..2pi from one draw, as a range from 0 to 2pi.
float Angle(Rand& random)
{
    const float t = random.GetFloat();
    return 0.0f * t + (1.0f - t) * kTwoPi;
}

// z in -1..1, the angle, and the circle's radius at that z: the first two draws of a sphere point.
struct SpherePoint
{
    float z;
    float phi;
    float r;
};

SpherePoint DrawSpherePoint(Rand& random)
{
    SpherePoint p;
    p.z = SignedUnit(random);
    p.phi = Angle(random);
    p.r = std::sqrt(1.0f - p.z * p.z);
    return p;
}

// A rotation keeps w >= 0: d is the dot product with the identity, written out.
void KeepNonNegativeW(float q[4])
{
    const float d = q[0] * 0.0f + q[1] * 0.0f + q[2] * 0.0f + q[3];
    if (d < 0.0f)
    {
        for (int i = 0; i < 4; ++i)
            q[i] = -q[i];
    }
}
} // namespace

int32_t Random_Get_Custom_PropSeed()
{
    uint32_t state[4];
    GetGlobalRandom().GetState(state);
    return int32_t(state[0]);
}

void Random_Set_Custom_PropSeed(int32_t value)
{
    GetGlobalRandom().SetSeed(uint32_t(value));
}

void Random_CUSTOM_InitState(int32_t seed)
{
    GetGlobalRandom().SetSeed(uint32_t(seed));
}

void Random_CUSTOM_INTERNAL_get_state(uint32_t* value)
{
    uint32_t state[4];
    GetGlobalRandom().GetState(state);
    for (int i = 0; i < 4; ++i)
        value[i] = state[i];
}

void Random_CUSTOM_INTERNAL_set_state(const uint32_t* value)
{
    const uint32_t state[4] = {value[0], value[1], value[2], value[3]};
    GetGlobalRandom().SetState(state);
}

float Random_CUSTOM_Range(float min, float max)
{
    return GetGlobalRandom().Range(min, max);
}

int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max)
{
    return GetGlobalRandom().Range(min, max);
}

namespace
{
float UnitFloatOfWord(uint32_t word)
{
    return float(word & kUnitMantissaMask) * kUnitFloatScale;
}

// The first draw seeds the generator; kept apart so that the draws after it need no stack frame.
__attribute__((noinline, cold)) float UnitFloatOfFirstDraw()
{
    return UnitFloatOfWord(GetGlobalRandom().Get());
}
} // namespace

// g++ alone takes the vectoriser off per function; clang's builds are the sanitizer's, not timed.
#if defined(__clang__)
#define ZANTH_RANDOM_NO_SLP_VECTORIZE
#else
#define ZANTH_RANDOM_NO_SLP_VECTORIZE __attribute__((optimize("no-tree-slp-vectorize")))
#endif

ZANTH_RANDOM_NO_SLP_VECTORIZE float Random_Get_Custom_PropValue()
{
    // The generator's own conversion, written here with its inline step: scripts call this one in
    // loops, and the call into the generator's unit would cost as much as the step itself. Left to
    // the vectoriser, the step packs the four words into one wide store that the next draw reads
    // back word by word, which costs about 40% on this path.
    if (__builtin_expect(!IsGlobalRandomSeeded(), 0))
        return UnitFloatOfFirstDraw();
    return UnitFloatOfWord(GetGlobalRandom().Get());
}

void Random_CUSTOM_INTERNAL_get_insideUnitSphere(float* value)
{
    Rand& random = GetGlobalRandom();
    const SpherePoint p = DrawSpherePoint(random);
    const float s = std::pow(random.GetFloat(), kOneThird);
    const float result[3] = {p.r * std::cos(p.phi) * s, p.r * std::sin(p.phi) * s, p.z * s};
    for (int i = 0; i < 3; ++i)
        value[i] = result[i];
}

void Random_CUSTOM_GetRandomUnitCircle(float* output)
{
    Rand& random = GetGlobalRandom();
    const float phi = Angle(random);
    const float t = random.GetFloat();
    const float rho = std::sqrt(0.0f * t + (1.0f - t));
    output[0] = std::cos(phi) * rho;
    output[1] = rho * std::sin(phi);
}

void Random_CUSTOM_INTERNAL_get_onUnitSphere(float* value)
{
    const SpherePoint p = DrawSpherePoint(GetGlobalRandom());
    const float result[3] = {p.r * std::cos(p.phi), p.r * std::sin(p.phi), p.z};
    for (int i = 0; i < 3; ++i)
        value[i] = result[i];
}

void Random_CUSTOM_INTERNAL_get_rotation(float* value)
{
    Rand& random = GetGlobalRandom();
    float q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = SignedUnit(random);
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n < kDegenerateLength)
    {
        q[0] = 0.0f;
        q[1] = 0.0f;
        q[2] = 0.0f;
        q[3] = 1.0f;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            q[i] /= n;
        KeepNonNegativeW(q);
    }
    for (int i = 0; i < 4; ++i)
        value[i] = q[i];
}

void Random_CUSTOM_INTERNAL_get_rotationUniform(float* value)
{
    Rand& random = GetGlobalRandom();
    const float t1 = random.GetFloat();
    const float u = 0.0f * t1 + (1.0f - t1);
    const float theta1 = Angle(random);
    const float theta2 = Angle(random);
    const float r1 = std::sqrt(1.0f - u);
    const float r2 = std::sqrt(u);
    float q[4] = {r1 * std::sin(theta1), r1 * std::cos(theta1), r2 * std::sin(theta2), r2 * std::cos(theta2)};
    KeepNonNegativeW(q);
    for (int i = 0; i < 4; ++i)
        value[i] = q[i];
}
