#pragma once
// ParticleCollisionCache: the world-collision cache a CollisionModule owns. Space is cut into voxels
// of the module's voxel size (four times taller than wide); for each voxel and dominant direction of
// travel it keeps the last hit found there (the contact plane's normal and point and the two ids), so
// that particles the frame's query budget leaves out reuse what a queried neighbour found. Entries are
// never cleared or aged: a hit stays until a later one in the same voxel and direction replaces it.
//
// Used only by its own system's update job (one thread at a time); not locked.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cstdint>

struct ParticleCachedHit
{
    Vector3f normal;
    Vector3f position;
    int32_t colliderInstanceID;
    int32_t receiverInstanceID;
};

class ParticleCollisionCache
{
public:
    ParticleCollisionCache();

    // The key of a ray start s and travel d for voxel size v: the voxel hashed, its direction class
    // (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) in the low bits.
    static uint64_t MakeKey(const Vector3f& start, const Vector3f& direction, float voxelSize);

    // Stores the hit under the key of (start, direction), replacing what that key held.
    void Insert(const Vector3f& start, const Vector3f& direction, const Vector3f& normal, const Vector3f& position,
                int32_t colliderInstanceID, int32_t receiverInstanceID, float voxelSize);
    // True with the outputs filled when the key of (start, direction) holds a hit; false leaves them.
    bool Lookup(const Vector3f& start, const Vector3f& direction, Vector3f& normal, Vector3f& position,
                int32_t& colliderInstanceID, int32_t& receiverInstanceID, float voxelSize) const;

    size_t size() const { return m_Hits.size() + size_t(m_Sentinels[0].used) + size_t(m_Sentinels[1].used); }

private:
    // The first bucket comes from the key's high word, so that the six directions of one voxel
    // start probing at the same place.
    struct HighWordHash
    {
        uint32_t operator()(uint64_t key) const { return uint32_t(key >> 32); }
    };
    // The table's two sentinels are keys of real voxels (the far corner and the origin, both +x):
    // hits under them are kept beside the table.
    struct SentinelSlot
    {
        bool used = false;
        ParticleCachedHit hit{};
    };
    ParticleCachedHit* FindSentinelSlot(uint64_t key, bool forInsert);
    const ParticleCachedHit* FindSentinelSlot(uint64_t key) const;

    uint64_t m_EmptyKey;
    uint64_t m_DeletedKey;
    SentinelSlot m_Sentinels[2];
    OpenHashMap<uint64_t, ParticleCachedHit, HighWordHash> m_Hits;
};
