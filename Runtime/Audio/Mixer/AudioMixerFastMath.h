#pragma once
// The mixer's decibel arithmetic: cheap single-precision approximations of log2 and exp2 that every
// group volume, wet level and fader coefficient goes through, so that a frame of parameter changes
// costs no calls to the standard power function. Results are exact at the points that matter to
// scripts: 0 dB is a gain of exactly 1, -80 dB and below exactly 0. Pure functions, any thread.

#include <cmath>
#include <cstdint>
#include <cstring>

// log2 of a positive x = 2^E x (1 + f): E plus a cubic in f.
inline float FastLog2(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu) - 127;
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float f = mantissa - 1.0f;
    return static_cast<float>(exponent) + 1.4379071f * f + f * f * (0.19438113f * f - 0.6322882f);
}

// 2^y as 2^n (built from its exponent bits) times a quadratic in the fraction y - n.
inline float FastExp2(float y)
{
    if (std::isnan(y))
        return y;
    if (y < -127.0f)
        y = -127.0f;
    // Past the largest exponent the bits would wrap into a small number: infinity is the honest answer.
    if (y >= 129.0f)
        return INFINITY;
    int32_t n = static_cast<int32_t>(nearbyintf(y));
    if (static_cast<float>(n) > y)
        n -= 1;
    const float f = y - static_cast<float>(n);
    const uint32_t powerBits = static_cast<uint32_t>(n + 127) << 23;
    float power;
    memcpy(&power, &powerBits, sizeof(power));
    return power * (1.0f + 0.6822701f * f + 0.31772992f * f * f);
}

inline float FastPow(float base, float exponent)
{
    return FastExp2(exponent * FastLog2(base));
}

// The linear gain of a level in decibels; -80 dB is the mixer's silence.
inline float MixerDecibelsToGain(float decibels)
{
    if (decibels <= -80.0f)
        return 0.0f;
    return FastPow(10.0f, decibels * 0.05f);
}
