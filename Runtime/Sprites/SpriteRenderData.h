#pragma once
// What a sprite draws from: its texture and alpha texture and the geometry it may share with other
// sprites. Shared geometry is copied before a sprite edits it, so editing one sprite never changes
// another. Main thread, except the reference count, which any thread may change.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

struct SpriteVertex
{
    Vector3f position;
    Vector2f uv;
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are stored packed");

// Allocated with memory label Sprites; freed by the release that drops its count to 0.
class SpriteSharedGeometry
{
public:
    SpriteSharedGeometry();
    virtual ~SpriteSharedGeometry() {}
    SpriteSharedGeometry(const SpriteSharedGeometry&) = delete;
    SpriteSharedGeometry& operator=(const SpriteSharedGeometry&) = delete;

    static SpriteSharedGeometry* Create();
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    dynamic_array<SpriteVertex> m_Vertices;
    dynamic_array<uint16_t> m_Indices;

private:
    std::atomic<int32_t> m_RefCount;
};

struct SpriteRenderData
{
    // Instance ids of the Texture2D objects ("texture", "alphaTexture").
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    SpriteSharedGeometry* geometry = nullptr;

    // Called before the geometry changes: shared geometry becomes a private copy, the original
    // released. Geometry used by this render data alone is kept.
    void UnshareGeometry();
};
