#pragma once
// The noise module's field: Ken Perlin's improved gradient noise (2002) in one, two or three
// dimensions with its quintic fade, evaluated for four points at once, returning the noise's
// partial derivatives along the first and the second coordinate rather than its value (the noise
// module builds a curl from them; the preview draws them). The lattice repeats every 256 cells and
// is hashed with the reference permutation the Perlin-noise call uses.
//
// The four lanes are computed together; only the table look-ups go lane by lane. Every function
// has a scalar twin that performs the same operations in the same order and so gives the same bits.
// Pure functions of their inputs and of constant tables: any thread, no allocation.

#include <cstdint>
#include <xmmintrin.h>

// The gradients of the lattice corners, in the order the corner hashes index them (hash AND 1, 7,
// 15): +1 and -1; the four axes and the four normalised diagonals; the twelve cube-edge directions
// and four of them again.
extern const float kNoiseGradients1D[2];
extern const float kNoiseGradients2D[8][2];
extern const float kNoiseGradients3D[16][3];
// The lattice index of a cell: its whole-number coordinate masked to 0..255.
inline constexpr int32_t kNoiseLatticeMask = 255;

// The derivatives of four points: p along the first coordinate, q along the second (0 in one
// dimension), each scaled by the frequency and a fixed factor per dimension (2, the square root of
// 2, 1).
struct NoiseDerivatives4
{
    __m128 p;
    __m128 q;
};

NoiseDerivatives4 NoiseDerivatives1D(__m128 c0, __m128 f);
NoiseDerivatives4 NoiseDerivatives2D(__m128 c0, __m128 c1, __m128 f);
// Needs all three coordinates, but derives along the first two only.
NoiseDerivatives4 NoiseDerivatives3D(__m128 c0, __m128 c1, __m128 c2, __m128 f);

// Octave sums at the same coordinates: each further octave's amplitude is the last one's times
// octaveMultiplier and its frequency the last one's times octaveScale; the sum is divided by the
// total amplitude. An octave count of 1 or less gives the first octave alone.
NoiseDerivatives4 FractalNoiseDerivatives1D(__m128 c0, __m128 f, int32_t octaves, __m128 octaveScale,
                                            __m128 octaveMultiplier);
NoiseDerivatives4 FractalNoiseDerivatives2D(__m128 c0, __m128 c1, __m128 f, int32_t octaves, __m128 octaveScale,
                                            __m128 octaveMultiplier);
NoiseDerivatives4 FractalNoiseDerivatives3D(__m128 c0, __m128 c1, __m128 c2, __m128 f, int32_t octaves,
                                            __m128 octaveScale, __m128 octaveMultiplier);

// The scalar twins, one point at a time.
namespace noise_scalar
{
struct Derivatives
{
    float p;
    float q;
};

Derivatives NoiseDerivatives1D(float c0, float f);
Derivatives NoiseDerivatives2D(float c0, float c1, float f);
Derivatives NoiseDerivatives3D(float c0, float c1, float c2, float f);
Derivatives FractalNoiseDerivatives1D(float c0, float f, int32_t octaves, float octaveScale, float octaveMultiplier);
Derivatives FractalNoiseDerivatives2D(float c0, float c1, float f, int32_t octaves, float octaveScale,
                                      float octaveMultiplier);
Derivatives FractalNoiseDerivatives3D(float c0, float c1, float c2, float f, int32_t octaves, float octaveScale,
                                      float octaveMultiplier);
} // namespace noise_scalar
