#include "Runtime/Geometry/VertexWelding.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace
{
const float kBoneWeightTolerance = 0.000001f;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t PositionBucket(const Vector3f& p, uint32_t bucketMask)
{
    uint32_t h = FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z);
    h &= 0x7fffffffu;
    return (h ^ (h >> 12) ^ (h >> 22)) & bucketMask;
}

// Equal as floats, so that a NaN never matches, and equal in their bits: the bucket hash clears
// bit 31, so +0 and -0 always share a bucket and would merge on float equality alone.
bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && FloatBits(a.x) == FloatBits(b.x) &&
           FloatBits(a.y) == FloatBits(b.y) && FloatBits(a.z) == FloatBits(b.z);
}

bool SameSkin(const BoneInfluence& a, const BoneInfluence& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a.weight[i] - b.weight[i]) > kBoneWeightTolerance || a.boneIndex[i] != b.boneIndex[i])
            return false;
    return true;
}

uint32_t BucketCountFor(size_t count)
{
    uint32_t buckets = 1;
    while (buckets < count)
        buckets <<= 1;
    return buckets;
}

// One pass over the vertices with a chained hash table of the kept ones; the kept vertices are
// compacted in place, which is safe because the kept count never passes the vertex being read.
bool Weld(dynamic_array<Vector3f>& positions, BoneInfluence* skin, dynamic_array<uint16_t>& indices,
          dynamic_array<uint16_t>& remap)
{
    const size_t count = positions.size();
    if (count > kMaxWeldableVertices)
        return false;
    const uint32_t buckets = BucketCountFor(count);
    int32_t* scratch = static_cast<int32_t*>(ZANTH_MALLOC(kMemTempAlloc, (buckets + count) * sizeof(int32_t)));
    if (scratch == nullptr)
        return false;
    int32_t* heads = scratch;
    int32_t* links = scratch + buckets;
    for (uint32_t i = 0; i < buckets; ++i)
        heads[i] = -1;

    remap.resize_uninitialized(count);
    Vector3f* points = positions.data();
    uint32_t kept = 0;
    for (size_t j = 0; j < count; ++j)
    {
        const Vector3f p = points[j];
        const uint32_t bucket = PositionBucket(p, buckets - 1);
        int32_t match = -1;
        for (int32_t k = heads[bucket]; k >= 0; k = links[k])
        {
            if (SamePosition(points[k], p) && (skin == nullptr || SameSkin(skin[k], skin[j])))
            {
                match = k;
                break;
            }
        }
        if (match >= 0)
        {
            remap[j] = static_cast<uint16_t>(match);
            continue;
        }
        remap[j] = static_cast<uint16_t>(kept);
        points[kept] = p;
        if (skin != nullptr)
            skin[kept] = skin[j];
        links[kept] = heads[bucket];
        heads[bucket] = static_cast<int32_t>(kept);
        ++kept;
    }
    ZANTH_FREE(kMemTempAlloc, scratch);

    if (kept == count)
        return false;
    positions.resize_uninitialized(kept);
    for (uint16_t& index : indices)
        if (index < count)
            index = remap[index];
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    return Weld(positions, nullptr, indices, remap);
}

bool WeldVerticesWithBoneWeights(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& skin,
                                 dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    if (skin.empty())
        return Weld(positions, nullptr, indices, remap);
    if (skin.size() != positions.size())
        return false;
    const bool merged = Weld(positions, skin.data(), indices, remap);
    if (merged)
        skin.resize_uninitialized(positions.size());
    return merged;
}
