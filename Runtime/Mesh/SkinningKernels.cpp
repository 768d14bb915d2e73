#include "Runtime/Mesh/SkinningKernels.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/BoneInfluence.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

// This file is compiled with -ffp-contract=off: a fused multiply-add would round once where the
// scalar twins round twice, and the two families must agree bit for bit.

namespace
{
enum SkinChannelSet
{
    kSkinPositions = 0,
    kSkinPositionsNormals = 1,
    kSkinPositionsNormalsTangents = 2,
};

// Both drivers run the last vertex through scratch areas of this size.
const int kSkinScratchBytes = 48;
const int kPrefetchDistance = 256;

struct TwoBones
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(TwoBones) == 16, "the two-bone record is two weights and two indices");

template <int Bones>
constexpr size_t InfluenceSize()
{
    return Bones == 1 ? sizeof(int32_t) : Bones == 2 ? sizeof(TwoBones) : sizeof(BoneInfluence);
}

struct KernelArgs
{
    const uint8_t* in;
    uint8_t* out;
    const uint8_t* influences;
    const float* matrices;
    int count;
    int inStride;
    int outStride;
    int normalOffset;
    int tangentOffset;
};

typedef void (*SkinKernel)(const KernelArgs& args);

// --- SSE2 ---

inline __m128 LaneMask()
{
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

// Lanes 0-2 from the transformed value, lane 3 bit for bit from the source.
inline __m128 MergeLane3(__m128 transformed, __m128 source, __m128 mask)
{
    return _mm_or_ps(_mm_and_ps(mask, transformed), _mm_andnot_ps(mask, source));
}

template <int Lane>
inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

struct ColumnsSse
{
    __m128 c0, c1, c2, c3;
};

inline __m128 Column(const float* m, int column)
{
    return _mm_load_ps(m + column * 4);
}

template <int Bones>
inline ColumnsSse BlendColumnsSse(const uint8_t* influence, const float* matrices)
{
    if constexpr (Bones == 1)
    {
        int32_t bone;
        std::memcpy(&bone, influence, sizeof(bone));
        const float* m = matrices + static_cast<ptrdiff_t>(bone) * 16;
        return {Column(m, 0), Column(m, 1), Column(m, 2), Column(m, 3)};
    }
    else if constexpr (Bones == 2)
    {
        TwoBones record;
        std::memcpy(&record, influence, sizeof(record));
        const float* m0 = matrices + static_cast<ptrdiff_t>(record.boneIndex[0]) * 16;
        const float* m1 = matrices + static_cast<ptrdiff_t>(record.boneIndex[1]) * 16;
        const __m128 w0 = _mm_set1_ps(record.weight[0]);
        const __m128 w1 = _mm_set1_ps(record.weight[1]);
        const auto blend = [&](int k) {
            return _mm_add_ps(_mm_mul_ps(w0, Column(m0, k)), _mm_mul_ps(w1, Column(m1, k)));
        };
        return {blend(0), blend(1), blend(2), blend(3)};
    }
    else
    {
        BoneInfluence record;
        std::memcpy(&record, influence, sizeof(record));
        const float* m0 = matrices + static_cast<ptrdiff_t>(record.boneIndex[0]) * 16;
        const float* m1 = matrices + static_cast<ptrdiff_t>(record.boneIndex[1]) * 16;
        const float* m2 = matrices + static_cast<ptrdiff_t>(record.boneIndex[2]) * 16;
        const float* m3 = matrices + static_cast<ptrdiff_t>(record.boneIndex[3]) * 16;
        const __m128 w0 = _mm_set1_ps(record.weight[0]);
        const __m128 w1 = _mm_set1_ps(record.weight[1]);
        const __m128 w2 = _mm_set1_ps(record.weight[2]);
        const __m128 w3 = _mm_set1_ps(record.weight[3]);
        const auto blend = [&](int k) {
            __m128 sum = _mm_add_ps(_mm_mul_ps(w0, Column(m0, k)), _mm_mul_ps(w1, Column(m1, k)));
            sum = _mm_add_ps(sum, _mm_mul_ps(w2, Column(m2, k)));
            return _mm_add_ps(sum, _mm_mul_ps(w3, Column(m3, k)));
        };
        return {blend(0), blend(1), blend(2), blend(3)};
    }
}

inline __m128 TransformDirectionSse(__m128 v, const ColumnsSse& c)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Broadcast<0>(v), c.c0), _mm_mul_ps(Broadcast<1>(v), c.c1)),
                      _mm_mul_ps(Broadcast<2>(v), c.c2));
}

template <int Bones, int Channels>
void KernelSseOneAtATime(const KernelArgs& args);

// Packed positions (stride 12) of one bone: four vertices at a time while they share the bone,
// their 48 bytes turned into x, y and z lanes, the same sums per component as one vertex at a
// time, and turned back. Answers how many vertices it skinned; the caller takes the rest.
int SkinPackedPositionsOneBoneSse(const KernelArgs& args)
{
    const uint8_t* in = args.in;
    uint8_t* out = args.out;
    const int32_t* bones = reinterpret_cast<const int32_t*>(args.influences);
    const int groups = args.count / 4;
    // The matrix elements of the last group's bone, each in four lanes: [column * 3 + row].
    alignas(16) __m128 element[12];
    // The bone of element in four lanes; no bone matches at first.
    __m128i cachedBone = _mm_set1_epi32(-1);
    int g = 0;
    for (; g < groups; ++g)
    {
        _mm_prefetch(reinterpret_cast<const char*>(in) + kPrefetchDistance, _MM_HINT_T0);
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bones));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(indices, cachedBone)) != 0xFFFF)
        {
            const __m128i bone = _mm_set1_epi32(bones[0]);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(indices, bone)) != 0xFFFF)
                break;
            const float* m = args.matrices + static_cast<ptrdiff_t>(bones[0]) * 16;
            for (int k = 0; k < 4; ++k)
                for (int r = 0; r < 3; ++r)
                    element[k * 3 + r] = _mm_set1_ps(m[k * 4 + r]);
            cachedBone = bone;
        }
        // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(in));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(in + 16));
        const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(in + 32));
        const __m128 b2b3c1c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
        const __m128 a1a2b0b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
        const __m128 x = _mm_shuffle_ps(a, b2b3c1c2, _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y = _mm_shuffle_ps(a1a2b0b1, b2b3c1c2, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128 z = _mm_shuffle_ps(a1a2b0b1, c, _MM_SHUFFLE(3, 0, 3, 1));
        const auto row = [&](int r) {
            const __m128 sum = _mm_add_ps(_mm_mul_ps(x, element[r]), _mm_mul_ps(y, element[3 + r]));
            return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(z, element[6 + r])), element[9 + r]);
        };
        const __m128 rx = row(0);
        const __m128 ry = row(1);
        const __m128 rz = row(2);
        const __m128 x0y0x1y1 = _mm_unpacklo_ps(rx, ry);
        const __m128 x2y2x3y3 = _mm_unpackhi_ps(rx, ry);
        const __m128 z0z0x1x1 = _mm_shuffle_ps(rz, x0y0x1y1, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 y1y1z1z1 = _mm_shuffle_ps(x0y0x1y1, rz, _MM_SHUFFLE(1, 1, 3, 3));
        const __m128 z2z2x3x3 = _mm_shuffle_ps(rz, x2y2x3y3, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 y3y3z3z3 = _mm_shuffle_ps(x2y2x3y3, rz, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(x0y0x1y1, z0z0x1x1, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), _mm_shuffle_ps(y1y1z1z1, x2y2x3y3, _MM_SHUFFLE(1, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 32), _mm_shuffle_ps(z2z2x3x3, y3y3z3z3, _MM_SHUFFLE(2, 0, 2, 0)));
        in += 48;
        out += 48;
        bones += 4;
    }
    return g * 4;
}

template <int Bones, int Channels>
void KernelSse(const KernelArgs& args)
{
    // Packed positions of one bone: runs of vertices sharing a bone go four at a time; a group of
    // mixed bones and the rest go one at a time.
    if constexpr (Bones == 1 && Channels == kSkinPositions)
    {
        if (args.inStride == 12 && args.outStride == 12)
        {
            KernelArgs rest = args;
            while (rest.count >= 4)
            {
                const int done = SkinPackedPositionsOneBoneSse(rest);
                rest.in += done * 12;
                rest.out += done * 12;
                rest.influences += done * sizeof(int32_t);
                rest.count -= done;
                const int mixed = std::min(rest.count, 4);
                KernelArgs group = rest;
                group.count = mixed;
                KernelSseOneAtATime<Bones, Channels>(group);
                rest.in += mixed * 12;
                rest.out += mixed * 12;
                rest.influences += mixed * sizeof(int32_t);
                rest.count -= mixed;
            }
            KernelSseOneAtATime<Bones, Channels>(rest);
            return;
        }
    }
    KernelSseOneAtATime<Bones, Channels>(args);
}

template <int Bones, int Channels>
void KernelSseOneAtATime(const KernelArgs& args)
{
    // Locals, so that the stores through the byte pointers cannot make the compiler reload them.
    const uint8_t* in = args.in;
    uint8_t* out = args.out;
    const uint8_t* influence = args.influences;
    const float* const matrices = args.matrices;
    const int count = args.count;
    const ptrdiff_t inStride = args.inStride;
    const ptrdiff_t outStride = args.outStride;
    const ptrdiff_t normalOffset = args.normalOffset;
    const ptrdiff_t tangentOffset = args.tangentOffset;
    const __m128 mask = LaneMask();
    for (int v = 0; v < count; ++v)
    {
        _mm_prefetch(reinterpret_cast<const char*>(in) + kPrefetchDistance, _MM_HINT_T0);
        const ColumnsSse c = BlendColumnsSse<Bones>(influence, matrices);

        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(in));
        const __m128 position = _mm_add_ps(TransformDirectionSse(p, c), c.c3);
        _mm_storeu_ps(reinterpret_cast<float*>(out), MergeLane3(position, p, mask));
        if constexpr (Channels >= kSkinPositionsNormals)
        {
            const __m128 n = _mm_loadu_ps(reinterpret_cast<const float*>(in + normalOffset));
            _mm_storeu_ps(reinterpret_cast<float*>(out + normalOffset), MergeLane3(TransformDirectionSse(n, c), n, mask));
        }
        if constexpr (Channels >= kSkinPositionsNormalsTangents)
        {
            const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(in + tangentOffset));
            _mm_storeu_ps(reinterpret_cast<float*>(out + tangentOffset), MergeLane3(TransformDirectionSse(t, c), t, mask));
        }
        in += inStride;
        out += outStride;
        influence += InfluenceSize<Bones>();
    }
}

// --- Scalar twins: the same sums in the same order, one component at a time ---

struct Columns
{
    float c[4][3];
};

template <int Bones>
inline void BlendColumnsScalar(const uint8_t* influence, const float* matrices, Columns& columns)
{
    if constexpr (Bones == 1)
    {
        int32_t bone;
        std::memcpy(&bone, influence, sizeof(bone));
        const float* m = matrices + static_cast<ptrdiff_t>(bone) * 16;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 3; ++r)
                columns.c[k][r] = m[k * 4 + r];
    }
    else if constexpr (Bones == 2)
    {
        TwoBones record;
        std::memcpy(&record, influence, sizeof(record));
        const float* m0 = matrices + static_cast<ptrdiff_t>(record.boneIndex[0]) * 16;
        const float* m1 = matrices + static_cast<ptrdiff_t>(record.boneIndex[1]) * 16;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 3; ++r)
                columns.c[k][r] = record.weight[0] * m0[k * 4 + r] + record.weight[1] * m1[k * 4 + r];
    }
    else
    {
        BoneInfluence record;
        std::memcpy(&record, influence, sizeof(record));
        const float* m[4];
        for (int b = 0; b < 4; ++b)
            m[b] = matrices + static_cast<ptrdiff_t>(record.boneIndex[b]) * 16;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 3; ++r)
            {
                const int i = k * 4 + r;
                columns.c[k][r] = ((record.weight[0] * m[0][i] + record.weight[1] * m[1][i]) +
                                   record.weight[2] * m[2][i]) +
                                  record.weight[3] * m[3][i];
            }
    }
}

// Reads the 16-byte group at `from`, writes its transformed x, y, z and its own last four bytes.
template <bool Translate>
inline void TransformGroupScalar(const uint8_t* from, uint8_t* to, const Columns& columns)
{
    uint8_t group[16];
    std::memcpy(group, from, 16);
    float v[3];
    std::memcpy(v, group, sizeof(v));
    float result[3];
    for (int r = 0; r < 3; ++r)
    {
        float sum = (v[0] * columns.c[0][r] + v[1] * columns.c[1][r]) + v[2] * columns.c[2][r];
        if constexpr (Translate)
            sum = sum + columns.c[3][r];
        result[r] = sum;
    }
    std::memcpy(group, result, sizeof(result));
    std::memcpy(to, group, 16);
}

template <int Bones, int Channels>
void KernelScalar(const KernelArgs& args)
{
    const uint8_t* in = args.in;
    uint8_t* out = args.out;
    const uint8_t* influence = args.influences;
    const float* const matrices = args.matrices;
    const int count = args.count;
    const ptrdiff_t inStride = args.inStride;
    const ptrdiff_t outStride = args.outStride;
    const ptrdiff_t normalOffset = args.normalOffset;
    const ptrdiff_t tangentOffset = args.tangentOffset;
    for (int v = 0; v < count; ++v)
    {
        Columns columns;
        BlendColumnsScalar<Bones>(influence, matrices, columns);
        TransformGroupScalar<true>(in, out, columns);
        if constexpr (Channels >= kSkinPositionsNormals)
            TransformGroupScalar<false>(in + normalOffset, out + normalOffset, columns);
        if constexpr (Channels >= kSkinPositionsNormalsTangents)
            TransformGroupScalar<false>(in + tangentOffset, out + tangentOffset, columns);
        in += inStride;
        out += outStride;
        influence += InfluenceSize<Bones>();
    }
}

template <bool Simd, int Channels>
SkinKernel ChooseByBones(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
        case 1: return Simd ? KernelSse<1, Channels> : KernelScalar<1, Channels>;
        case 2: return Simd ? KernelSse<2, Channels> : KernelScalar<2, Channels>;
        case 4: return Simd ? KernelSse<4, Channels> : KernelScalar<4, Channels>;
        default: return nullptr;
    }
}

size_t InfluenceSizeFor(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? InfluenceSize<1>() : bonesPerVertex == 2 ? InfluenceSize<2>() : InfluenceSize<4>();
}

template <bool Simd>
void DriveSkinning(const SkinningStreams& s)
{
    int channels = kSkinPositions;
    if (s.hasNormals)
        channels = s.hasTangents ? kSkinPositionsNormalsTangents : kSkinPositionsNormals;
    SkinKernel kernel = channels == kSkinPositions          ? ChooseByBones<Simd, kSkinPositions>(s.bonesPerVertex)
                        : channels == kSkinPositionsNormals ? ChooseByBones<Simd, kSkinPositionsNormals>(s.bonesPerVertex)
                                                            : ChooseByBones<Simd, kSkinPositionsNormalsTangents>(s.bonesPerVertex);
    const int n = s.vertexCount;
    if (kernel == nullptr || n <= 0 || s.inVertices == nullptr || s.outVertices == nullptr || s.influences == nullptr ||
        s.boneMatrices == nullptr)
        return;
    // The last vertex goes through the scratch areas; a layout that does not fit them would write
    // past them, so it skins nothing.
    if (s.inStride < 12 || s.outStride < 12 || s.inStride > kSkinScratchBytes || s.outStride > kSkinScratchBytes)
        return;
    if (channels >= kSkinPositionsNormals && (s.normalOffset < 0 || s.normalOffset + 16 > kSkinScratchBytes))
        return;
    if (channels >= kSkinPositionsNormalsTangents && (s.tangentOffset < 0 || s.tangentOffset + 16 > kSkinScratchBytes))
        return;

    const uint8_t* in = static_cast<const uint8_t*>(s.inVertices);
    uint8_t* out = static_cast<uint8_t*>(s.outVertices);
    const uint8_t* influences = static_cast<const uint8_t*>(s.influences);
    const float* matrices = s.boneMatrices->m_Data;
    if (n > 1)
        kernel({in, out, influences, matrices, n - 1, s.inStride, s.outStride, s.normalOffset, s.tangentOffset});

    const size_t last = static_cast<size_t>(n - 1);
    alignas(16) uint8_t source[kSkinScratchBytes] = {};
    alignas(16) uint8_t result[kSkinScratchBytes] = {};
    std::memcpy(source, in + last * s.inStride, s.inStride);
    // Bytes of the last output vertex that no store covers keep their contents, as they do for
    // every other vertex.
    std::memcpy(result, out + last * s.outStride, s.outStride);
    kernel({source, result, influences + last * InfluenceSizeFor(s.bonesPerVertex), matrices, 1, s.inStride,
            s.outStride, s.normalOffset, s.tangentOffset});
    std::memcpy(out + last * s.outStride, result, s.outStride);
}

// --- Blend shapes ---

const float kBlendShapeWeightEpsilon = 1e-4f;

// Runs apply(frame, weight) for the frames the channel weights select, in channel order.
template <typename Apply>
void ForEachWeightedFrame(const SkinningStreams& s, Apply&& apply)
{
    if (s.blendShapes == nullptr || s.blendShapeWeights == nullptr || s.blendShapeWeightCount <= 0)
        return;
    const BlendShapeData& shapes = *s.blendShapes;
    const size_t channelCount = std::min<size_t>(static_cast<size_t>(s.blendShapeWeightCount), shapes.channels.size());
    for (size_t c = 0; c < channelCount; ++c)
    {
        const float w = s.blendShapeWeights[c];
        if (!(w > kBlendShapeWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = shapes.channels[c];
        if (channel.frameCount <= 0 || channel.frameIndex < 0)
            continue;
        const size_t f0 = static_cast<size_t>(channel.frameIndex);
        const size_t frames = static_cast<size_t>(channel.frameCount);
        if (f0 + frames > shapes.shapes.size() || f0 + frames > shapes.fullWeights.size())
            continue;
        const float* W = shapes.fullWeights.data() + f0;
        if (w < W[0] || frames == 1)
        {
            apply(shapes.shapes[f0], w / W[0]);
            continue;
        }
        size_t j = 0;
        while (j + 1 < frames && w > W[j + 1])
            ++j;
        if (j + 1 < frames)
        {
            const float t = (w - W[j]) / (W[j + 1] - W[j]);
            apply(shapes.shapes[f0 + j], 1.0f - t);
            apply(shapes.shapes[f0 + j + 1], t);
        }
        else
            apply(shapes.shapes[f0 + j], 1.0f);
    }
}

inline void AddScaled(uint8_t* target, const Vector3f& offset, float x)
{
    float v[3];
    std::memcpy(v, target, sizeof(v));
    v[0] += x * offset.x;
    v[1] += x * offset.y;
    v[2] += x * offset.z;
    std::memcpy(target, v, sizeof(v));
}

template <int Channels>
void AddFrameEntries(const BlendShapeVertex* entries, size_t count, float x, const SkinningStreams& s, uint8_t* out)
{
    const size_t vertexCount = s.vertexCount > 0 ? static_cast<size_t>(s.vertexCount) : 0;
    for (size_t e = 0; e < count; ++e)
    {
        const BlendShapeVertex& entry = entries[e];
        if (entry.index >= vertexCount)
            continue;
        uint8_t* vertex = out + static_cast<size_t>(entry.index) * static_cast<size_t>(s.inStride);
        AddScaled(vertex, entry.vertex, x);
        if constexpr (Channels >= kSkinPositionsNormals)
            AddScaled(vertex + s.normalOffset, entry.normal, x);
        if constexpr (Channels >= kSkinPositionsNormalsTangents)
            AddScaled(vertex + s.tangentOffset, entry.tangent, x);
    }
}
} // namespace

void SkinVertices(const SkinningStreams& streams)
{
    DriveSkinning<true>(streams);
}

void SkinVerticesScalar(const SkinningStreams& streams)
{
    DriveSkinning<false>(streams);
}

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& shapes, float weight,
                          const SkinningStreams& streams, void* out)
{
    if (!(weight > kBlendShapeWeightEpsilon))
        return;
    const float x = std::min(weight, 1.0f);
    const size_t first = frame.firstVertex;
    if (first > shapes.vertices.size())
        return;
    const size_t count = std::min<size_t>(frame.vertexCount, shapes.vertices.size() - first);
    const BlendShapeVertex* entries = shapes.vertices.data() + first;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    if (streams.hasNormals && streams.hasTangents && frame.hasNormals && frame.hasTangents)
        AddFrameEntries<kSkinPositionsNormalsTangents>(entries, count, x, streams, bytes);
    else if (streams.hasNormals && frame.hasNormals)
        AddFrameEntries<kSkinPositionsNormals>(entries, count, x, streams, bytes);
    else
        AddFrameEntries<kSkinPositions>(entries, count, x, streams, bytes);
}

void ApplyBlendShapes(const SkinningStreams& streams, void* out)
{
    if (streams.vertexCount <= 0 || streams.inStride <= 0 || streams.inVertices == nullptr || out == nullptr)
        return;
    std::memcpy(out, streams.inVertices, static_cast<size_t>(streams.inStride) * static_cast<size_t>(streams.vertexCount));
    ForEachWeightedFrame(streams, [&](const MeshBlendShape& frame, float weight) {
        ApplyBlendShapeFrame(frame, *streams.blendShapes, weight, streams, out);
    });
}

void ApplyBlendShapeFrameToFourVertices(const MeshBlendShape& frame, const BlendShapeData& shapes, float weight,
                                        const SkinningStreams& streams, const int32_t indices[4], float positions[12],
                                        float normals[12])
{
    if (!(weight > kBlendShapeWeightEpsilon))
        return;
    const float x = std::min(weight, 1.0f);
    const size_t first = frame.firstVertex;
    if (first > shapes.vertices.size())
        return;
    const size_t count = std::min<size_t>(frame.vertexCount, shapes.vertices.size() - first);
    const BlendShapeVertex* begin = shapes.vertices.data() + first;
    const BlendShapeVertex* end = begin + count;
    const bool addNormals = streams.hasNormals && frame.hasNormals && normals != nullptr;
    for (int i = 0; i < 4; ++i)
    {
        if (indices[i] < 0)
            continue;
        const uint32_t wanted = static_cast<uint32_t>(indices[i]);
        const BlendShapeVertex* found = std::lower_bound(
            begin, end, wanted, [](const BlendShapeVertex& entry, uint32_t index) { return entry.index < index; });
        if (found == end || found->index != wanted)
            continue;
        positions[i] += x * found->vertex.x;
        positions[4 + i] += x * found->vertex.y;
        positions[8 + i] += x * found->vertex.z;
        if (addNormals)
        {
            normals[i] += x * found->normal.x;
            normals[4 + i] += x * found->normal.y;
            normals[8 + i] += x * found->normal.z;
        }
    }
}

void ApplyBlendShapesToFourVertices(const SkinningStreams& streams, const int32_t indices[4], float positions[12],
                                    float normals[12])
{
    ForEachWeightedFrame(streams, [&](const MeshBlendShape& frame, float weight) {
        ApplyBlendShapeFrameToFourVertices(frame, *streams.blendShapes, weight, streams, indices, positions, normals);
    });
}
