#pragma once
// QuadTreeNodeRenderer: the one-frame renderer through which a terrain renderer hands one patch
// with one material to a camera. The camera culls it like any intermediate renderer; its render
// node draws the patch's device buffers through DrawPatchNode, from a draw record that holds one
// reference on each buffer, so the draw stays valid after the terrain renderer gave them back.
// Patch renderers come from the pool "QuadTreeNodeRenderer" (label Terrain), made by the runtime
// initialisation table at order -1.
//
// Creation and deletion on the main thread; AddAsRenderNode where render nodes are filled.

#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"

#include <cstddef>
#include <cstdint>

class SharedGfxBuffer;
class TerrainRenderer;
class Transform;
class VertexLayout;
struct PatchNode;

// What a patch's render node points at; lives in the queue's per-frame pages.
struct PatchDrawRecord
{
    VertexLayout* vertexLayout;
    SharedGfxBuffer* vertexBuffer;
    SharedGfxBuffer* indexBuffer;
    int32_t vertexStride;
    int32_t indexCount;
};

class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    QuadTreeNodeRenderer() = default;
    ~QuadTreeNodeRenderer() override = default;

    // Null (no constructor run) while the pool does not exist.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object);

    // The patch to draw, the probe usage (0..3) and the anchor's Transform (null for none).
    void Setup(TerrainRenderer* renderer, PatchNode* node, int reflectionProbeUsage, Transform* probeAnchor);
    // number 0 is the baked lightmap, 1 the realtime one.
    void SetLightmap(int16_t index, const Vector4f& scaleOffset, int number);
    // -1 without a patch; else a node drawn by DrawPatchNode, the node's buffers made first.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    TerrainRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    PatchNode* GetPatchNode() const { return m_PatchNode; }

private:
    TerrainRenderer* m_TerrainRenderer = nullptr;
    PatchNode* m_PatchNode = nullptr;
};

// The render node's callbacks: the draw of the record's buffers, and the release of its references.
void DrawPatchNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subsetIndex);
void CleanupPatchNode(RenderNodeQueue& nodes, int nodeIndex);

// The pool's life (the runtime initialisation table's entry, order -1; tests call them too).
void CreateQuadTreeNodeRendererPool(void* userData);
void DestroyQuadTreeNodeRendererPool(void* userData);
