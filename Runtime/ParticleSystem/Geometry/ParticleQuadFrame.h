#pragma once
// What every quad writer shares, as one template over the member's corner construction and the
// layout: the set-up, the groups of four with the gather through the draw order, the world centre
// and view depth, the size clamp, the collapse of dead particles, the pivot terms, the texture
// sheet with its flips, normals, tangents, every custom stream and the two vertex layouts. Included
// by the members' sources only.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/ParticleSystem/Geometry/ParticleFourLane.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Geometry/ParticleQuadVertices.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cstring>

namespace ParticleQuadFrame
{
using namespace ParticleFourLane;

constexpr uint32_t kFlipUSeedOffset = 693089735u;
constexpr uint32_t kFlipVSeedOffset = 13945730u;
constexpr uint32_t kRandomValuesSeedOffset = 1068538453u;
constexpr float kAgeToFraction = 0.01f;
constexpr float kAgeSeedScale = 100000.0f;
constexpr float kDeadAge = 100.0f;

struct Vec3x4
{
    __m128 x, y, z;
};

inline Vec3x4 Add(const Vec3x4& a, const Vec3x4& b)
{
    return Vec3x4{_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Vec3x4 Sub(const Vec3x4& a, const Vec3x4& b)
{
    return Vec3x4{_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Vec3x4 Scale(const Vec3x4& a, __m128 s)
{
    return Vec3x4{_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)};
}
inline Vec3x4 Negate(const Vec3x4& a)
{
    const __m128 zero = _mm_setzero_ps();
    return Vec3x4{_mm_sub_ps(zero, a.x), _mm_sub_ps(zero, a.y), _mm_sub_ps(zero, a.z)};
}
inline Vec3x4 SplatVector(float x, float y, float z)
{
    return Vec3x4{Splat(x), Splat(y), Splat(z)};
}

// The quad's basis of the call: right, up and third axis.
struct QuadBasis
{
    Vec3x4 right, up, third;
};

// What a member reads of one group: half sizes (0 for dead particles), pivot terms from the
// unclamped sizes, and the rotations it needs; the world centre, the unclamped sizes and the
// particle-space position; the velocity (with the animated part) only for members that ask for it.
struct QuadGroup
{
    __m128 hx, hy, px, py, pz;
    __m128 rotX, rotY, rotZ;
    __m128 sizeX, sizeY;
    Vec3x4 center, position, velocity;
};

// The corner offsets from the centre, and for members whose normals do not follow corners 0 and 1
// the two directions the normals bend along.
struct QuadCorners
{
    Vec3x4 offset[4];
    Vec3x4 bend[2];
};

// The four corners from offsets o0, o1 and their mirror images.
inline void MirrorCorners(QuadCorners& c)
{
    c.offset[2] = Negate(c.offset[0]);
    c.offset[3] = Negate(c.offset[1]);
}

// Corner k = turned right axis * a_k + turned up axis * b_k + third axis * pz.
[[gnu::always_inline]] inline void PivotCorners(const Vec3x4& r, const Vec3x4& u, const Vec3x4& f, const QuadGroup& g, QuadCorners& c)
{
    const __m128 a0 = _mm_add_ps(_mm_sub_ps(_mm_setzero_ps(), g.hx), g.px);
    const __m128 a1 = _mm_add_ps(g.hx, g.px);
    const __m128 b1 = _mm_add_ps(g.hy, g.py);
    const __m128 b0 = _mm_add_ps(_mm_sub_ps(_mm_setzero_ps(), g.hy), g.py);
    const Vec3x4 depth = Scale(f, g.pz);
    c.offset[0] = Add(Add(Scale(r, a0), Scale(u, b1)), depth);
    c.offset[1] = Add(Add(Scale(r, a1), Scale(u, b1)), depth);
    c.offset[2] = Add(Add(Scale(r, a1), Scale(u, b0)), depth);
    c.offset[3] = Add(Add(Scale(r, a0), Scale(u, b0)), depth);
}

[[gnu::always_inline]] inline void PlainCorners(const Vec3x4& r, const Vec3x4& u, const QuadGroup& g, QuadCorners& c)
{
    const __m128 minusHx = _mm_sub_ps(_mm_setzero_ps(), g.hx);
    c.offset[0] = Add(Scale(r, minusHx), Scale(u, g.hy));
    c.offset[1] = Add(Scale(r, g.hx), Scale(u, g.hy));
    MirrorCorners(c);
}

// The turn by the negated angles, y then x then z (Ry(b) Rx(a) Rz(c)), as q[row][column] per lane.
[[gnu::always_inline]] inline void ThreeAxisTurn(const QuadGroup& g, __m128 (&q)[3][3])
{
    const __m128 zero = _mm_setzero_ps();
    __m128 sa, ca, sb, cb, sc, cc;
    FastSinCos(_mm_sub_ps(zero, g.rotX), sa, ca);
    FastSinCos(_mm_sub_ps(zero, g.rotY), sb, cb);
    FastSinCos(_mm_sub_ps(zero, g.rotZ), sc, cc);
    const __m128 sasb = _mm_mul_ps(sa, sb);
    const __m128 sacb = _mm_mul_ps(sa, cb);
    q[0][0] = _mm_add_ps(_mm_mul_ps(cb, cc), _mm_mul_ps(sasb, sc));
    q[1][0] = _mm_mul_ps(ca, sc);
    q[2][0] = _mm_sub_ps(_mm_mul_ps(sacb, sc), _mm_mul_ps(sb, cc));
    q[0][1] = _mm_sub_ps(_mm_mul_ps(sasb, cc), _mm_mul_ps(cb, sc));
    q[1][1] = _mm_mul_ps(ca, cc);
    q[2][1] = _mm_add_ps(_mm_mul_ps(sacb, cc), _mm_mul_ps(sb, sc));
    q[0][2] = _mm_mul_ps(ca, sb);
    q[1][2] = _mm_sub_ps(zero, sa);
    q[2][2] = _mm_mul_ps(ca, cb);
}

// B * Q for a 3x3 Q given by its nine lane values q[row][column].
[[gnu::always_inline]] inline void TurnBasis(const QuadBasis& b, const __m128 (&q)[3][3], Vec3x4& r, Vec3x4& u, Vec3x4& f)
{
    Vec3x4* out[3] = {&r, &u, &f};
    for (int j = 0; j < 3; ++j)
        *out[j] = Add(Add(Scale(b.right, q[0][j]), Scale(b.up, q[1][j])), Scale(b.third, q[2][j]));
}

// Everything the frame reads, as the job passes it.
struct QuadFrameInputs
{
    void* vertices;
    const ParticleRenderJobData* job;
    const ParticleRendererSettings* settings;
    const UVModule* uv;
    const ParticleStreams* streams;
    const ParticleGeometryScratch* scratch;
};

inline __m128 LoadLanes(const float* stream, const uint32_t (&index)[4], bool sorted, uint32_t i)
{
    if (!sorted)
        return _mm_load_ps(stream + i);
    return _mm_setr_ps(stream[index[0]], stream[index[1]], stream[index[2]], stream[index[3]]);
}

inline __m128i LoadSeeds(const uint32_t* stream, const uint32_t (&index)[4], bool sorted, uint32_t i)
{
    if (!sorted)
        return _mm_load_si128(reinterpret_cast<const __m128i*>(stream + i));
    return _mm_setr_epi32(int32_t(stream[index[0]]), int32_t(stream[index[1]]), int32_t(stream[index[2]]),
                          int32_t(stream[index[3]]));
}

inline uint8_t* Put(uint8_t* at, const float* values, int count)
{
    memcpy(at, values, sizeof(float) * size_t(count));
    return at + sizeof(float) * size_t(count);
}

// Lane values of one group, stored for the per-vertex writes.
struct alignas(16) LaneValues
{
    float position[4][3][4];
    float normal[4][3][4];
    float sheet[4][2][4];
    float nextFrame[4][4][4];
    int32_t perm[4][4];
    float center[3][4];
    float quadSize[2][4];
    float rotation[3][4];
    float velocity[3][4];
    float age[4];
    float tangent[3][4];
    float random[4][4];
};

inline void StoreVec(float (&out)[3][4], const Vec3x4& v)
{
    _mm_store_ps(out[0], v.x);
    _mm_store_ps(out[1], v.y);
    _mm_store_ps(out[2], v.z);
}

// The corner coordinates of frame `frame` in sheet row `row`: row 0 is the texture's top, frames run
// left to right, then down.
inline void TileCorners(__m128 row, __m128 frame, __m128 tilesX, __m128 tileU, __m128 tileV, __m128 topRow,
                        __m128 (&u)[4], __m128 (&v)[4])
{
    const __m128 column = _mm_sub_ps(frame, _mm_mul_ps(tilesX, row));
    const __m128 u0 = _mm_mul_ps(column, tileU);
    const __m128 u1 = _mm_add_ps(u0, tileU);
    const __m128 vb = _mm_sub_ps(topRow, _mm_mul_ps(row, tileV));
    const __m128 vt = _mm_add_ps(vb, tileV);
    u[0] = u0, u[1] = u1, u[2] = u1, u[3] = u0;
    v[0] = vt, v[1] = vt, v[2] = vb, v[3] = vb;
}

// The member of a corner construction with uniform and per-particle rotation, with and without
// pivot; false for a member that is not one of the four.
template<template<bool, bool> class Corners>
bool WriteMemberOf(ParticleQuadMember member, const ParticleQuadMember (&members)[4], const QuadFrameInputs& in);

// The uniform turn of the basis by the rotation of the angles given.
inline void TurnBasisOnce(const QuadBasis& basis, const Vector3f& angles, Vec3x4& r, Vec3x4& u, Vec3x4& f);

// The normals S + c w0, S + c w1, S - c w0, S - c w1 from the directions of corners 0 and 1.
template<class Corners>
[[gnu::always_inline]] inline void CornerNormals(const QuadCorners& quad, const QuadGroup& group, __m128 weight,
                                                 const Vec3x4& base, Vec3x4 (&normal)[4])
{
    Vec3x4 w0 = Corners::NormalOffset(quad, group, 0);
    Vec3x4 w1 = Corners::NormalOffset(quad, group, 1);
    FastNormalize(w0.x, w0.y, w0.z);
    FastNormalize(w1.x, w1.y, w1.z);
    const Vec3x4 n0 = Scale(w0, weight);
    const Vec3x4 n1 = Scale(w1, weight);
    normal[0] = Add(base, n0);
    normal[1] = Add(base, n1);
    normal[2] = Sub(base, n0);
    normal[3] = Sub(base, n1);
}

// The 16 standard vertices of a group, position, normal, colour, u and v, by transposing the lanes:
// each vertex is two 16-byte stores and one 4-byte store.
template<class Corners>
[[gnu::always_inline]] inline void WriteStandardGroup(uint8_t* at, const Vec3x4 (&vertex)[4], const QuadCorners& quad,
                                                      const QuadGroup& group, __m128 weight, const Vec3x4& base,
                                                      const ParticleGeometryScratch& scratch, const uint32_t (&index)[4],
                                                      bool sorted, uint32_t i, const LaneValues& lanes, bool sheetTables)
{
    Vec3x4 normal[4];
    CornerNormals<Corners>(quad, group, weight, base, normal);
    const __m128 colors =
        sorted ? _mm_castsi128_ps(_mm_setr_epi32(int32_t(scratch.colors[index[0]]), int32_t(scratch.colors[index[1]]),
                                                 int32_t(scratch.colors[index[2]]), int32_t(scratch.colors[index[3]])))
               : _mm_load_ps(reinterpret_cast<const float*>(scratch.colors + i));
    static const float kCornerU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float kCornerV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // Lane k's vertex v lies 4 k vertices further on.
    constexpr size_t kLaneStep = 4 * kParticleStandardVertexBytes / sizeof(float);
    for (int v = 0; v < 4; ++v)
    {
        __m128 u = Splat(kCornerU[v]);
        __m128 vs = Splat(kCornerV[v]);
        if (sheetTables)
        {
            const int32_t* perm = lanes.perm[v];
            u = _mm_setr_ps(lanes.sheet[perm[0]][0][0], lanes.sheet[perm[1]][0][1], lanes.sheet[perm[2]][0][2],
                            lanes.sheet[perm[3]][0][3]);
            vs = _mm_setr_ps(lanes.sheet[perm[0]][1][0], lanes.sheet[perm[1]][1][1], lanes.sheet[perm[2]][1][2],
                             lanes.sheet[perm[3]][1][3]);
        }
        __m128 a0 = vertex[v].x, a1 = vertex[v].y, a2 = vertex[v].z, a3 = normal[v].x;
        __m128 b0 = normal[v].y, b1 = normal[v].z, b2 = colors, b3 = u;
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        float* out = reinterpret_cast<float*>(at + kParticleStandardVertexBytes * size_t(v));
        _mm_storeu_ps(out, a0);
        _mm_storeu_ps(out + 4, b0);
        _mm_store_ss(out + 8, vs);
        _mm_storeu_ps(out + kLaneStep, a1);
        _mm_storeu_ps(out + kLaneStep + 4, b1);
        _mm_store_ss(out + kLaneStep + 8, _mm_shuffle_ps(vs, vs, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storeu_ps(out + 2 * kLaneStep, a2);
        _mm_storeu_ps(out + 2 * kLaneStep + 4, b2);
        _mm_store_ss(out + 2 * kLaneStep + 8, _mm_shuffle_ps(vs, vs, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_storeu_ps(out + 3 * kLaneStep, a3);
        _mm_storeu_ps(out + 3 * kLaneStep + 4, b3);
        _mm_store_ss(out + 3 * kLaneStep + 8, _mm_shuffle_ps(vs, vs, _MM_SHUFFLE(3, 3, 3, 3)));
    }
}

template<class Corners, bool kStandardLayout>
void WriteQuads(const QuadFrameInputs& in)
{
    const ParticleStreams& streams = *in.streams;
    const uint32_t count = streams.GetParticleCount();
    if (count == 0)
        return;
    const ParticleRenderJobData& job = *in.job;
    const ParticleRendererSettings& settings = *in.settings;
    const ParticleGeometryScratch& scratch = *in.scratch;
    const uint32_t flags = job.tileWord >> 24;
    const bool sorted = scratch.sortOrder != nullptr;

    // Set-up.
    const float tilesX = float(job.tileWord & 0xFFFu);
    const __m128 tx = Splat(tilesX);
    const __m128 rx = FastReciprocal(tx);
    const Matrix4x4f* basisSource = &job.cameraToWorld;
    if (Corners::kBillboard)
    {
        if (settings.m_RenderAlignment == 1)
            basisSource = &Matrix4x4f::kIdentity;
        else if (settings.m_RenderAlignment == 2)
            basisSource = &job.systemRotation;
    }
    Matrix3x3f m;
    Matrix3x3FromMatrix4x4(m, *basisSource);
    // Rows take the scale's x, z, y: the quad's up axis follows the system's depth scale.
    const float rowScale[3] = {job.systemScale.x, job.systemScale.z, job.systemScale.y};
    float b[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            b[row][column] = m.Get(row, column) * rowScale[row];
    QuadBasis basis;
    basis.right = SplatVector(b[0][0], b[1][0], b[2][0]);
    basis.up = SplatVector(b[0][1], b[1][1], b[2][1]);
    basis.third = SplatVector(b[0][2], b[1][2], b[2][2]);
    Corners corners(basis, in);

    const Matrix4x4f& toWorld = job.particleToWorld;
    const Vec3x4 c0 = SplatVector(toWorld.Get(0, 0), toWorld.Get(1, 0), toWorld.Get(2, 0));
    const Vec3x4 c1 = SplatVector(toWorld.Get(0, 1), toWorld.Get(1, 1), toWorld.Get(2, 1));
    const Vec3x4 c2 = SplatVector(toWorld.Get(0, 2), toWorld.Get(1, 2), toWorld.Get(2, 2));
    const Vec3x4 c3 = SplatVector(toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3));
    const __m128 depth0 = Splat(job.depthPlane[0]), depth1 = Splat(job.depthPlane[1]);
    const __m128 depth2 = Splat(job.depthPlane[2]), depth3 = Splat(job.depthPlane[3]);
    const __m128 aMin = Splat(job.minSizeFactor), aMax = Splat(job.maxSizeFactor);
    const __m128 bMin = Splat(job.minSizeOrtho), bMax = Splat(job.maxSizeOrtho);
    const __m128 pivotX = Splat(settings.m_Pivot.x), pivotY = Splat(settings.m_Pivot.y), pivotZ = Splat(settings.m_Pivot.z);
    const __m128 normalWeight = Splat(job.cornerNormalWeight);
    const Vec3x4 normalBase = SplatVector(job.facingNormal.x, job.facingNormal.y, job.facingNormal.z);
    const __m128 tileCount = Splat(job.tileCount);
    const __m128 tileU = Splat(job.tileScaleX), tileV = Splat(job.tileScaleY);
    const __m128 topRow = _mm_sub_ps(Splat(1.0f), tileV);
    const __m128 flipU = Splat(in.uv->flipU), flipV = Splat(in.uv->flipV);
    const __m128 half = Splat(0.5f), zero = _mm_setzero_ps();

    const uint32_t mask = uint32_t(settings.m_LayoutStreamMask);
    const bool wantNormal = kStandardLayout || (mask & kParticleStreamNormal) != 0;
    const bool wantTangent = !kStandardLayout && (mask & kParticleStreamTangent) != 0;
    const bool wantColor = kStandardLayout || (mask & kParticleStreamColor) != 0;
    const bool wantUV = kStandardLayout || (mask & kParticleStreamSheetUV) != 0;
    const bool wantNext = !kStandardLayout && (mask & kParticleStreamSheetNextFrame) != 0;
    const bool wantCenter = !kStandardLayout && (mask & kParticleStreamCenterAndCorner) != 0;
    const bool wantQuadSize = !kStandardLayout && (mask & kParticleStreamQuadSize) != 0;
    const bool wantRotation = !kStandardLayout && (mask & kParticleStreamRotationAngles) != 0;
    const bool wantVelocity = !kStandardLayout && (mask & kParticleStreamWorldVelocity) != 0;
    const bool wantAge = !kStandardLayout && (mask & kParticleStreamAgeAndLifetime) != 0;
    const bool wantCustom1 = !kStandardLayout && (mask & kParticleStreamCustomData1) != 0;
    const bool wantCustom2 = !kStandardLayout && (mask & kParticleStreamCustomData2) != 0;
    const bool wantRandom = !kStandardLayout && (mask & kParticleStreamRandomValues) != 0;
    const bool sheetStreams = wantUV || wantNext;
    const bool flips = sheetStreams && (flags & kParticleRenderFlipUV) != 0;
    const bool frames = sheetStreams && (flags & kParticleRenderFrameArray) != 0 && scratch.sheetFrames != nullptr;
    const bool frameUV = frames && (flags & 0x1u) != 0;
    const bool frameNext = frames && (flags & 0x2u) != 0;
    const bool readRotation = Corners::kReadsRotationZ || wantRotation;
    const bool rotation3D = streams.has3DRotation && streams.rotation.x.data != nullptr && streams.rotation.y.data != nullptr;
    const bool custom1 = streams.customData[0].capacity() != 0;
    const bool custom2 = streams.customData[1].capacity() != 0;
    static const float kZero4[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    LaneValues lanes;
    // The sheet tables start at the default corners and stay there unless a step is switched on.
    static const float kCornerU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float kCornerV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k)
        for (int lane = 0; lane < 4; ++lane)
        {
            lanes.sheet[k][0][lane] = kCornerU[k];
            lanes.sheet[k][1][lane] = kCornerV[k];
            lanes.nextFrame[k][0][lane] = kCornerU[k];
            lanes.nextFrame[k][1][lane] = kCornerV[k];
            lanes.nextFrame[k][2][lane] = 0.0f;
            lanes.nextFrame[k][3][lane] = 0.0f;
            lanes.perm[k][lane] = k;
        }

    uint8_t* at = static_cast<uint8_t*>(in.vertices);
    for (uint32_t i = 0; i < count; i += 4)
    {
        uint32_t index[4];
        for (uint32_t k = 0; k < 4; ++k)
            index[k] = sorted ? scratch.sortOrder[i + k].index : i + k;

        const Vec3x4 p = {LoadLanes(streams.position.x.data, index, sorted, i),
                          LoadLanes(streams.position.y.data, index, sorted, i),
                          LoadLanes(streams.position.z.data, index, sorted, i)};
        const __m128 sizeX = LoadLanes(scratch.sizeX, index, sorted, i);
        const __m128 sizeY = LoadLanes(scratch.sizeY, index, sorted, i);
        const __m128 age = LoadLanes(streams.agePercent.data, index, sorted, i);
        const __m128i seeds = LoadSeeds(streams.randomSeed.data, index, sorted, i);
        QuadGroup group;
        group.position = p;
        group.velocity = Vec3x4{zero, zero, zero};
        if (Corners::kReadsVelocity)
            group.velocity = Vec3x4{_mm_add_ps(LoadLanes(streams.velocity.x.data, index, sorted, i),
                                               LoadLanes(streams.animatedVelocity.x.data, index, sorted, i)),
                                    _mm_add_ps(LoadLanes(streams.velocity.y.data, index, sorted, i),
                                               LoadLanes(streams.animatedVelocity.y.data, index, sorted, i)),
                                    _mm_add_ps(LoadLanes(streams.velocity.z.data, index, sorted, i),
                                               LoadLanes(streams.animatedVelocity.z.data, index, sorted, i))};
        group.rotZ = readRotation ? LoadLanes(streams.rotation.z.data, index, sorted, i) : zero;
        group.rotX = rotation3D && (Corners::kReadsRotationXY || wantRotation)
                         ? LoadLanes(streams.rotation.x.data, index, sorted, i)
                         : group.rotZ;
        group.rotY = rotation3D && (Corners::kReadsRotationXY || wantRotation)
                         ? LoadLanes(streams.rotation.y.data, index, sorted, i)
                         : group.rotZ;

        // Centre and depth.
        const Vec3x4 center = Add(Add(Add(Scale(c0, p.x), Scale(c1, p.y)), Scale(c2, p.z)), c3);
        group.center = center;
        const __m128 d =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(depth0, p.x), _mm_mul_ps(depth1, p.y)), _mm_mul_ps(depth2, p.z)), depth3);

        // The larger size is clamped and the aspect kept; behind a perspective camera nothing shows.
        const __m128 largest = _mm_max_ps(sizeY, sizeX);
        const __m128 lo = _mm_add_ps(_mm_mul_ps(d, aMin), bMin);
        const __m128 hi = _mm_add_ps(_mm_mul_ps(d, aMax), bMax);
        __m128 h = _mm_and_ps(_mm_cmpge_ps(lo, zero), _mm_mul_ps(half, _mm_max_ps(largest, lo)));
        h = Select(_mm_cmpge_ps(hi, zero), _mm_min_ps(h, _mm_mul_ps(half, hi)), h);
        // Sizes that are both 0 give half sizes of 0 rather than 0 / 0.
        const __m128 ratio = _mm_and_ps(_mm_cmpneq_ps(largest, zero), _mm_div_ps(h, largest));
        const __m128 alive = _mm_cmplt_ps(age, Splat(kDeadAge));
        group.hx = _mm_and_ps(alive, _mm_mul_ps(ratio, sizeX));
        group.hy = _mm_and_ps(alive, _mm_mul_ps(ratio, sizeY));
        group.px = _mm_mul_ps(pivotX, sizeX);
        group.py = _mm_mul_ps(pivotY, sizeY);
        group.pz = _mm_mul_ps(pivotZ, sizeX);
        group.sizeX = sizeX;
        group.sizeY = sizeY;

        QuadCorners quad;
        corners.Build(basis, group, quad);
        Vec3x4 vertex[4];
        for (int k = 0; k < 4; ++k)
        {
            vertex[k] = Add(center, quad.offset[k]);
            if (!kStandardLayout)
                StoreVec(lanes.position[k], vertex[k]);
        }

        if (flips)
        {
            const __m128 fu = _mm_cmplt_ps(Float01FromSeeds(_mm_add_epi32(seeds, _mm_set1_epi32(int32_t(kFlipUSeedOffset)))), flipU);
            const __m128 fv = _mm_cmplt_ps(Float01FromSeeds(_mm_add_epi32(seeds, _mm_set1_epi32(int32_t(kFlipVSeedOffset)))), flipV);
            alignas(16) int32_t flipBits[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(flipBits),
                            _mm_or_si128(_mm_and_si128(_mm_castps_si128(fu), _mm_set1_epi32(1)),
                                         _mm_and_si128(_mm_castps_si128(fv), _mm_set1_epi32(2))));
            // Flip u swaps left and right corners, flip v top and bottom.
            static const int32_t kPerm[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
            for (int lane = 0; lane < 4; ++lane)
                for (int v = 0; v < 4; ++v)
                    lanes.perm[v][lane] = kPerm[flipBits[lane]][v];
        }
        if (frames)
        {
            const __m128 frame = LoadLanes(scratch.sheetFrames, index, sorted, i);
            const __m128 f = _mm_mul_ps(tileCount, frame);
            const __m128 f0 = Floor(f);
            if (frameUV)
            {
                __m128 u[4], v[4];
                TileCorners(Floor(_mm_mul_ps(f, rx)), f0, tx, tileU, tileV, topRow, u, v);
                for (int k = 0; k < 4; ++k)
                {
                    _mm_store_ps(lanes.sheet[k][0], u[k]);
                    _mm_store_ps(lanes.sheet[k][1], v[k]);
                }
            }
            if (frameNext)
            {
                __m128 u[4], v[4];
                TileCorners(Floor(_mm_add_ps(_mm_mul_ps(f, rx), rx)), _mm_add_ps(f0, Splat(1.0f)), tx, tileU, tileV,
                            topRow, u, v);
                const __m128 blend = _mm_sub_ps(f, f0);
                for (int k = 0; k < 4; ++k)
                {
                    _mm_store_ps(lanes.nextFrame[k][0], u[k]);
                    _mm_store_ps(lanes.nextFrame[k][1], v[k]);
                    _mm_store_ps(lanes.nextFrame[k][2], blend);
                    _mm_store_ps(lanes.nextFrame[k][3], f);
                }
            }
        }
        if constexpr (kStandardLayout)
        {
            WriteStandardGroup<Corners>(at, vertex, quad, group, normalWeight, normalBase, scratch, index, sorted, i,
                                        lanes, flips || frames);
            at += 16 * kParticleStandardVertexBytes;
            continue;
        }
        if (wantNormal)
        {
            Vec3x4 normal[4];
            CornerNormals<Corners>(quad, group, normalWeight, normalBase, normal);
            for (int k = 0; k < 4; ++k)
                StoreVec(lanes.normal[k], normal[k]);
        }
        if (wantTangent)
        {
            Vec3x4 edge = Sub(vertex[1], vertex[0]);
            FastNormalize(edge.x, edge.y, edge.z);
            StoreVec(lanes.tangent, edge);
        }
        if (wantCenter)
            StoreVec(lanes.center, center);
        if (wantQuadSize)
        {
            _mm_store_ps(lanes.quadSize[0], _mm_add_ps(group.hx, group.hx));
            _mm_store_ps(lanes.quadSize[1], _mm_add_ps(group.hy, group.hy));
        }
        if (wantRotation)
        {
            // Without 3D rotation every angle is rotation z.
            _mm_store_ps(lanes.rotation[0], Corners::kAnglesAreRotationZ ? group.rotZ : group.rotX);
            _mm_store_ps(lanes.rotation[1], Corners::kAnglesAreRotationZ ? group.rotZ : group.rotY);
            _mm_store_ps(lanes.rotation[2], group.rotZ);
        }
        if (wantVelocity)
        {
            const Vec3x4 v = {_mm_add_ps(LoadLanes(streams.velocity.x.data, index, sorted, i),
                                         LoadLanes(streams.animatedVelocity.x.data, index, sorted, i)),
                              _mm_add_ps(LoadLanes(streams.velocity.y.data, index, sorted, i),
                                         LoadLanes(streams.animatedVelocity.y.data, index, sorted, i)),
                              _mm_add_ps(LoadLanes(streams.velocity.z.data, index, sorted, i),
                                         LoadLanes(streams.animatedVelocity.z.data, index, sorted, i))};
            StoreVec(lanes.velocity, Add(Add(Scale(c0, v.x), Scale(c1, v.y)), Scale(c2, v.z)));
        }
        if (wantAge)
            _mm_store_ps(lanes.age, _mm_mul_ps(age, Splat(kAgeToFraction)));
        if (wantRandom)
        {
            const __m128i base = _mm_add_epi32(seeds, _mm_set1_epi32(int32_t(kRandomValuesSeedOffset)));
            _mm_store_ps(lanes.random[0], Float01FromSeeds(base));
            _mm_store_ps(lanes.random[1], Float01FromSeeds(_mm_add_epi32(base, _mm_set1_epi32(1))));
            _mm_store_ps(lanes.random[2], Float01FromSeeds(_mm_add_epi32(base, _mm_set1_epi32(2))));
            _mm_store_ps(lanes.random[3],
                         Float01FromSeeds(_mm_add_epi32(base, _mm_cvttps_epi32(_mm_mul_ps(age, Splat(kAgeSeedScale))))));
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t particle = index[lane];
            const uint32_t color = scratch.colors[particle];
            for (int v = 0; v < 4; ++v)
            {
                const float position[3] = {lanes.position[v][0][lane], lanes.position[v][1][lane], lanes.position[v][2][lane]};
                at = Put(at, position, 3);
                if (wantNormal)
                {
                    const float normal[3] = {lanes.normal[v][0][lane], lanes.normal[v][1][lane], lanes.normal[v][2][lane]};
                    at = Put(at, normal, 3);
                }
                if (wantColor)
                {
                    memcpy(at, &color, sizeof(color));
                    at += sizeof(color);
                }
                const int corner = lanes.perm[v][lane];
                if (wantUV)
                {
                    const float uv[2] = {lanes.sheet[corner][0][lane], lanes.sheet[corner][1][lane]};
                    at = Put(at, uv, 2);
                }
                if (kStandardLayout)
                    continue;
                if (wantNext)
                {
                    const float next[4] = {lanes.nextFrame[corner][0][lane], lanes.nextFrame[corner][1][lane],
                                           lanes.nextFrame[corner][2][lane], lanes.nextFrame[corner][3][lane]};
                    at = Put(at, next, 4);
                }
                if (wantCenter)
                {
                    const float value[4] = {lanes.center[0][lane], lanes.center[1][lane], lanes.center[2][lane], float(v)};
                    at = Put(at, value, 4);
                }
                if (wantQuadSize)
                {
                    const float value[3] = {lanes.quadSize[0][lane], lanes.quadSize[1][lane], 0.0f};
                    at = Put(at, value, 3);
                }
                if (wantRotation)
                {
                    const float value[3] = {lanes.rotation[0][lane], lanes.rotation[1][lane], lanes.rotation[2][lane]};
                    at = Put(at, value, 3);
                }
                if (wantVelocity)
                {
                    const float value[3] = {lanes.velocity[0][lane], lanes.velocity[1][lane], lanes.velocity[2][lane]};
                    at = Put(at, value, 3);
                }
                if (wantAge)
                {
                    const float value[2] = {lanes.age[lane], streams.invStartLifetime[particle]};
                    at = Put(at, value, 2);
                }
                if (wantCustom1)
                    at = Put(at, custom1 && particle < streams.customData[0].size() ? &streams.customData[0][particle].x : kZero4, 4);
                if (wantCustom2)
                    at = Put(at, custom2 && particle < streams.customData[1].size() ? &streams.customData[1][particle].x : kZero4, 4);
                if (wantRandom)
                {
                    const float value[4] = {lanes.random[0][lane], lanes.random[1][lane], lanes.random[2][lane],
                                            lanes.random[3][lane]};
                    at = Put(at, value, 4);
                }
                if (wantTangent)
                {
                    const float value[4] = {lanes.tangent[0][lane], lanes.tangent[1][lane], lanes.tangent[2][lane], -1.0f};
                    at = Put(at, value, 4);
                }
            }
        }
    }
}

// The layout is chosen once per call: the standard vertex has a loop of its own.
template<class Corners>
void WriteQuadsInLayout(const QuadFrameInputs& in)
{
    if (in.settings->m_LayoutStreamMask == kParticleStandardStreams)
        WriteQuads<Corners, true>(in);
    else
        WriteQuads<Corners, false>(in);
}
template<template<bool, bool> class Corners>
bool WriteMemberOf(ParticleQuadMember member, const ParticleQuadMember (&members)[4], const QuadFrameInputs& in)
{
    if (member == members[0])
        WriteQuadsInLayout<Corners<true, true>>(in);
    else if (member == members[1])
        WriteQuadsInLayout<Corners<false, true>>(in);
    else if (member == members[2])
        WriteQuadsInLayout<Corners<true, false>>(in);
    else if (member == members[3])
        WriteQuadsInLayout<Corners<false, false>>(in);
    else
        return false;
    return true;
}

inline void TurnBasisOnce(const QuadBasis& basis, const Vector3f& angles, Vec3x4& r, Vec3x4& u, Vec3x4& f)
{
    Matrix3x3f turn;
    EulerToMatrix(angles, turn);
    __m128 q[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            q[row][column] = Splat(turn.Get(row, column));
    TurnBasis(basis, q, r, u, f);
}

// The members of each corner construction; false for a member that is not theirs.
bool WriteCameraAlignedQuads(ParticleQuadMember member, const QuadFrameInputs& in);
bool WriteRotatedQuads(ParticleQuadMember member, const QuadFrameInputs& in);
bool WriteFacingQuads(ParticleQuadMember member, const QuadFrameInputs& in);
bool WriteStretchedQuads(ParticleQuadMember member, const QuadFrameInputs& in);
bool WriteFlatQuads(ParticleQuadMember member, const QuadFrameInputs& in);
} // namespace ParticleQuadFrame
