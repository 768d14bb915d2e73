#include "Runtime/ParticleSystem/Modules/ParticleCollisionCache.h"

#include "Runtime/Utilities/MurmurHash.h"

#include <cmath>

namespace ParticleCollisionCacheDetail
{
constexpr uint64_t kVoxelHashSeed = (uint64_t(0xDEADBEEFu) << 32) | 0x186726FEu;

uint64_t HashVoxel(int32_t ix, int32_t iy, int32_t iz)
{
    // Little-endian words in x, y, z order, whatever the host.
    uint8_t bytes[12];
    const int32_t cells[3] = {ix, iy, iz};
    for (int c = 0; c < 3; ++c)
    {
        const uint32_t word = uint32_t(cells[c]);
        for (int b = 0; b < 4; ++b)
            bytes[c * 4 + b] = uint8_t(word >> (8 * b));
    }
    return MurmurHash64A(bytes, 12, kVoxelHashSeed);
}

// Ties go to x, then y; a component of exactly 0 counts as the minus direction.
uint32_t DirectionClass(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0u : 1u;
    if (ay >= az)
        return d.y > 0.0f ? 2u : 3u;
    return d.z > 0.0f ? 4u : 5u;
}

// Truncation of the float floor; a value past the int range (or NaN) gives the processor's
// out-of-range integer, INT32_MIN, rather than undefined behaviour.
int32_t VoxelCoordinate(float value)
{
    const float cell = std::floor(value);
    if (!(cell >= -2147483648.0f && cell < 2147483648.0f))
        return INT32_MIN;
    return int32_t(cell);
}
} // namespace ParticleCollisionCacheDetail

ParticleCollisionCache::ParticleCollisionCache()
    : m_EmptyKey(ParticleCollisionCacheDetail::HashVoxel(INT32_MAX, INT32_MAX, INT32_MAX)),
      m_DeletedKey(ParticleCollisionCacheDetail::HashVoxel(0, 0, 0)),
      m_Hits(m_EmptyKey, m_DeletedKey, kMemSTL)
{
    using namespace ParticleCollisionCacheDetail;
}

uint64_t ParticleCollisionCache::MakeKey(const Vector3f& start, const Vector3f& direction, float voxelSize)
{
    using namespace ParticleCollisionCacheDetail;
    const int32_t ix = VoxelCoordinate(start.x / voxelSize);
    const int32_t iy = VoxelCoordinate(start.y / (voxelSize * 4.0f));
    const int32_t iz = VoxelCoordinate(start.z / voxelSize);
    return HashVoxel(ix, iy, iz) ^ uint64_t(DirectionClass(direction));
}

void ParticleCollisionCache::Insert(const Vector3f& start, const Vector3f& direction, const Vector3f& normal,
                                    const Vector3f& position, int32_t colliderInstanceID, int32_t receiverInstanceID,
                                    float voxelSize)
{
    using namespace ParticleCollisionCacheDetail;
    const uint64_t key = MakeKey(start, direction, voxelSize);
    const ParticleCachedHit hit = {normal, position, colliderInstanceID, receiverInstanceID};
    if (ParticleCachedHit* slot = FindSentinelSlot(key, true))
    {
        *slot = hit;
        return;
    }
    auto found = m_Hits.find(key);
    if (found != m_Hits.end())
        found->second = hit;
    else
        m_Hits.insert(key, hit);
}

bool ParticleCollisionCache::Lookup(const Vector3f& start, const Vector3f& direction, Vector3f& normal,
                                    Vector3f& position, int32_t& colliderInstanceID, int32_t& receiverInstanceID,
                                    float voxelSize) const
{
    using namespace ParticleCollisionCacheDetail;
    if (size() == 0)
        return false;
    const uint64_t key = MakeKey(start, direction, voxelSize);
    const ParticleCachedHit* hit = FindSentinelSlot(key);
    if (hit == nullptr && key != m_EmptyKey && key != m_DeletedKey)
    {
        const auto found = m_Hits.find(key);
        hit = found != m_Hits.end() ? &found->second : nullptr;
    }
    if (hit == nullptr)
        return false;
    normal = hit->normal;
    position = hit->position;
    colliderInstanceID = hit->colliderInstanceID;
    receiverInstanceID = hit->receiverInstanceID;
    return true;
}

ParticleCachedHit* ParticleCollisionCache::FindSentinelSlot(uint64_t key, bool forInsert)
{
    const int index = key == m_EmptyKey ? 0 : (key == m_DeletedKey ? 1 : -1);
    if (index < 0)
        return nullptr;
    m_Sentinels[index].used = m_Sentinels[index].used || forInsert;
    return &m_Sentinels[index].hit;
}

const ParticleCachedHit* ParticleCollisionCache::FindSentinelSlot(uint64_t key) const
{
    const int index = key == m_EmptyKey ? 0 : (key == m_DeletedKey ? 1 : -1);
    return index >= 0 && m_Sentinels[index].used ? &m_Sentinels[index].hit : nullptr;
}
