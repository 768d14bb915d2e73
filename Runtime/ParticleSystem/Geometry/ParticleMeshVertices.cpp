#include "Runtime/ParticleSystem/Geometry/ParticleMeshVertices.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/ParticleSystem/Geometry/ParticleFourLane.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kAgeToFraction = 0.0099999998f;
constexpr float kAgeSeedScale = 100000.0f;
constexpr float kDeadAge = 100.0f;
constexpr float kAxisThreshold = 1e-5f;
constexpr uint32_t kChunkVertexLimit = 65534;
constexpr uint32_t kMaxChunks = 8;
constexpr int kMaxTexCoordSets = 4;
constexpr uint32_t kPerParticleStreams = 0xFFFFFFC0u;

// Read when a channel is absent or cannot be read; sixteen bytes each, so that a four-float read of
// any of them stays inside.
alignas(16) const float kZeroValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) const uint32_t kWhite[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

// A channel read from a start address and a step in bytes (0 for a constant).
struct Walker
{
    const uint8_t* at;
    uint32_t step;

    void Advance() { at += step; }
};

// The channel's walker when it is present with a format and dimension the writers read, else the
// constant.
Walker ChannelWalker(const VertexData* vertices, int channel, uint8_t format, uint8_t minDimension, const void* constant)
{
    if (vertices != nullptr && vertices->GetData() != nullptr && vertices->HasChannel(channel))
    {
        const ChannelInfo& info = vertices->GetChannel(channel);
        if (info.format == format && info.dimension >= minDimension)
            return Walker{vertices->GetChannelPointer(channel, 0), vertices->GetChannelStride(channel)};
    }
    return Walker{static_cast<const uint8_t*>(constant), 0};
}

inline uint8_t* Put(uint8_t* at, const void* values, size_t bytes)
{
    memcpy(at, values, bytes);
    return at + bytes;
}

inline void Transform(const Matrix3x3f& m, const float* v, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = v[0] * m.Get(row, 0) + (v[1] * m.Get(row, 1) + v[2] * m.Get(row, 2));
}

// Three floats read as four: the vertex block keeps 16 spare bytes behind its last vertex and every
// constant is 16 bytes, so the fourth float stays inside; it is never used.
inline __m128 Load3(const uint8_t* at)
{
    return _mm_loadu_ps(reinterpret_cast<const float*>(at));
}

// Exactly three floats, so that a vertex ending in them writes nothing past itself.
inline uint8_t* Store3(uint8_t* at, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(at), v);
    _mm_store_ss(reinterpret_cast<float*>(at + 8), _mm_movehl_ps(v, v));
    return at + 12;
}

template<int kLane>
inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

// Each channel on its own: ((mesh + 1) particle) >> 8, so white keeps the particle's colour.
inline uint32_t Modulate(uint32_t mesh, const uint32_t (&particle)[4])
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= ((((mesh >> (8 * c)) & 0xFFu) + 1u) * particle[c] >> 8) << (8 * c);
    return out;
}

// The sheet's values for the animated instances.
struct MeshSheet
{
    uint32_t tilesX;
    float inverseX, inverseY;
    uint32_t channelMask;
    // The frame position J, its whole part L and the fraction between.
    float frame;
    uint32_t whole;
    float blend;
};

MeshSheet SheetOf(const ParticleRenderJobData& job, const ParticleGeometryScratch& scratch, uint32_t particle)
{
    MeshSheet sheet;
    // Scripts can set a zero column count, which the 12-bit word also keeps for 4096 and above: it
    // reads as one column rather than dividing by zero.
    sheet.tilesX = job.tileWord & 0xFFFu;
    sheet.inverseX = job.tileScaleX;
    if (sheet.tilesX == 0)
    {
        sheet.tilesX = 1;
        sheet.inverseX = 1.0f;
    }
    sheet.inverseY = std::isfinite(job.tileScaleY) ? job.tileScaleY : 1.0f;
    sheet.channelMask = (job.tileWord >> 24) & 0xFu;
    const float fraction = scratch.sheetFrames != nullptr ? scratch.sheetFrames[particle] : 0.0f;
    sheet.frame = job.tileCount * fraction;
    // Below zero (or not a number) is the first frame rather than a conversion out of range.
    sheet.whole = sheet.frame > 0.0f ? (sheet.frame < 4294967040.0f ? uint32_t(sheet.frame) : 4294967040u) : 0u;
    sheet.blend = sheet.frame - float(sheet.whole);
    return sheet;
}

// The mesh's (u, v) on the tile of frame F; no wrap, so the next frame of the last one lies below
// the sheet.
inline void OnTile(const MeshSheet& sheet, uint32_t frame, const float* uv, float* out)
{
    const uint32_t column = frame % sheet.tilesX;
    const uint32_t row = frame / sheet.tilesX;
    out[0] = float(column) * sheet.inverseX + uv[0] * sheet.inverseX;
    out[1] = ((1.0f - sheet.inverseY) - float(row) * sheet.inverseY) + uv[1] * sheet.inverseY;
}

// What one call writes besides the mesh's channels, taken once per particle.
struct ParticleValues
{
    uint32_t color[4];
    float center[3];
    float size[3];
    float rotation[3];
    float velocity[3];
    float age[2];
    float custom[2][4];
    float random[4];
};

void GatherParticleValues(const ParticleStreams& streams, uint32_t p, uint32_t color, uint32_t mask, const Matrix4x4f& M,
                          const Matrix3x3f& R, ParticleValues& out)
{
    for (int c = 0; c < 4; ++c)
        out.color[c] = (color >> (8 * c)) & 0xFFu;
    for (int k = 0; k < 2; ++k)
    {
        const dynamic_array<Vector4f>& custom = streams.customData[k];
        const float* values = custom.capacity() != 0 && p < custom.size() ? &custom[p].x : kZeroValues;
        memcpy(out.custom[k], values, sizeof(out.custom[k]));
    }
    if ((mask & kPerParticleStreams) == 0)
        return;
    for (int row = 0; row < 3; ++row)
        out.center[row] = M.Get(row, 3);
    const float sx = streams.size.x[p];
    out.size[0] = sx;
    out.size[1] = streams.has3DSize ? streams.size.y[p] : sx;
    out.size[2] = streams.has3DSize ? streams.size.z[p] : sx;
    const float rz = streams.rotation.z[p];
    out.rotation[0] = streams.has3DRotation ? streams.rotation.x[p] : rz;
    out.rotation[1] = streams.has3DRotation ? streams.rotation.y[p] : rz;
    out.rotation[2] = rz;
    if (mask & kParticleStreamWorldVelocity)
    {
        const float v[3] = {streams.velocity.x[p] + streams.animatedVelocity.x[p],
                            streams.velocity.y[p] + streams.animatedVelocity.y[p],
                            streams.velocity.z[p] + streams.animatedVelocity.z[p]};
        Transform(R, v, out.velocity);
    }
    const float age = streams.agePercent[p];
    out.age[0] = age * kAgeToFraction;
    out.age[1] = streams.invStartLifetime[p];
    if (mask & kParticleStreamRandomValues)
    {
        // Unlike the quad writers, no constant is added to the seed.
        const uint32_t seed = streams.randomSeed[p];
        const float scaled = age * kAgeSeedScale;
        const int32_t ageSeed = std::isfinite(scaled) && std::fabs(scaled) < 2147483520.0f ? int32_t(scaled) : INT32_MIN;
        const __m128i seeds = _mm_setr_epi32(int32_t(seed), int32_t(seed + 1u), int32_t(seed + 2u),
                                             int32_t(seed + uint32_t(ageSeed)));
        _mm_storeu_ps(out.random, ParticleFourLane::Float01FromSeeds(seeds));
    }
}

template<bool kAnimated, bool kNormal, bool kColor, bool kTangent>
void WriteParticleMeshVertices(const MeshParticleBatches::BatchMesh& mesh, uint32_t p, uint32_t color, uint32_t mask,
                               uint32_t setCount, const Matrix4x4f& M, const Matrix3x3f& R, const Vector3f& pivot,
                               const ParticleStreams& streams, const MeshSheet* sheet, uint8_t*& cursor)
{
    const VertexData* vertices = mesh.vertexData != nullptr ? &mesh.vertexData->vertexData : nullptr;
    const uint32_t count = vertices != nullptr && vertices->GetData() != nullptr ? vertices->GetVertexCount() : 0;
    if (count == 0)
        return;

    // Channel walkers.
    Walker position = ChannelWalker(vertices, kVertexChannelVertex, kVertexFormatFloat, 3, kZeroValues);
    Walker normal = ChannelWalker(vertices, kVertexChannelNormal, kVertexFormatFloat, 3, kZeroValues);
    Walker meshColor = ChannelWalker(vertices, kVertexChannelColor, kVertexFormatUNorm8, 4, kWhite);
    Walker tangent = ChannelWalker(vertices, kVertexChannelTangent, kVertexFormatFloat, 4, kZeroValues);
    const int sets = setCount < uint32_t(kMaxTexCoordSets) ? int(setCount) : kMaxTexCoordSets;
    Walker uv[kMaxTexCoordSets];
    for (int i = 0; i < sets; ++i)
    {
        uv[i] = ChannelWalker(vertices, kVertexChannelTexCoord0 + i, kVertexFormatFloat, 2, nullptr);
        // A set without a channel of its own repeats the nearest lower set that has one.
        if (uv[i].at == nullptr)
            uv[i] = i > 0 ? uv[i - 1] : Walker{reinterpret_cast<const uint8_t*>(kZeroValues), 0};
    }
    // A layout of the next-frame stream alone gives the first set the four-float form.
    const bool wideFirstSet = (mask & kParticleStreamSheetNextFrame) != 0 && (mask & kParticleStreamSheetUV) == 0;

    ParticleValues values;
    GatherParticleValues(streams, p, color, mask, M, R, values);
    const bool perParticle = (mask & kPerParticleStreams) != 0;
    __m128 m[4], r[3];
    for (int column = 0; column < 4; ++column)
        m[column] = _mm_setr_ps(M.Get(0, column), M.Get(1, column), M.Get(2, column), 0.0f);
    for (int column = 0; column < 3; ++column)
        r[column] = _mm_setr_ps(R.Get(0, column), R.Get(1, column), R.Get(2, column), 0.0f);
    const __m128 shift = _mm_setr_ps(pivot.x, pivot.y, pivot.z, 0.0f);
    bool wideSet[kMaxTexCoordSets];
    bool animatedSet[kMaxTexCoordSets];
    for (int i = 0; i < sets; ++i)
    {
        wideSet[i] = i == 1 || (i == 0 && wideFirstSet);
        animatedSet[i] = kAnimated && ((sheet->channelMask >> i) & 1u) != 0;
    }

    uint8_t* at = cursor;
    for (uint32_t v = 0; v < count; ++v)
    {
        const __m128 q = _mm_add_ps(Load3(position.at), shift);
        at = Store3(at, _mm_add_ps(_mm_add_ps(_mm_mul_ps(Broadcast<0>(q), m[0]), _mm_mul_ps(Broadcast<1>(q), m[1])),
                                   _mm_add_ps(_mm_mul_ps(Broadcast<2>(q), m[2]), m[3])));
        if (kNormal)
        {
            const __m128 n = Load3(normal.at);
            at = Store3(at, _mm_add_ps(_mm_mul_ps(Broadcast<0>(n), r[0]),
                                       _mm_add_ps(_mm_mul_ps(Broadcast<1>(n), r[1]), _mm_mul_ps(Broadcast<2>(n), r[2]))));
        }
        if (kColor)
        {
            uint32_t c;
            memcpy(&c, meshColor.at, sizeof(c));
            c = Modulate(c, values.color);
            at = Put(at, &c, sizeof(c));
        }
        for (int i = 0; i < sets; ++i)
        {
            float set[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            memcpy(set, uv[i].at, 2 * sizeof(float));
            if (kAnimated && animatedSet[i])
            {
                const float own[2] = {set[0], set[1]};
                OnTile(*sheet, wideSet[i] ? sheet->whole + 1u : sheet->whole, own, set);
                if (wideSet[i])
                {
                    set[2] = sheet->blend;
                    set[3] = sheet->frame;
                }
            }
            if (wideSet[i])
                at = Put(at, set, 4 * sizeof(float));
            else
                at = Put(at, set, 2 * sizeof(float));
        }
        if (perParticle)
        {
            if (mask & kParticleStreamCenterAndCorner)
            {
                const float center[4] = {values.center[0], values.center[1], values.center[2], float(v)};
                at = Put(at, center, sizeof(center));
            }
            if (mask & kParticleStreamQuadSize)
                at = Put(at, values.size, sizeof(values.size));
            if (mask & kParticleStreamRotationAngles)
                at = Put(at, values.rotation, sizeof(values.rotation));
            if (mask & kParticleStreamWorldVelocity)
                at = Put(at, values.velocity, sizeof(values.velocity));
            if (mask & kParticleStreamAgeAndLifetime)
                at = Put(at, values.age, sizeof(values.age));
            if (mask & kParticleStreamCustomData1)
                at = Put(at, values.custom[0], sizeof(values.custom[0]));
            if (mask & kParticleStreamCustomData2)
                at = Put(at, values.custom[1], sizeof(values.custom[1]));
            if (mask & kParticleStreamRandomValues)
                at = Put(at, values.random, sizeof(values.random));
        }
        if (kTangent)
        {
            // The fourth component is copied bit for bit.
            const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(tangent.at));
            at = Store3(at, _mm_add_ps(_mm_mul_ps(Broadcast<0>(t), r[0]),
                                       _mm_add_ps(_mm_mul_ps(Broadcast<1>(t), r[1]), _mm_mul_ps(Broadcast<2>(t), r[2]))));
            at = Put(at, tangent.at + 12, sizeof(float));
        }
        position.Advance();
        if (kNormal)
            normal.Advance();
        if (kColor)
            meshColor.Advance();
        if (kTangent)
            tangent.Advance();
        for (int i = 0; i < sets; ++i)
            uv[i].Advance();
    }
    cursor = at;
}

using MeshWriter = void (*)(const MeshParticleBatches::BatchMesh&, uint32_t, uint32_t, uint32_t, uint32_t,
                            const Matrix4x4f&, const Matrix3x3f&, const Vector3f&, const ParticleStreams&,
                            const MeshSheet*, uint8_t*&);

template<bool kAnimated, bool kNormal>
MeshWriter PickInstance(uint32_t mask)
{
    const bool color = (mask & kParticleStreamColor) != 0;
    const bool tangent = (mask & kParticleStreamTangent) != 0;
    if (color)
        return tangent ? &WriteParticleMeshVertices<kAnimated, kNormal, true, true>
                       : &WriteParticleMeshVertices<kAnimated, kNormal, true, false>;
    return tangent ? &WriteParticleMeshVertices<kAnimated, kNormal, false, true>
                   : &WriteParticleMeshVertices<kAnimated, kNormal, false, false>;
}

uint32_t MaskOf(const ParticleRendererSettings& settings)
{
    return uint32_t(settings.m_LayoutStreamMask);
}

// The particle's rotation: Euler angles with 3D rotation, else rotation z about its axis of rotation
// (up when the axis is too short to have a direction).
Quaternionf ParticleRotation(const ParticleStreams& streams, uint32_t p)
{
    if (streams.has3DRotation)
        return EulerToQuaternion(Vector3f(streams.rotation.x[p], streams.rotation.y[p], streams.rotation.z[p]), kOrderZXY);
    Vector3f axis(0.0f, 1.0f, 0.0f);
    if (streams.hasAxisOfRotation)
    {
        const Vector3f a(streams.axisOfRotation.x[p], streams.axisOfRotation.y[p], streams.axisOfRotation.z[p]);
        const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        if (length > kAxisThreshold)
            axis = a / length;
    }
    const float half = 0.5f * streams.rotation.z[p];
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// The bytes the writers put in one vertex for the stream set and texture sets.
uint32_t MeshVertexBytes(uint32_t mask, uint32_t setCount)
{
    uint32_t bytes = 12;
    if (mask & kParticleStreamNormal)
        bytes += 12;
    if (mask & kParticleStreamColor)
        bytes += 4;
    const bool wideFirstSet = (mask & kParticleStreamSheetNextFrame) != 0 && (mask & kParticleStreamSheetUV) == 0;
    const uint32_t sets = setCount < uint32_t(kMaxTexCoordSets) ? setCount : uint32_t(kMaxTexCoordSets);
    for (uint32_t i = 0; i < sets; ++i)
        bytes += i == 1 || (i == 0 && wideFirstSet) ? 16 : 8;
    if (mask & kPerParticleStreams)
        bytes += ParticleVertexBytes(mask & kPerParticleStreams & kParticleStreamAll);
    if (mask & kParticleStreamTangent)
        bytes += 16;
    return bytes;
}

void ClearTail(uint8_t* vertices, uint8_t* vertexEnd, uint16_t* indices, uint16_t* indexEnd)
{
    if (vertices != nullptr && vertexEnd > vertices)
        memset(vertices, 0, size_t(vertexEnd - vertices));
    if (indices != nullptr && indexEnd > indices)
        memset(indices, 0, sizeof(uint16_t) * size_t(indexEnd - indices));
}
} // namespace

void WriteParticleMeshVerticesAnimatedUV(const MeshParticleBatches::BatchMesh& mesh, uint32_t particle,
                                         const ParticleRenderJobData& job, const ParticleGeometryScratch& scratch,
                                         uint32_t color, const ParticleRendererSettings& settings, const Matrix4x4f& M,
                                         const Matrix3x3f& R, const Vector3f& pivot, const ParticleStreams& streams,
                                         uint8_t*& cursor)
{
    const uint32_t mask = MaskOf(settings);
    const MeshSheet sheet = SheetOf(job, scratch, particle);
    const MeshWriter write = (mask & kParticleStreamNormal) ? PickInstance<true, true>(mask) : PickInstance<true, false>(mask);
    write(mesh, particle, color, mask, settings.m_TexCoordSetCount, M, R, pivot, streams, &sheet, cursor);
}

void WriteParticleMeshVerticesWithNormal(const MeshParticleBatches::BatchMesh& mesh, uint32_t particle, uint32_t color,
                                         const ParticleRendererSettings& settings, const Matrix4x4f& M,
                                         const Matrix3x3f& R, const Vector3f& pivot, const ParticleStreams& streams,
                                         uint8_t*& cursor)
{
    const uint32_t mask = MaskOf(settings);
    PickInstance<false, true>(mask)(mesh, particle, color, mask, settings.m_TexCoordSetCount, M, R, pivot, streams,
                                    nullptr, cursor);
}

void WriteParticleMeshVerticesNoNormal(const MeshParticleBatches::BatchMesh& mesh, uint32_t particle, uint32_t color,
                                       const ParticleRendererSettings& settings, const Matrix4x4f& M,
                                       const Matrix3x3f& R, const Vector3f& pivot, const ParticleStreams& streams,
                                       uint8_t*& cursor)
{
    const uint32_t mask = MaskOf(settings);
    PickInstance<false, false>(mask)(mesh, particle, color, mask, settings.m_TexCoordSetCount, M, R, pivot, streams,
                                     nullptr, cursor);
}

void WriteParticleMeshes(const ParticleGeometryJobRecord& job, const GeometryJobRecord& record,
                         const ParticleGeometryScratch& scratch)
{
    uint8_t* vertexCursor = static_cast<uint8_t*>(record.vertices);
    uint16_t* indexCursor = static_cast<uint16_t*>(record.indices);
    uint8_t* const vertexEnd = vertexCursor + size_t(record.vertexCount) * record.vertexStride;
    uint16_t* const indexEnd = indexCursor != nullptr ? indexCursor + record.indexCount : nullptr;
    const ParticleStreams& streams = *job.streams;
    const uint32_t n = streams.GetParticleCount();
    const MeshParticleBatches& table = job.meshTable;
    const uint32_t meshCount =
        table.meshCount < uint32_t(MeshParticleBatches::kMaxMeshes) ? table.meshCount : uint32_t(MeshParticleBatches::kMaxMeshes);
    if (meshCount == 0 || scratch.colors == nullptr || vertexCursor == nullptr)
    {
        ClearTail(vertexCursor, vertexEnd, indexCursor, indexEnd);
        return;
    }
    const ParticleRendererSettings& settings = job.settings;
    // A stride that is not what the writers write would move every copy off its place, and the last
    // ones past the reservation.
    if (MeshVertexBytes(uint32_t(settings.m_LayoutStreamMask), settings.m_TexCoordSetCount) != record.vertexStride)
    {
        ClearTail(vertexCursor, vertexEnd, indexCursor, indexEnd);
        return;
    }
    const uint32_t flags = job.data.tileWord >> 24;
    const bool animated = (flags & kParticleRenderFrameArray) != 0 && scratch.sheetFrames != nullptr;
    const bool worldSpace = (flags & kParticleRenderLocalMeshes) == 0;
    const bool normals = (uint32_t(settings.m_LayoutStreamMask) & kParticleStreamNormal) != 0;
    const Vector3f& pivotShare = settings.m_Pivot;

    uint32_t vertexRoom = record.vertexCount;
    uint32_t indexRoom = indexCursor != nullptr ? record.indexCount : 0;
    uint32_t chunkBase = 0, wraps = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t p = scratch.sortOrder != nullptr ? scratch.sortOrder[k].index : k;
        Vector3f s(scratch.sizeX[p], scratch.sizeY[p], scratch.sizeZ[p]);
        if (streams.agePercent[p] >= kDeadAge)
            s = Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f pivot(pivotShare.x * s.x, -pivotShare.z * s.y, pivotShare.y * s.z);
        Matrix4x4f M;
        M.MakeTranslationRotation(Vector3f(streams.position.x[p], streams.position.y[p], streams.position.z[p]),
                                  ParticleRotation(streams, p));
        Matrix3x3f R;
        Matrix3x3FromMatrix4x4(R, M);
        const float scale[3] = {s.x, s.y, s.z};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                M.Get(row, column) *= scale[column];
        if (worldSpace)
            M.ScaleBasis(job.data.systemScale);

        const uint32_t e = meshCount == 1 ? 0u : ChooseParticleMesh(streams.randomSeed[p], meshCount);
        const MeshParticleBatches::BatchMesh& entry = table.meshes[e];
        if (entry.vertexData == nullptr)
            continue;
        const uint32_t vertexCount = entry.vertexData->vertexData.GetVertexCount();
        if (chunkBase + vertexCount > kChunkVertexLimit)
        {
            if (++wraps == kMaxChunks)
                break;
            chunkBase = 0;
        }
        const uint32_t indexCount = entry.indexCount > 0 && entry.indices != nullptr ? uint32_t(entry.indexCount) : 0;
        // The batches counted this room; should they ever disagree with the job, the job stops
        // rather than write past the reservation.
        if (vertexCount > vertexRoom || indexCount > indexRoom)
            break;

        const uint32_t color = scratch.colors[p];
        if (animated)
            WriteParticleMeshVerticesAnimatedUV(entry, p, job.data, scratch, color, settings, M, R, pivot, streams, vertexCursor);
        else if (normals)
            WriteParticleMeshVerticesWithNormal(entry, p, color, settings, M, R, pivot, streams, vertexCursor);
        else
            WriteParticleMeshVerticesNoNormal(entry, p, color, settings, M, R, pivot, streams, vertexCursor);

        // Whole triangles only: a count that is not a multiple of three (or below three) would
        // otherwise run on without end; what is left over points at the copy's first vertex.
        const uint32_t whole = indexCount / 3 * 3;
        for (uint32_t i = 0; i < whole; ++i)
            indexCursor[i] = uint16_t(entry.indices[i] + chunkBase);
        for (uint32_t i = whole; i < indexCount; ++i)
            indexCursor[i] = uint16_t(chunkBase);
        indexCursor += indexCount;
        vertexRoom -= vertexCount;
        indexRoom -= indexCount;
        chunkBase += vertexCount;
    }
    ClearTail(vertexCursor, vertexEnd, indexCursor, indexEnd);
}
