#include "Runtime/ParticleSystem/Modules/EmissionShapes.h"

#include "Runtime/Math/Random.h"

#include <cmath>

namespace EmissionShapes
{
namespace
{
float QuarterTurnPolynomial(float t)
{
    const float y = 0.25f - std::fabs(t - std::nearbyint(t));
    const float y2 = y * y;
    return y * (6.283185f + y2 * (-41.34166f + y2 * (81.60182f + y2 * (-76.56862f + y2 * 39.657032f))));
}

float AtanUnit(float x)
{
    const float x2 = x * x;
    return x * (0.99999946f +
                x2 * (-0.3332646f +
                      x2 * (0.19881524f +
                            x2 * (-0.13487266f + x2 * (0.08387136f + x2 * (-0.037013143f + x2 * 0.007862508f))))));
}
} // namespace

float Cos(float x)
{
    return QuarterTurnPolynomial(x * 0.15915494f);
}

float Sin(float x)
{
    return QuarterTurnPolynomial(x * 0.15915494f - 0.25f);
}

float Atan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float big = ax > ay ? ax : ay;
    if (!(big > 0.0f))
        return 0.0f;
    const float small = ax > ay ? ay : ax;
    float r = AtanUnit(small / big);
    if (ay > ax)
        r = 1.5707964f - r;
    if (x < 0.0f)
        r = 3.1415927f - r;
    return y < 0.0f ? -r : r;
}

float Cbrt(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    int e = 0;
    // frexp gives v = m * 2^e with m in [0.5, 1); the formula wants 1 + f in [1, 2).
    const float m = std::frexp(v, &e);
    const float f = m * 2.0f - 1.0f;
    const float log2v = float(e - 1) + f * (1.4379071f + f * (-0.6322882f + f * 0.19438113f));
    float third = log2v / 3.0f;
    if (third < -127.0f)
        third = -127.0f;
    const float n = std::floor(third);
    const float r = third - n;
    return std::ldexp(1.0f + r * (0.6822701f + r * 0.31772992f), int(n));
}

void Unit(SimdRandom& random, float u[4])
{
    random.GetFloat(u);
}

void Range(SimdRandom& random, float a, float b, float out[4])
{
    float u[4];
    Unit(random, u);
    for (int i = 0; i < 4; ++i)
        out[i] = a * u[i] + b * (1.0f - u[i]);
}

void RangeInt(SimdRandom& random, int32_t a, int32_t b, int32_t out[4])
{
    if (a == b)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = a;
        return;
    }
    uint32_t w[4];
    random.Get(w);
    for (int i = 0; i < 4; ++i)
    {
        if (b > a)
            out[i] = int32_t(uint32_t(a) + w[i] % uint32_t(b - a));
        else
            out[i] = int32_t(uint32_t(a) - w[i] % uint32_t(a - b));
    }
}

void OnCircle(SimdRandom& random, float x[4], float y[4])
{
    float phi[4];
    Range(random, 0.0f, kTwoPi, phi);
    for (int i = 0; i < 4; ++i)
    {
        x[i] = Cos(phi[i]);
        y[i] = Sin(phi[i]);
    }
}

void OnSphere(SimdRandom& random, float x[4], float y[4], float z[4])
{
    float phi[4];
    Range(random, -1.0f, 1.0f, z);
    Range(random, 0.0f, kTwoPi, phi);
    for (int i = 0; i < 4; ++i)
    {
        const float q = 1.0f - z[i] * z[i];
        const float s = std::sqrt(q > 0.0f ? q : 0.0f);
        x[i] = Cos(phi[i]) * s;
        y[i] = Sin(phi[i]) * s;
    }
}

void InDisc(SimdRandom& random, float a, float b, float x[4], float y[4])
{
    float phi[4];
    float r[4];
    Range(random, 0.0f, kTwoPi, phi);
    Range(random, a, b, r);
    for (int i = 0; i < 4; ++i)
    {
        const float k = std::sqrt(r[i]);
        x[i] = Cos(phi[i]) * k;
        y[i] = Sin(phi[i]) * k;
    }
}

void InSphere(SimdRandom& random, float a, float b, float x[4], float y[4], float z[4])
{
    float r[4];
    OnSphere(random, x, y, z);
    Range(random, a, b, r);
    for (int i = 0; i < 4; ++i)
    {
        const float k = Cbrt(r[i]);
        x[i] *= k;
        y[i] *= k;
        z[i] *= k;
    }
}

void Normalize(float& x, float& y, float& z, float fx, float fy, float fz)
{
    const float l2 = x * x + y * y + z * z;
    if (!(l2 > 1e-5f))
    {
        x = fx;
        y = fy;
        z = fz;
        return;
    }
    float r = 1.0f / std::sqrt(l2);
    r = r * (1.5f - 0.5f * l2 * r * r);
    x *= r;
    y *= r;
    z *= r;
}
} // namespace EmissionShapes
