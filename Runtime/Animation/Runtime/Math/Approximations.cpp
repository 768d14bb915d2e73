#include "Runtime/Animation/Runtime/Math/Approximations.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
float TurnPolynomial(float u)
{
    const float u2 = u * u;
    return u * (6.283185f + u2 * (-41.34166f + u2 * (81.60182f + u2 * (-76.56862f + u2 * 39.657032f))));
}

// atan on [0, 1].
float AtanUnit(float t)
{
    const float t2 = t * t;
    return t * (0.99999946f +
                t2 * (-0.3332646f +
                      t2 * (0.19881524f + t2 * (-0.13487266f + t2 * (0.08387136f + t2 * (-0.037013143f + t2 * 0.007862508f))))));
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, 4);
    return value;
}
}

float SinTurns(float turns)
{
    const float shifted = turns - 0.25f;
    return TurnPolynomial(0.25f - std::fabs(shifted - std::rint(shifted)));
}

float CosTurns(float turns)
{
    return TurnPolynomial(0.25f - std::fabs(turns - std::rint(turns)));
}

float RefinedReciprocal(float x)
{
    const float e = 1.0f / x;
    const float e1 = (2.0000005f - x * e) * e;
    const float e2 = (2.0f - x * e1) * e1;
    return std::isnan(e2) ? e : e2;
}

float ApproxAtan(float t)
{
    const float magnitude = std::fabs(t);
    const float result = magnitude > 1.0f ? 1.5707964f - AtanUnit(RefinedReciprocal(magnitude)) : AtanUnit(magnitude);
    return std::copysign(result, t);
}

float ApproxAtan2(float y, float x)
{
    const float a = ApproxAtan(std::fabs(y / x));
    return std::copysign(x < 0.0f ? 3.1415927f - a : a, y);
}

float ApproxPow4(float r)
{
    const uint32_t bits = FloatBits(r) & 0x7FFFFFFFu;
    const int32_t k = static_cast<int32_t>(bits >> 23) - 127;
    const float f = BitsFloat((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
    const float log2r = static_cast<float>(k) + f * (1.4379071f + f * (-0.6322882f + f * 0.19438113f));
    float y = 4.0f * log2r;
    if (!(y > -127.0f))
        y = -127.0f;
    const float whole = std::floor(y);
    const float g = y - whole;
    int32_t exponent = static_cast<int32_t>(whole) + 127;
    if (exponent > 255)
        exponent = 255;
    return BitsFloat(static_cast<uint32_t>(exponent) << 23) * (1.0f + g * (0.6822701f + g * 0.31772992f));
}

float ApproxAcos(float c)
{
    return ApproxAtan2(std::sqrt(1.0f - c * c), c);
}
