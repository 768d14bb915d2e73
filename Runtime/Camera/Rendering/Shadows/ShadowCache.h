#pragma once
// A camera's shadow cache: the shadow maps its render loop keeps while it draws the camera's lights,
// temporary render textures ordered by the shadow pass's light key. The camera makes, empties and
// frees the cache; the shadow pass fills it. Main thread only.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RenderTexture;

class ShadowCache
{
public:
    ShadowCache();

    // Null when no map is kept for the key.
    RenderTexture* Find(uint64_t key) const;
    // Keeps the map for the key; a map kept before under it goes back to the pool.
    void Insert(uint64_t key, RenderTexture* texture);
    size_t GetCount() const { return m_Entries.size(); }
    // Hands every map back to the temporary pool, frees the entries and empties the cache.
    void Clear();

private:
    struct Entry
    {
        uint64_t key;
        RenderTexture* texture;
    };
    size_t LowerBound(uint64_t key) const;

    dynamic_array<Entry> m_Entries;
};

// The header and its entries live under the "Shadow" label.
ShadowCache* CreateShadowCache();
// Frees the entries and the cache; null is allowed.
void DestroyShadowCache(ShadowCache* cache);
