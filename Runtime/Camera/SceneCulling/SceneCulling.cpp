#include "Runtime/Camera/SceneCulling/SceneCulling.h"

#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PlaneSetVisibility.h"

#include <limits>

#if ZANTH_MATH_SSE
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace
{
// A node's filter: its layer in the list's mask, a renderer, no removal pending, a finite box and
// matrix and, in a LOD group, the group's current mask. The mask and LOD data are read once: the
// culling loops store indices as they go, and through parameters the compiler reads both again
// after every store. 1 when it passes.
class NodeFilter
{
    static constexpr uint8_t kNodeRefused = kSceneNodeRemovalPending | kSceneNodeNotFinite;

public:
    explicit NodeFilter(const SceneCullingParameters& parameters)
        : m_Mask(parameters.cullingMask), m_LOD(parameters.lodData)
    {
    }
    [[gnu::always_inline]] int32_t Keeps(const SceneNode& node) const
    {
        // Without branches but the LOD group's, which nodes share by the run: which layers and
        // renderers a list holds follows no pattern a predictor learns. The refused flags are
        // tested in a whole register (no refused bit: 0 - 1 sets the top bit): as a compare whose
        // result goes into a byte, the compiler put it in the low byte of the register that
        // still held the node before's filter, which chained each node's filter to the one before
        // it and made the unrolled cull a third slower.
        const uint32_t layer = static_cast<uint32_t>(node.layer);
        return static_cast<int32_t>(layer < static_cast<uint32_t>(kCullingLayerCount)) &
               static_cast<int32_t>((m_Mask >> (layer & 31u)) & 1u) & KeepsWhateverTheLayer(node);
    }
    // The filter but for the layer, for callers that test the layer elsewhere.
    [[gnu::always_inline]] int32_t KeepsWhateverTheLayer(const SceneNode& node) const
    {
        const int32_t passes = static_cast<int32_t>(node.renderer != nullptr) &
                               static_cast<int32_t>((static_cast<uint32_t>(node.flags & kNodeRefused) - 1u) >> 31);
        if (node.lodGroup == 0)
            return passes;
        return passes & static_cast<int32_t>(InLODMask(node));
    }
    uint32_t GetMask() const { return m_Mask; }

private:
    bool InLODMask(const SceneNode& node) const
    {
        if (node.lodSet >= m_LOD.count)
            return false;
        const LODDataSet& set = m_LOD.sets[node.lodSet];
        return node.lodGroup < set.count && (set.masks[node.lodGroup] & node.lodMask) != 0;
    }

    uint32_t m_Mask;
    LODDataArray m_LOD;
};
} // namespace

bool PassesSceneNodeFilter(const SceneCullingParameters& parameters, const SceneNode& node)
{
    return NodeFilter(parameters).Keeps(node) != 0;
}

bool IsCulledByLayerDistance(int32_t layer, const AABB& box, const SceneCullingParameters& parameters)
{
    if (layer < 0 || layer >= kCullingLayerCount)
        return false;
    const float distance = parameters.layerCullDistances[layer];
    switch (parameters.layerCullMode)
    {
        case kLayerCullPlanar:
        {
            const Plane plane(parameters.farPlane.normal, distance);
            return !TestAABBPlanes(box, &plane, 1);
        }
        case kLayerCullSpherical:
            if (distance == 0.0f)
                return false;
            return SqrMagnitude(box.m_Center - parameters.cameraPosition) > distance * distance;
        default:
            return false;
    }
}

void FilterNodesByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t first,
                              int32_t end, IndexList& output)
{
    int32_t* indices = output.indices;
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
    {
        indices[kept] = i;
        kept += PassesSceneNodeFilter(parameters, nodes[i]) ? 1 : 0;
    }
    output.count = kept;
}

void CullBoxesByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, int32_t first, int32_t end,
                       IndexList& output)
{
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
        if (TestAABBPackedPlanes(boxes[i], parameters.packedPlanes, parameters.packedPlaneCount))
            output.indices[kept++] = i;
    output.count = kept;
}

namespace
{
// The spherical layer distances as a table of squared limits, chosen once for a list, so that the
// test of IsCulledByLayerDistance has no branches: a distance of 0 and layers outside the camera's
// data never cull, which an infinite limit gives (no squared distance, NaN included, is greater
// than it).
class SphericalLayerLimits
{
public:
    explicit SphericalLayerLimits(const SceneCullingParameters& parameters) : m_Camera(parameters.cameraPosition)
    {
        for (int layer = 0; layer < kCullingLayerCount; ++layer)
        {
            const float distance = parameters.layerCullDistances[layer];
            m_Limits[layer] = distance == 0.0f ? std::numeric_limits<float>::infinity() : distance * distance;
        }
        m_Limits[kCullingLayerCount] = std::numeric_limits<float>::infinity();
    }
    float Of(int32_t layer) const
    {
        const uint32_t slot = static_cast<uint32_t>(layer);
        return m_Limits[slot < static_cast<uint32_t>(kCullingLayerCount) ? slot : static_cast<uint32_t>(kCullingLayerCount)];
    }
    bool Keeps(int32_t layer, const AABB& box) const { return !(SqrMagnitude(box.m_Center - m_Camera) > Of(layer)); }
    const Vector3f& GetCamera() const { return m_Camera; }

private:
    float m_Limits[kCullingLayerCount + 1];
    Vector3f m_Camera;
};
} // namespace

#if ZANTH_MATH_SSE
namespace
{
// One packed plane spread over all four lanes, with its normal's magnitudes, for testing four boxes
// at once.
struct SplatPlane
{
    __m128 nx, ny, nz, distance, ax, ay, az;
};

// Four boxes, structure of arrays: lane j is box j.
struct BoxQuad
{
    __m128 cx, cy, cz, ex, ey, ez;
};

inline BoxQuad LoadBoxQuad(const AABB& a, const AABB& b, const AABB& c, const AABB& d)
{
    // A box is six floats: the first four and the last four of each, then two transposes.
    __m128 a0 = _mm_loadu_ps(&a.m_Center.x), b0 = _mm_loadu_ps(&b.m_Center.x);
    __m128 c0 = _mm_loadu_ps(&c.m_Center.x), d0 = _mm_loadu_ps(&d.m_Center.x);
    __m128 a1 = _mm_loadu_ps(&a.m_Center.z), b1 = _mm_loadu_ps(&b.m_Center.z);
    __m128 c1 = _mm_loadu_ps(&c.m_Center.z), d1 = _mm_loadu_ps(&d.m_Center.z);
    _MM_TRANSPOSE4_PS(a0, b0, c0, d0);
    _MM_TRANSPOSE4_PS(a1, b1, c1, d1);
    return BoxQuad{a0, b0, c0, d0, c1, d1};
}

// Lane j set when box j lies behind the plane. Sums in the order of the one-box test, so that both
// give the same answer for every box.
inline __m128 QuadBehindPlane(const SplatPlane& p, const BoxQuad& q)
{
    const __m128 distance =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p.nx, q.cx), _mm_mul_ps(p.ny, q.cy)), _mm_mul_ps(p.nz, q.cz)), p.distance);
    const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.ax, q.ex), _mm_mul_ps(p.ay, q.ey)), _mm_mul_ps(p.az, q.ez));
    return _mm_cmplt_ps(_mm_add_ps(distance, radius), _mm_setzero_ps());
}

inline __m128 Splat(const float* values, int lane)
{
    return _mm_set1_ps(values[lane]);
}

// Compacts the first count & ~3 indices four boxes at a time and returns how many it kept. With
// Planes > 0 the plane count is that constant.
template<int Planes>
int32_t CullQuadsByPlanes(const SplatPlane* planes, int planeCount, const AABB* boxes, int32_t* indices, int32_t count)
{
    const int tested = Planes > 0 ? Planes : planeCount;
    int32_t kept = 0;
    for (int32_t i = 0; i + 4 <= count; i += 4)
    {
        const int32_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2], i3 = indices[i + 3];
        const BoxQuad quad = LoadBoxQuad(boxes[i0], boxes[i1], boxes[i2], boxes[i3]);
        __m128 behind = QuadBehindPlane(planes[0], quad);
        for (int p = 1; p < tested; ++p)
            behind = _mm_or_ps(behind, QuadBehindPlane(planes[p], quad));
        const int culled = _mm_movemask_ps(behind);
        // Written in place: kept never passes i, and the four indices are already read.
        indices[kept] = i0;
        kept += (culled & 1) == 0;
        indices[kept] = i1;
        kept += (culled & 2) == 0;
        indices[kept] = i2;
        kept += (culled & 4) == 0;
        indices[kept] = i3;
        kept += (culled & 8) == 0;
    }
    return kept;
}

// The planes spread for the quad tests, and how many: boxes go four at a time through one plane at
// a time; a camera's six planes pad to eight in their blocks, and the padding repeats the last plane,
// so only the planes themselves are tested.
int SplatPackedPlanes(const SceneCullingParameters& parameters, SplatPlane (&planes)[kMaxPackedCullingPlaneBlocks * 4])
{
    const PlaneBlock* blocks = parameters.packedPlanes;
    const int32_t packedCount = parameters.packedPlaneCount;
    int planeCount = 0;
    for (int slot = 0; slot < packedCount; ++slot)
    {
        const PlaneBlock& block = blocks[slot >> 2];
        const int lane = slot & 3;
        if (lane > 0 && block.normalX[lane] == block.normalX[lane - 1] && block.normalY[lane] == block.normalY[lane - 1] &&
            block.normalZ[lane] == block.normalZ[lane - 1] && block.distance[lane] == block.distance[lane - 1])
            continue;
        const __m128 signBit = _mm_set1_ps(-0.0f);
        SplatPlane& plane = planes[planeCount++];
        plane.nx = Splat(block.normalX, lane);
        plane.ny = Splat(block.normalY, lane);
        plane.nz = Splat(block.normalZ, lane);
        plane.distance = Splat(block.distance, lane);
        plane.ax = _mm_andnot_ps(signBit, plane.nx);
        plane.ay = _mm_andnot_ps(signBit, plane.ny);
        plane.az = _mm_andnot_ps(signBit, plane.nz);
    }
    return planeCount;
}

// For each set of kept lanes of four (bit j for lane j), the kept lanes in order and then filler,
// and how many: the four indices are written with one store, the kept ones at the front.
alignas(16) const int32_t kKeptLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
    {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3},
};
const uint8_t kKeptLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The squared layer distances with the culling mask folded in, for four nodes at a time: a layer
// outside the mask or the camera's data gets minus infinity, which the quad loop refuses by
// comparing the limit itself (a NaN distance is not greater than minus infinity), so that the node
// filter's layer test costs no work per node.
class MaskedLayerLimits
{
public:
    MaskedLayerLimits(const SphericalLayerLimits& limits, uint32_t mask)
    {
        for (int layer = 0; layer < kCullingLayerCount; ++layer)
            m_Limits[layer] = ((mask >> layer) & 1u) != 0 ? limits.Of(layer) : -std::numeric_limits<float>::infinity();
        m_Limits[kCullingLayerCount] = -std::numeric_limits<float>::infinity();
    }
    float Of(int32_t layer) const
    {
        const uint32_t slot = static_cast<uint32_t>(layer);
        return m_Limits[slot < static_cast<uint32_t>(kCullingLayerCount) ? slot : static_cast<uint32_t>(kCullingLayerCount)];
    }

private:
    float m_Limits[kCullingLayerCount + 1];
};

// The planes for the one-pass cull, those facing each other in pairs first: a camera's near and far
// planes have exactly opposite normals, as have an orthographic camera's sides. The second of a
// pair needs only its distance: its normal's products are the first's negated, exactly, and so is
// their sum up to the sign of a zero, which no sum compared with 0 can tell; the magnitudes are
// the same. The order of the planes does not matter: a box is culled behind any of them.
struct PairedPlanes
{
    SplatPlane planes[kMaxPackedCullingPlaneBlocks * 4];
    // For planes[k] with k < pairCount, the distance of the plane facing it.
    __m128 facingDistance[kMaxPackedCullingPlaneBlocks * 4];
    int pairCount;
    int singleCount;
};

bool FacesExactly(const SplatPlane& a, const SplatPlane& b)
{
    return _mm_cvtss_f32(a.nx) == -_mm_cvtss_f32(b.nx) && _mm_cvtss_f32(a.ny) == -_mm_cvtss_f32(b.ny) &&
           _mm_cvtss_f32(a.nz) == -_mm_cvtss_f32(b.nz);
}

void PairFacingPlanes(const SplatPlane* planes, int planeCount, PairedPlanes& out)
{
    bool used[kMaxPackedCullingPlaneBlocks * 4] = {};
    SplatPlane singles[kMaxPackedCullingPlaneBlocks * 4];
    out.pairCount = 0;
    out.singleCount = 0;
    for (int p = 0; p < planeCount; ++p)
    {
        if (used[p])
            continue;
        used[p] = true;
        int facing = -1;
        for (int q = p + 1; q < planeCount && facing < 0; ++q)
            if (!used[q] && FacesExactly(planes[p], planes[q]))
                facing = q;
        if (facing < 0)
        {
            singles[out.singleCount++] = planes[p];
            continue;
        }
        used[facing] = true;
        out.facingDistance[out.pairCount] = planes[facing].distance;
        out.planes[out.pairCount++] = planes[p];
    }
    for (int k = 0; k < out.singleCount; ++k)
        out.planes[out.pairCount + k] = singles[k];
}

// The node filter, the planes and the layer distance of [first, end) in one pass over the boxes in
// their order, four at a time through the planes: no list of indices is read back between the
// tests, nor a box gathered through one, and each index is written once. With Pairs >= 0 the
// counts of facing pairs and single planes are these constants.
template<int Pairs, int Singles>
int32_t CullRangeInQuads(const PairedPlanes& paired, const SphericalLayerLimits& limits, const SceneNode* nodes,
                         const AABB* boxes, int32_t first, int32_t end, int32_t* indices, const NodeFilter& filter,
                         uint32_t& flagsSeen)
{
    const int pairs = Pairs >= 0 ? Pairs : paired.pairCount;
    const int singles = Pairs >= 0 ? Singles : paired.singleCount;
    const SplatPlane* planes = paired.planes;
    const Vector3f camera = limits.GetCamera();
    const __m128 cameraX = _mm_set1_ps(camera.x), cameraY = _mm_set1_ps(camera.y), cameraZ = _mm_set1_ps(camera.z);
    const MaskedLayerLimits masked(limits, filter.GetMask());
    const __m128 refusedLimit = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    int32_t kept = 0;
    // Every node's flags, kept or not: one OR per node, where choosing the kept ones would cost more.
    uint32_t flags = 0;
    __m128i quadFirst = _mm_set1_epi32(first);
    for (int32_t i = first; i + 4 <= end; i += 4, quadFirst = _mm_add_epi32(quadFirst, _mm_set1_epi32(4)))
    {
        const BoxQuad quad = LoadBoxQuad(boxes[i], boxes[i + 1], boxes[i + 2], boxes[i + 3]);
        __m128 behind = _mm_setzero_ps();
#pragma GCC unroll 8
        for (int p = 0; p < pairs; ++p)
        {
            const SplatPlane& plane = planes[p];
            // Summed as QuadBehindPlane sums.
            const __m128 dot =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(plane.nx, quad.cx), _mm_mul_ps(plane.ny, quad.cy)), _mm_mul_ps(plane.nz, quad.cz));
            const __m128 radius =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(plane.ax, quad.ex), _mm_mul_ps(plane.ay, quad.ey)), _mm_mul_ps(plane.az, quad.ez));
            const __m128 front = _mm_add_ps(_mm_add_ps(dot, plane.distance), radius);
            const __m128 facing = _mm_add_ps(_mm_sub_ps(paired.facingDistance[p], dot), radius);
            behind = _mm_or_ps(behind, _mm_or_ps(_mm_cmplt_ps(front, _mm_setzero_ps()), _mm_cmplt_ps(facing, _mm_setzero_ps())));
        }
#pragma GCC unroll 8
        for (int p = pairs; p < pairs + singles; ++p)
            behind = _mm_or_ps(behind, QuadBehindPlane(planes[p], quad));
        // The layer distance of the four, summed in the order of SqrMagnitude so that each lane
        // answers as the one-box test does.
        const __m128 dx = _mm_sub_ps(quad.cx, cameraX), dy = _mm_sub_ps(quad.cy, cameraY), dz = _mm_sub_ps(quad.cz, cameraZ);
        const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 limit = _mm_setr_ps(masked.Of(nodes[i].layer), masked.Of(nodes[i + 1].layer),
                                         masked.Of(nodes[i + 2].layer), masked.Of(nodes[i + 3].layer));
        behind = _mm_or_ps(behind, _mm_or_ps(_mm_cmpgt_ps(squared, limit), _mm_cmpeq_ps(limit, refusedLimit)));
        // The four nodes filtered before any index is written, then the indices without branches:
        // which boxes a camera keeps follows no pattern a predictor learns. All four slots from kept
        // on are written: kept never passes i - first, so they lie inside the output, and the
        // filler past the kept ones is overwritten by the next quad or lies past the count.
        const int32_t keep = ~_mm_movemask_ps(behind) &
                             (filter.KeepsWhateverTheLayer(nodes[i]) | filter.KeepsWhateverTheLayer(nodes[i + 1]) << 1 |
                              filter.KeepsWhateverTheLayer(nodes[i + 2]) << 2 |
                              filter.KeepsWhateverTheLayer(nodes[i + 3]) << 3);
        const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(kKeptLanes[keep]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + kept), _mm_add_epi32(quadFirst, lanes));
        kept += kKeptLaneCount[keep];
        flags |= nodes[i].flags | nodes[i + 1].flags | nodes[i + 2].flags | nodes[i + 3].flags;
    }
    flagsSeen |= flags;
    return kept;
}
} // namespace

uint8_t CullRangeByNodesPlanesAndDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                          const AABB* boxes, int32_t first, int32_t end, IndexList& output)
{
    const int32_t packedCount = parameters.packedPlaneCount;
    if (packedCount <= 0 || parameters.layerCullMode != kLayerCullSpherical)
    {
        FilterNodesByLayerAndLOD(parameters, nodes, first, end, output);
        CullListByPlanes(parameters, boxes, output);
        CullListByLayerDistance(parameters, nodes, boxes, output);
        return 0xFF;
    }
    SplatPlane planes[kMaxPackedCullingPlaneBlocks * 4];
    const int planeCount = SplatPackedPlanes(parameters, planes);
    PairedPlanes paired;
    PairFacingPlanes(planes, planeCount, paired);
    const SphericalLayerLimits limits(parameters);
    const NodeFilter filter(parameters);
    int32_t* indices = output.indices;
    uint32_t flags = 0;
    // A perspective camera's planes (near and far facing), an orthographic one's, and any others.
    int32_t kept;
    if (paired.pairCount == 1 && paired.singleCount == 4)
        kept = CullRangeInQuads<1, 4>(paired, limits, nodes, boxes, first, end, indices, filter, flags);
    else if (paired.pairCount == 3 && paired.singleCount == 0)
        kept = CullRangeInQuads<3, 0>(paired, limits, nodes, boxes, first, end, indices, filter, flags);
    else if (paired.pairCount == 0 && paired.singleCount == 6)
        kept = CullRangeInQuads<0, 6>(paired, limits, nodes, boxes, first, end, indices, filter, flags);
    else
        kept = CullRangeInQuads<-1, -1>(paired, limits, nodes, boxes, first, end, indices, filter, flags);
    for (int32_t i = first + ((end - first) & ~3); i < end; ++i)
    {
        const int32_t keep = static_cast<int32_t>(TestAABBPackedPlanes(boxes[i], parameters.packedPlanes, packedCount)) &
                             filter.Keeps(nodes[i]) & static_cast<int32_t>(limits.Keeps(nodes[i].layer, boxes[i]));
        indices[kept] = i;
        kept += keep;
        flags |= nodes[i].flags;
    }
    output.count = kept;
    return static_cast<uint8_t>(flags);
}

void CullListByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, IndexList& list)
{
    const PlaneBlock* blocks = parameters.packedPlanes;
    const int32_t packedCount = parameters.packedPlaneCount;
    if (packedCount <= 0)
        return;
    SplatPlane planes[kMaxPackedCullingPlaneBlocks * 4];
    const int planeCount = SplatPackedPlanes(parameters, planes);

    // A camera's six planes get their own loop, unrolled with the planes in registers.
    const int32_t kept = planeCount == 6 ? CullQuadsByPlanes<6>(planes, planeCount, boxes, list.indices, list.count)
                                         : CullQuadsByPlanes<0>(planes, planeCount, boxes, list.indices, list.count);
    int32_t* indices = list.indices;
    int32_t written = kept;
    for (int32_t i = list.count & ~3; i < list.count; ++i)
    {
        const int32_t index = indices[i];
        indices[written] = index;
        written += TestAABBPackedPlanes(boxes[index], blocks, packedCount) ? 1 : 0;
    }
    list.count = written;
}
#else
uint8_t CullRangeByNodesPlanesAndDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                          const AABB* boxes, int32_t first, int32_t end, IndexList& output)
{
    FilterNodesByLayerAndLOD(parameters, nodes, first, end, output);
    CullListByPlanes(parameters, boxes, output);
    CullListByLayerDistance(parameters, nodes, boxes, output);
    return 0xFF;
}

void CullListByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, IndexList& list)
{
    const PlaneBlock* planes = parameters.packedPlanes;
    const int32_t planeCount = parameters.packedPlaneCount;
    CompactIndexList(list, [=](int32_t index) { return TestAABBPackedPlanes(boxes[index], planes, planeCount); });
}
#endif

void CullListByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* boxes,
                             IndexList& list)
{
    if (parameters.layerCullMode == kLayerCullSpherical)
    {
        // The mode is chosen once for the list.
        const SphericalLayerLimits limits(parameters);
        CompactIndexList(list, [&](int32_t index) { return limits.Keeps(nodes[index].layer, boxes[index]); });
        return;
    }
    if (parameters.layerCullMode != kLayerCullPlanar)
        return;
    CompactIndexList(list, [&](int32_t index) {
        return !IsCulledByLayerDistance(nodes[index].layer, boxes[index], parameters);
    });
}

void FilterNodesAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* boxes,
                                 IndexList& list)
{
    CompactIndexList(list, [&](int32_t index) {
        return PassesSceneNodeFilter(parameters, nodes[index]) &&
               !IsCulledByLayerDistance(nodes[index].layer, boxes[index], parameters);
    });
}

void SceneCullingParameters::SetCullingPlanes(uint32_t mask, const Plane* planes, int32_t count)
{
    const int32_t stored = count < 0 ? 0 : (count > kMaxCullingPlanes ? kMaxCullingPlanes : count);
    for (int32_t i = 0; i < stored; ++i)
        cullingPlanes[i] = planes[i];
    cullingPlaneCount = stored;
    packedPlaneCount = PackPlanesForSimd(cullingPlanes, stored, packedPlaneStorage);
    packedPlanes = packedPlaneStorage;
    if (stored > kFarCullingPlane)
        farPlane = cullingPlanes[kFarCullingPlane];
    layerCullMode = kLayerCullNone;
    cullingMask = mask;
}
