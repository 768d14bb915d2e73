#pragma once
// A camera's shadow map cache: the shadow maps its render loops drew for its lights during one
// render, keyed by the light's instance id, with the matrices and cascade data needed to sample
// them. The lighting passes insert, the forward loop looks up, and the camera empties the cache
// around each render (a stereo camera keeps it after the first eye, so the second eye reuses the
// maps). Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RenderTexture;

struct CachedShadowMap
{
    // A temporary texture of the pool; null allowed.
    RenderTexture* shadowMap;
    // One per cascade.
    Matrix4x4f worldToShadow[4];
    float splitDistances[5];
    // Centre and squared radius per cascade.
    float splitSpheres[4][4];
    int32_t cascadeCount;
};

class ShadowMapCache
{
public:
    // The header and its entries live under the "Shadow" label.
    static ShadowMapCache* Create();
    // Frees the entries and the cache without handing the textures back; null is allowed.
    static void Destroy(ShadowMapCache* cache);

    ShadowMapCache();

    // Null when nothing is kept for the light.
    CachedShadowMap* Find(int32_t lightInstanceID);
    const CachedShadowMap* Find(int32_t lightInstanceID) const;
    // Keeps a copy of the record when the light has none yet; otherwise the first record stays and
    // the new one is ignored (its texture remains the caller's). Answers the stored record.
    CachedShadowMap& Insert(const CachedShadowMap& record, int32_t lightInstanceID);
    size_t GetCount() const { return m_Entries.size(); }
    // Hands every non-null map back to the temporary pool in key order, then empties the cache.
    void Clear();

private:
    struct Entry
    {
        int32_t lightInstanceID;
        CachedShadowMap record;
    };
    size_t LowerBound(int32_t lightInstanceID) const;

    // Sorted by key: an ordered map whose Clear walks the keys in order.
    dynamic_array<Entry> m_Entries;
};
