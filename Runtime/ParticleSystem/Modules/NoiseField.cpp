#include "Runtime/ParticleSystem/Modules/NoiseField.h"

#include "Runtime/Math/PerlinNoise.h"

#include <emmintrin.h>

namespace
{
constexpr float kDiagonal = 0.70710677f;
constexpr float kScale1D = 2.0f;
constexpr float kScale2D = 1.4142135f;
} // namespace

const float kNoiseGradients1D[2] = {1.0f, -1.0f};
const float kNoiseGradients2D[8][2] = {{1.0f, 0.0f},       {-1.0f, 0.0f},       {0.0f, 1.0f},
                                       {0.0f, -1.0f},      {kDiagonal, kDiagonal}, {-kDiagonal, kDiagonal},
                                       {kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal}};
const float kNoiseGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                        {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                        {1, 1, 0},  {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

namespace NoiseFieldDetail
{
// Four lanes with the arithmetic operators of a float, so that one template serves both forms
// with the same operations in the same order.
struct F4
{
    __m128 v;
    F4() = default;
    F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {}
};
inline F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
inline F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
inline F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
inline F4 operator/(F4 a, F4 b) { return _mm_div_ps(a.v, b.v); }

// cvttss2si without the undefined cast: NaN and everything out of range give INT32_MIN, as the
// four-lane conversion does.
inline int32_t TruncateToInt(float x)
{
    if (!(x > -2147483904.0f && x < 2147483648.0f))
        return INT32_MIN;
    return int32_t(x);
}

inline float Floor(float x)
{
    const float X = float(TruncateToInt(x));
    return X > x ? X - 1.0f : X;
}
inline F4 Floor(F4 x)
{
    const __m128 X = _mm_cvtepi32_ps(_mm_cvttps_epi32(x.v));
    const __m128 above = _mm_cmpgt_ps(X, x.v);
    return _mm_sub_ps(X, _mm_and_ps(above, _mm_set1_ps(1.0f)));
}

template<class V>
V Fade(V t)
{
    return ((t * t) * t) * ((V(6.0f) * t - V(15.0f)) * t + V(10.0f));
}

template<class V>
V FadeDerivative(V t)
{
    return (V(30.0f) * (t * t)) * ((t - V(2.0f)) * t + V(1.0f));
}

// One coordinate on the lattice: the cell (floor of c * f) and the fraction within it.
template<class V>
void Lattice(V c, V f, V& cell, V& fraction)
{
    const V x = c * f;
    cell = Floor(x);
    fraction = x - cell;
}

// The lattice indices of a cell, lane by lane.
inline void CellIndices(float cell, int32_t index[1])
{
    index[0] = TruncateToInt(cell) & kNoiseLatticeMask;
}
inline void CellIndices(F4 cell, int32_t index[4])
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(cell.v));
    for (int k = 0; k < 4; ++k)
        index[k] &= kNoiseLatticeMask;
}

template<class V>
constexpr int kLanes = 1;
template<>
constexpr int kLanes<F4> = 4;

template<class V>
V LoadLanes(const float* lanes);
template<>
inline float LoadLanes<float>(const float* lanes)
{
    return lanes[0];
}
template<>
inline F4 LoadLanes<F4>(const float* lanes)
{
    return _mm_loadu_ps(lanes);
}

template<class V>
struct Pair
{
    V p;
    V q;
};

template<class V>
Pair<V> Derivatives1D(V c0, V f)
{
    constexpr int N = kLanes<V>;
    const int32_t* P = GetPerlinPermutationTable();
    V cell, t;
    Lattice(c0, f, cell, t);
    int32_t I[N];
    CellIndices(cell, I);
    float g0s[N], g1s[N];
    for (int k = 0; k < N; ++k)
    {
        g0s[k] = kNoiseGradients1D[P[I[k]] & 1];
        g1s[k] = kNoiseGradients1D[P[I[k] + 1] & 1];
    }
    const V g0 = LoadLanes<V>(g0s), g1 = LoadLanes<V>(g1s);
    const V n = g0 + Fade(t) * (g1 - g0) + FadeDerivative(t) * (g1 * (t - V(1.0f)) - g0 * t);
    return Pair<V>{V(kScale1D) * f * n, V(0.0f)};
}

template<class V>
Pair<V> Derivatives2D(V c0, V c1, V f)
{
    constexpr int N = kLanes<V>;
    const int32_t* P = GetPerlinPermutationTable();
    V cell0, cell1, t0, t1;
    Lattice(c0, f, cell0, t0);
    Lattice(c1, f, cell1, t1);
    int32_t I0[N], I1[N];
    CellIndices(cell0, I0);
    CellIndices(cell1, I1);
    // Corner order 00, 10, 01, 11; x then y of each gradient.
    float g[4][2][N];
    for (int k = 0; k < N; ++k)
    {
        const int32_t A = P[I0[k]] + I1[k];
        const int32_t B = P[I0[k] + 1] + I1[k];
        const int32_t hashes[4] = {P[A], P[B], P[A + 1], P[B + 1]};
        for (int c = 0; c < 4; ++c)
        {
            g[c][0][k] = kNoiseGradients2D[hashes[c] & 7][0];
            g[c][1][k] = kNoiseGradients2D[hashes[c] & 7][1];
        }
    }
    V gx[4], gy[4];
    for (int c = 0; c < 4; ++c)
    {
        gx[c] = LoadLanes<V>(g[c][0]);
        gy[c] = LoadLanes<V>(g[c][1]);
    }
    const V one(1.0f);
    const V u = Fade(t0), v = Fade(t1), du = FadeDerivative(t0), dv = FadeDerivative(t1);
    const V iu = one - u, iv = one - v;
    const V s0 = t0 - one, s1 = t1 - one;
    const V n00 = gx[0] * t0 + gy[0] * t1;
    const V n10 = gx[1] * s0 + gy[1] * t1;
    const V n01 = gx[2] * t0 + gy[2] * s1;
    const V n11 = gx[3] * s0 + gy[3] * s1;
    const V w00 = iu * iv, w10 = u * iv, w01 = iu * v, w11 = u * v;
    const V d0 = (w00 * gx[0] + w10 * gx[1] + w01 * gx[2] + w11 * gx[3]) + du * (iv * (n10 - n00) + v * (n11 - n01));
    const V d1 = (w00 * gy[0] + w10 * gy[1] + w01 * gy[2] + w11 * gy[3]) + dv * (iu * (n01 - n00) + u * (n11 - n10));
    const V scale = V(kScale2D) * f;
    return Pair<V>{scale * d0, scale * d1};
}

template<class V>
Pair<V> Derivatives3D(V c0, V c1, V c2, V f)
{
    constexpr int N = kLanes<V>;
    const int32_t* P = GetPerlinPermutationTable();
    V cell0, cell1, cell2, t0, t1, t2;
    Lattice(c0, f, cell0, t0);
    Lattice(c1, f, cell1, t1);
    Lattice(c2, f, cell2, t2);
    int32_t I0[N], I1[N], I2[N];
    CellIndices(cell0, I0);
    CellIndices(cell1, I1);
    CellIndices(cell2, I2);
    // Corner c has offsets (c & 1, (c >> 1) & 1, c >> 2).
    float g[8][3][N];
    for (int k = 0; k < N; ++k)
    {
        const int32_t A = P[I0[k]] + I1[k];
        const int32_t B = P[I0[k] + 1] + I1[k];
        const int32_t AA = P[A] + I2[k], AB = P[A + 1] + I2[k];
        const int32_t BA = P[B] + I2[k], BB = P[B + 1] + I2[k];
        const int32_t hashes[8] = {P[AA], P[BA], P[AB], P[BB], P[AA + 1], P[BA + 1], P[AB + 1], P[BB + 1]};
        for (int c = 0; c < 8; ++c)
            for (int axis = 0; axis < 3; ++axis)
                g[c][axis][k] = kNoiseGradients3D[hashes[c] & 15][axis];
    }
    const V one(1.0f);
    const V s[2][3] = {{t0, t1, t2}, {t0 - one, t1 - one, t2 - one}};
    V n[8], gx[8], gy[8];
    for (int c = 0; c < 8; ++c)
    {
        gx[c] = LoadLanes<V>(g[c][0]);
        gy[c] = LoadLanes<V>(g[c][1]);
        const V gz = LoadLanes<V>(g[c][2]);
        n[c] = gx[c] * s[c & 1][0] + gy[c] * s[(c >> 1) & 1][1] + gz * s[c >> 2][2];
    }
    const V u = Fade(t0), v = Fade(t1), w = Fade(t2);
    const V du = FadeDerivative(t0), dv = FadeDerivative(t1);
    const V wx[2] = {one - u, u}, wy[2] = {one - v, v}, wz[2] = {one - w, w};
    V sumX = V(0.0f), sumY = V(0.0f), slopeX = V(0.0f), slopeY = V(0.0f);
    for (int c = 0; c < 8; ++c)
    {
        const int x = c & 1, y = (c >> 1) & 1, z = c >> 2;
        const V weight = wx[x] * wy[y] * wz[z];
        sumX = sumX + weight * gx[c];
        sumY = sumY + weight * gy[c];
        // Each pair of corners along an axis once: the far corner minus the near one.
        if (x == 1)
            slopeX = slopeX + wy[y] * wz[z] * (n[c] - n[c - 1]);
        if (y == 1)
            slopeY = slopeY + wx[x] * wz[z] * (n[c] - n[c - 2]);
    }
    return Pair<V>{f * (sumX + du * slopeX), f * (sumY + dv * slopeY)};
}

// The octave sum over one of the forms above: octave(frequency) gives that octave's pair.
template<class V, class Octave>
Pair<V> Fractal(V f, int32_t octaves, V octaveScale, V octaveMultiplier, Octave octave)
{
    Pair<V> sum = octave(f);
    V amplitude(1.0f), total(1.0f), frequency = f;
    for (int32_t k = 1; k < octaves; ++k)
    {
        amplitude = amplitude * octaveMultiplier;
        total = total + amplitude;
        frequency = frequency * octaveScale;
        const Pair<V> next = octave(frequency);
        sum.p = sum.p + amplitude * next.p;
        sum.q = sum.q + amplitude * next.q;
    }
    return Pair<V>{sum.p / total, sum.q / total};
}

inline NoiseDerivatives4 Out(Pair<F4> pair)
{
    return NoiseDerivatives4{pair.p.v, pair.q.v};
}
inline noise_scalar::Derivatives Out(Pair<float> pair)
{
    return noise_scalar::Derivatives{pair.p, pair.q};
}
} // namespace NoiseFieldDetail

using namespace NoiseFieldDetail;

NoiseDerivatives4 NoiseDerivatives1D(__m128 c0, __m128 f)
{
    return Out(Derivatives1D<F4>(c0, f));
}

NoiseDerivatives4 NoiseDerivatives2D(__m128 c0, __m128 c1, __m128 f)
{
    return Out(Derivatives2D<F4>(c0, c1, f));
}

NoiseDerivatives4 NoiseDerivatives3D(__m128 c0, __m128 c1, __m128 c2, __m128 f)
{
    return Out(Derivatives3D<F4>(c0, c1, c2, f));
}

NoiseDerivatives4 FractalNoiseDerivatives1D(__m128 c0, __m128 f, int32_t octaves, __m128 octaveScale,
                                            __m128 octaveMultiplier)
{
    return Out(Fractal<F4>(f, octaves, octaveScale, octaveMultiplier, [&](F4 phi) { return Derivatives1D<F4>(c0, phi); }));
}

NoiseDerivatives4 FractalNoiseDerivatives2D(__m128 c0, __m128 c1, __m128 f, int32_t octaves, __m128 octaveScale,
                                            __m128 octaveMultiplier)
{
    return Out(Fractal<F4>(f, octaves, octaveScale, octaveMultiplier,
                           [&](F4 phi) { return Derivatives2D<F4>(c0, c1, phi); }));
}

NoiseDerivatives4 FractalNoiseDerivatives3D(__m128 c0, __m128 c1, __m128 c2, __m128 f, int32_t octaves,
                                            __m128 octaveScale, __m128 octaveMultiplier)
{
    return Out(Fractal<F4>(f, octaves, octaveScale, octaveMultiplier,
                           [&](F4 phi) { return Derivatives3D<F4>(c0, c1, c2, phi); }));
}

namespace noise_scalar
{
Derivatives NoiseDerivatives1D(float c0, float f)
{
    return Out(Derivatives1D<float>(c0, f));
}

Derivatives NoiseDerivatives2D(float c0, float c1, float f)
{
    return Out(Derivatives2D<float>(c0, c1, f));
}

Derivatives NoiseDerivatives3D(float c0, float c1, float c2, float f)
{
    return Out(Derivatives3D<float>(c0, c1, c2, f));
}

Derivatives FractalNoiseDerivatives1D(float c0, float f, int32_t octaves, float octaveScale, float octaveMultiplier)
{
    return Out(Fractal<float>(f, octaves, octaveScale, octaveMultiplier,
                              [&](float phi) { return Derivatives1D<float>(c0, phi); }));
}

Derivatives FractalNoiseDerivatives2D(float c0, float c1, float f, int32_t octaves, float octaveScale,
                                      float octaveMultiplier)
{
    return Out(Fractal<float>(f, octaves, octaveScale, octaveMultiplier,
                              [&](float phi) { return Derivatives2D<float>(c0, c1, phi); }));
}

Derivatives FractalNoiseDerivatives3D(float c0, float c1, float c2, float f, int32_t octaves, float octaveScale,
                                      float octaveMultiplier)
{
    return Out(Fractal<float>(f, octaves, octaveScale, octaveMultiplier,
                              [&](float phi) { return Derivatives3D<float>(c0, c1, c2, phi); }));
}
} // namespace noise_scalar
