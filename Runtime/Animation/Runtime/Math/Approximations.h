#pragma once
// The fixed polynomials the animation runtime evaluates instead of the system's math library, so
// that sines, arc tangents and the limb solvers' fourth powers are the same bytes on every machine.
// Results lie within float rounding of the exact functions over the ranges stated. Pure functions;
// any thread.

// sin(2π·turns) and cos(2π·turns), from p(u) = u × (6.283185 − 41.34166u² + 81.60182u⁴ − 76.56862u⁶
// + 39.657032u⁸) on [−0.25, 0.25]: cos(2πy) = p(0.25 − |y − nearest(y)|) and
// sin(2πy) = p(0.25 − |y − 0.25 − nearest(y − 0.25)|).
float SinTurns(float turns);
float CosTurns(float turns);

// atan(t) = t × (0.99999946 − 0.3332646t² + 0.19881524t⁴ − 0.13487266t⁶ + 0.08387136t⁸
// − 0.037013143t¹⁰ + 0.007862508t¹²) for 0 ≤ t ≤ 1, 1.5707964 − atan(1/t) above 1, odd below 0.
float ApproxAtan(float t);
// sign(y) × (π − atan(|y/x|) for x < 0, else atan(|y/x|)); the sign is y's sign bit, so that
// (±0, x < 0) gives ±π.
float ApproxAtan2(float y, float x);

// r⁴ as 2^y with y = max(4·log2 r, −127), log2 r = k + f(1.4379071 − 0.6322882f + 0.19438113f²) for
// r = 2^k(1 + f), and 2^y = 2^floor(y)(1 + 0.6822701g + 0.31772992g²) with g = y − floor(y), the
// power of two built as the float exponent floor(y) + 127: r = 0 gives exactly 0. The magnitude of r
// is used.
float ApproxPow4(float r);

// 1/x by the correctly rounded reciprocal and two refinements, e1 = (2.0000005 − x·e)·e,
// e2 = (2 − x·e1)·e1, taking e where e2 is not a number.
float RefinedReciprocal(float x);

// acos(c) = atan2(sqrt(1 − c²), c) with the arc tangent above: 0 at 1, π at −1.
float ApproxAcos(float c);
