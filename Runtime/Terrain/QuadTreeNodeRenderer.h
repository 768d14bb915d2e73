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
    // For the terrain renderer, which initialises the patch at once: the matrix and the boxes are
    // left to Initialize, so that those bytes are written once.
    explicit QuadTreeNodeRenderer(TransformWrittenByKind tag) : IntermediateRenderer(tag) {}
    ~QuadTreeNodeRenderer() override = default;

    // Null (no constructor run) while the pool does not exist.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object);

    // What Initialize sets, for a matrix that only translates (the terrain's position), with the
    // scale class the caller worked out once for all patches: the world box is the local one moved,
    // which is what the general bounds transform gives for such a matrix.
    void InitializeTranslated(const Matrix4x4f& translation, uint32_t transformType, const AABB& localBounds,
                              int32_t material, int32_t layer, int32_t shadowCastingMode, bool receiveShadows);
    // The patch to draw, the probe usage (0..3) and the anchor's Transform (null for none).
    void Setup(TerrainRenderer* renderer, PatchNode* node, int reflectionProbeUsage, Transform* probeAnchor);
    // number 0 is the baked lightmap, 1 the realtime one.
    void SetLightmap(int16_t index, const Vector4f& scaleOffset, int number);
    // -1 without a patch; else a node drawn by DrawPatchNode, the node's buffers made first.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    TerrainRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    PatchNode* GetPatchNode() const { return m_PatchNode; }

    using IntermediateRenderer::TransformWrittenByKind;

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
