#pragma once
// The arithmetic of the emission shapes: the four-lane random primitives over the shape module's
// generator and the polynomial sine, cosine, arctangent and cube root whose results every particle
// position depends on. They are kept to fixed single-precision formulas so that one seed gives the
// same particles on every machine; the library functions would not.

#include <cstdint>

struct SimdRandom;

namespace EmissionShapes
{
// 2π as the float the shapes draw their angles in.
inline constexpr float kTwoPi = 6.2831855f;

// The polynomial cosine and sine (period-reduced, odd polynomial over a quarter turn).
float Cos(float x);
float Sin(float x);
// The four-quadrant arctangent from the polynomial arctangent on [0, 1].
float Atan2(float y, float x);
// The cube root as 2^(log2(v) / 3) from low-order polynomials; v is positive.
float Cbrt(float v);

// One step of all four lanes: the unit values, each in [0, 1] with both ends reachable.
void Unit(SimdRandom& random, float u[4]);
// One step: a * u + b * (1 - u) per lane (u = 1 gives a, u = 0 gives b).
void Range(SimdRandom& random, float a, float b, float out[4]);
// Lane 0's ends decide the case and the modulus for every lane; equal ends take no step.
void RangeInt(SimdRandom& random, int32_t a, int32_t b, int32_t out[4]);
// One step: a point on the unit circle.
void OnCircle(SimdRandom& random, float x[4], float y[4]);
// Two steps: a point on the unit sphere (z first, then the angle).
void OnSphere(SimdRandom& random, float x[4], float y[4], float z[4]);
// Two steps: a point in the unit disc at the square root of Range(a, b) from the centre.
void InDisc(SimdRandom& random, float a, float b, float x[4], float y[4]);
// Three steps: a point in the unit ball at the cube root of Range(a, b) from the centre.
void InSphere(SimdRandom& random, float a, float b, float x[4], float y[4], float z[4]);

// Scales (x, y, z) to unit length when its squared length exceeds 1e-5, else replaces it by the
// fallback. The reciprocal square root takes one Newton step, as the four-wide estimate needs.
void Normalize(float& x, float& y, float& z, float fx, float fy, float fz);
} // namespace EmissionShapes
