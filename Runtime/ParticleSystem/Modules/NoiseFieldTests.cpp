#include "Runtime/ParticleSystem/Modules/NoiseField.h"

#include "Runtime/Math/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{

// The noise value itself, written out from its definition (nested interpolation of the corners'
// dot products by the quintic fade), so that finite differences can check the analytic derivatives.
float ReferenceFade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

int ReferenceCell(double x)
{
    return int(std::floor(x)) & 255;
}

double ReferenceNoise3D(double x, double y, double z)
{
    const int32_t* P = GetPerlinPermutationTable();
    const int X = ReferenceCell(x), Y = ReferenceCell(y), Z = ReferenceCell(z);
    const double t[3] = {x - std::floor(x), y - std::floor(y), z - std::floor(z)};
    const int A = P[X] + Y, B = P[X + 1] + Y;
    const int hashes[8] = {P[P[A] + Z], P[P[B] + Z], P[P[A + 1] + Z], P[P[B + 1] + Z],
                           P[P[A] + Z + 1], P[P[B] + Z + 1], P[P[A + 1] + Z + 1], P[P[B + 1] + Z + 1]};
    double sum = 0.0;
    for (int c = 0; c < 8; ++c)
    {
        const int k[3] = {c & 1, (c >> 1) & 1, c >> 2};
        const float* g = kNoiseGradients3D[hashes[c] & 15];
        double n = 0.0, w = 1.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            n += g[axis] * (t[axis] - k[axis]);
            const double f = ReferenceFade(float(t[axis]));
            w *= k[axis] ? f : 1.0 - f;
        }
        sum += w * n;
    }
    return sum;
}

double ReferenceNoise2D(double x, double y)
{
    const int32_t* P = GetPerlinPermutationTable();
    const int X = ReferenceCell(x), Y = ReferenceCell(y);
    const double t[2] = {x - std::floor(x), y - std::floor(y)};
    const int A = P[X] + Y, B = P[X + 1] + Y;
    const int hashes[4] = {P[A], P[B], P[A + 1], P[B + 1]};
    double sum = 0.0;
    for (int c = 0; c < 4; ++c)
    {
        const int k[2] = {c & 1, c >> 1};
        const float* g = kNoiseGradients2D[hashes[c] & 7];
        double n = 0.0, w = 1.0;
        for (int axis = 0; axis < 2; ++axis)
        {
            n += g[axis] * (t[axis] - k[axis]);
            const double f = ReferenceFade(float(t[axis]));
            w *= k[axis] ? f : 1.0 - f;
        }
        sum += w * n;
    }
    return sum;
}

double ReferenceNoise1D(double x)
{
    const int32_t* P = GetPerlinPermutationTable();
    const int X = ReferenceCell(x);
    const double t = x - std::floor(x);
    const double g0 = kNoiseGradients1D[P[X] & 1], g1 = kNoiseGradients1D[P[X + 1] & 1];
    const double f = ReferenceFade(float(t));
    return (1.0 - f) * g0 * t + f * g1 * (t - 1.0);
}

float NoiseLane(__m128 v, int k)
{
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    return lanes[k];
}

uint32_t NoiseBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}
} // namespace

TEST(NoiseField, TheTablesAreTheReferencePermutationAndTheNormalisedGradients)
{
    const int32_t* P = GetPerlinPermutationTable();
    const int32_t start[10] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(start[i], P[i]) << i;
        EXPECT_EQ(start[i], P[256 + i]) << "stored twice: " << i;
    }
    EXPECT_EQ(0.70710677f, kNoiseGradients2D[4][0]);
    EXPECT_EQ(-0.70710677f, kNoiseGradients2D[7][1]);
    EXPECT_EQ(-1.0f, kNoiseGradients3D[15][1]);
    EXPECT_EQ(-1.0f, kNoiseGradients3D[15][2]);
}

TEST(NoiseField, AtALatticePointOnlyTheFirstCornersGradientCounts)
{
    // Cell c of the first ten: the gradient's sign is the parity of the permutation's entry.
    const float signs[5] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    for (int cell = 0; cell < 5; ++cell)
    {
        for (float f : {1.0f, 2.0f, 0.5f})
        {
            const float c = float(cell) / f;
            const noise_scalar::Derivatives d = noise_scalar::NoiseDerivatives1D(c, f);
            EXPECT_EQ(2.0f * f * signs[cell], d.p) << "cell " << cell << " at frequency " << f;
            EXPECT_EQ(0.0f, d.q);
        }
    }
}

TEST(NoiseField, CellsAWholeTileApartAgree)
{
    // -0.25 and 255.75 fall into cells -1 and 255, both index 255 with fraction 0.75.
    const noise_scalar::Derivatives a1 = noise_scalar::NoiseDerivatives1D(-0.25f, 1.0f);
    const noise_scalar::Derivatives b1 = noise_scalar::NoiseDerivatives1D(255.75f, 1.0f);
    EXPECT_EQ(a1.p, b1.p);
    const noise_scalar::Derivatives a2 = noise_scalar::NoiseDerivatives2D(-0.25f, 3.5f, 1.0f);
    const noise_scalar::Derivatives b2 = noise_scalar::NoiseDerivatives2D(255.75f, 3.5f, 1.0f);
    EXPECT_EQ(a2.p, b2.p);
    EXPECT_EQ(a2.q, b2.q);
    const noise_scalar::Derivatives a3 = noise_scalar::NoiseDerivatives3D(1.125f, -0.25f, 7.5f, 1.0f);
    const noise_scalar::Derivatives b3 = noise_scalar::NoiseDerivatives3D(1.125f, 255.75f, 7.5f, 1.0f);
    EXPECT_EQ(a3.p, b3.p);
    EXPECT_EQ(a3.q, b3.q);
    EXPECT_NE(0.0f, a3.p) << "a point inside a cell has a slope";
}

TEST(NoiseField, DerivativesMatchTheNoisesSlope)
{
    // Central differences of the noise value inside one cell, times each dimension's factor.
    const double h = 1e-4;
    const float points[][3] = {{0.3f, 0.7f, 0.2f}, {5.45f, 2.1f, 9.9f}, {-3.6f, 17.25f, -0.55f}};
    for (const auto& p : points)
    {
        const double x = p[0], y = p[1], z = p[2];
        const noise_scalar::Derivatives d3 = noise_scalar::NoiseDerivatives3D(p[0], p[1], p[2], 1.0f);
        EXPECT_NEAR((ReferenceNoise3D(x + h, y, z) - ReferenceNoise3D(x - h, y, z)) / (2 * h), d3.p, 2e-3);
        EXPECT_NEAR((ReferenceNoise3D(x, y + h, z) - ReferenceNoise3D(x, y - h, z)) / (2 * h), d3.q, 2e-3);
        const noise_scalar::Derivatives d2 = noise_scalar::NoiseDerivatives2D(p[0], p[1], 1.0f);
        EXPECT_NEAR(1.4142135 * (ReferenceNoise2D(x + h, y) - ReferenceNoise2D(x - h, y)) / (2 * h), d2.p, 3e-3);
        EXPECT_NEAR(1.4142135 * (ReferenceNoise2D(x, y + h) - ReferenceNoise2D(x, y - h)) / (2 * h), d2.q, 3e-3);
        const noise_scalar::Derivatives d1 = noise_scalar::NoiseDerivatives1D(p[0], 1.0f);
        EXPECT_NEAR(2.0 * (ReferenceNoise1D(x + h) - ReferenceNoise1D(x - h)) / (2 * h), d1.p, 3e-3);
    }
    // The frequency scales the lattice and, by the chain rule, the slope.
    const noise_scalar::Derivatives slow = noise_scalar::NoiseDerivatives3D(0.6f, 1.4f, 0.4f, 1.0f);
    const noise_scalar::Derivatives fast = noise_scalar::NoiseDerivatives3D(0.3f, 0.7f, 0.2f, 2.0f);
    EXPECT_FLOAT_EQ(2.0f * slow.p, fast.p);
}

TEST(NoiseField, OctavesSumWithFallingAmplitudes)
{
    const float c[3] = {1.3f, -2.7f, 4.1f};
    const noise_scalar::Derivatives first = noise_scalar::NoiseDerivatives3D(c[0], c[1], c[2], 0.5f);
    const noise_scalar::Derivatives second = noise_scalar::NoiseDerivatives3D(c[0], c[1], c[2], 1.0f);
    const noise_scalar::Derivatives two = noise_scalar::FractalNoiseDerivatives3D(c[0], c[1], c[2], 0.5f, 2, 2.0f, 0.5f);
    EXPECT_EQ((first.p + 0.5f * second.p) / 1.5f, two.p);
    EXPECT_EQ((first.q + 0.5f * second.q) / 1.5f, two.q);
    // A multiplier of 0 leaves the first octave; so does a count of 1 or less.
    for (int32_t octaves : {4, 1, 0, -3})
    {
        const noise_scalar::Derivatives silent =
            noise_scalar::FractalNoiseDerivatives3D(c[0], c[1], c[2], 0.5f, octaves, 2.0f, octaves > 1 ? 0.0f : 0.5f);
        EXPECT_EQ(first.p, silent.p) << octaves;
        EXPECT_EQ(first.q, silent.q) << octaves;
    }
    const noise_scalar::Derivatives one1 = noise_scalar::NoiseDerivatives1D(c[0], 0.5f);
    EXPECT_EQ(one1.p, noise_scalar::FractalNoiseDerivatives1D(c[0], 0.5f, 3, 2.0f, 0.0f).p);
}

TEST(NoiseField, FourLanesGiveTheScalarTwinsBits)
{
    std::mt19937 generator(1234);
    std::uniform_real_distribution<float> spread(-300.0f, 300.0f);
    for (int round = 0; round < 200; ++round)
    {
        float c[3][4];
        for (auto& axis : c)
            for (float& lane : axis)
                lane = spread(generator);
        if (round == 0)
        {
            // Whole cells, negative halves and a point past the integer range.
            c[0][0] = 0.0f;
            c[0][1] = -0.5f;
            c[1][2] = 3e9f;
            c[2][3] = -255.75f;
        }
        const float f = round % 3 == 0 ? 0.5f : 1.7f;
        const int32_t octaves = 1 + round % 4;
        const __m128 c0 = _mm_loadu_ps(c[0]), c1 = _mm_loadu_ps(c[1]), c2 = _mm_loadu_ps(c[2]), ff = _mm_set1_ps(f);
        const __m128 scale = _mm_set1_ps(2.0f), multiplier = _mm_set1_ps(0.5f);
        const NoiseDerivatives4 lanes[6] = {
            NoiseDerivatives1D(c0, ff),
            NoiseDerivatives2D(c0, c1, ff),
            NoiseDerivatives3D(c0, c1, c2, ff),
            FractalNoiseDerivatives1D(c0, ff, octaves, scale, multiplier),
            FractalNoiseDerivatives2D(c0, c1, ff, octaves, scale, multiplier),
            FractalNoiseDerivatives3D(c0, c1, c2, ff, octaves, scale, multiplier),
        };
        for (int k = 0; k < 4; ++k)
        {
            const noise_scalar::Derivatives twins[6] = {
                noise_scalar::NoiseDerivatives1D(c[0][k], f),
                noise_scalar::NoiseDerivatives2D(c[0][k], c[1][k], f),
                noise_scalar::NoiseDerivatives3D(c[0][k], c[1][k], c[2][k], f),
                noise_scalar::FractalNoiseDerivatives1D(c[0][k], f, octaves, 2.0f, 0.5f),
                noise_scalar::FractalNoiseDerivatives2D(c[0][k], c[1][k], f, octaves, 2.0f, 0.5f),
                noise_scalar::FractalNoiseDerivatives3D(c[0][k], c[1][k], c[2][k], f, octaves, 2.0f, 0.5f),
            };
            for (int form = 0; form < 6; ++form)
            {
                EXPECT_EQ(NoiseBits(twins[form].p), NoiseBits(NoiseLane(lanes[form].p, k))) << "form " << form << ", round " << round;
                EXPECT_EQ(NoiseBits(twins[form].q), NoiseBits(NoiseLane(lanes[form].q, k))) << "form " << form << ", round " << round;
            }
        }
    }
}
