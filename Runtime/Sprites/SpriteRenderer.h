#pragma once
// The SpriteRenderer component (class 212): draws one sprite at its game object's transform with a
// tint colour and optional mirroring along the sprite's x and y axes. It keeps a cached pointer to
// the sprite its reference names and its link in that sprite's renderer list, computes its bounds
// from the sprite, and hands the sprite's mesh to the drawing code once the mesh proved sound. Main
// thread, except AcquireSpriteMesh.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Sprites/Sprite.h"

class RenderNodeQueue;
class ShaderPropertySheet;
class SharedSpriteMeshData;
struct RenderNodeFillJobData;
struct SpriteRenderData;
template<class T>
class CountedReferenceTakeRun;

// The sprite's texture into "_MainTex" with its texel size and data sides in "_MainTex_TexelSize"
// (id 0 and zeros when it does not resolve), and its alpha texture into "_AlphaTex" when it has
// one; without one "_AlphaTex" keeps its value, since the keyword turns that path off.
void SetSpriteTextureProperties(ShaderPropertySheet& sheet, const SpriteRenderData& data);

class SpriteRenderer : public Renderer
{
public:
    // Registers the sprite animation binding (when an animation module is present) and the
    // render-node preparation of sprite renderers.
    static void InitializeClass();
    // Frees the animation binding.
    static void CleanupClass();
    // A run of visible sprite renderers into render nodes, one batchable node each, on a worker;
    // renderers with dirty texture coordinates, transform or bounds, or materials that are not
    // ready, are left to the main-thread pass, which refreshes them first.
    static void PrepareRenderNodesJob(RenderNodeFillJobData& job);
    static void PrepareRenderNodes(RenderNodeQueue& queue, RenderNodeFillJobData& job);
    // One node, always drawn alone; none (-1) without a sprite, or with more than one material,
    // which warns.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Shadows neither cast nor received, light and reflection probes off.
    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    const ClassRecord* GetClassRecord() const override;
    // The reset after construction: one material, the graphics settings' default sprite material.
    void PostReset() override { ResetMaterials(); }
    void ResetMaterials();
    // Unlinks from the sprite's list, then leaves the LOD group.
    void PrepareForDestruction() override;
    // The renderer's load, then bounds marked dirty and the cached sprite refreshed.
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    // The renderer's references, then "m_Sprite".
    void SerializeRemap(PPtrRemapper& transfer) override;
    // The world matrix with a transform type that always reads as non-uniformly scaled and never
    // as mirrored, and the bounds.
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;

    // Shows the sprite of the instance id (0 for none); the same id changes nothing.
    void SetSprite(int32_t spriteID);
    int32_t GetSprite() const { return m_Sprite; }
    // The sprite's textures into the renderer's own property sheet (rehashed so that renderers
    // of one texture batch together) and "ETC1_EXTERNAL_ALPHA" on the materials themselves, on
    // exactly when the sprite has an alpha texture. Nothing without a sprite.
    void UpdateSpriteMaterialState();
    // Brings the cached sprite and the list link in line with the sprite reference.
    void RefreshCachedSprite();
    // Caches the sprite and joins its renderer list, leaving the previous sprite's list.
    void SetCachedSprite(Sprite* sprite);
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    // The sprite is going away: forget it. Its list is emptied by the sprite itself.
    void ClearCachedSprite() { m_CachedSprite = nullptr; }
    // The local bounds of the referenced sprite with the flips; the zero box without one.
    AABB GetSpriteBounds() const;
    // The cached sprite's mesh with one more reference for the caller to release; null without a
    // sprite, for an empty mesh, and for a mesh whose indices do not form triangles of its own
    // vertices (checked once per change of the mesh). Any thread; with a run, the reference is
    // the run's to add.
    SharedSpriteMeshData* AcquireSpriteMesh(CountedReferenceTakeRun<SharedSpriteMeshData>* run = nullptr);

    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipY(bool flip) { m_FlipY = flip; }

private:
    int32_t m_Sprite = 0;
    ColorRGBA m_Color;
    bool m_FlipX = false;
    bool m_FlipY = false;
    Sprite* m_CachedSprite = nullptr;
    SpriteRendererListNode m_SpriteNode;
    // The last mesh checked and its verdict: a block and the change count it had then.
    const SharedSpriteMeshData* m_CheckedMesh = nullptr;
    uint32_t m_CheckedMeshChanges = 0;
    bool m_CheckedMeshSound = false;
};
