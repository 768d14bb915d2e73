#pragma once
// TerrainRenderer: draws one TerrainData's heightmap for one camera. The heightmap is cut into
// patches of 16 x 16 quads kept in a complete quadtree (level 0 finest, the root at m_LevelCount);
// each frame the coarsest patches whose projected error stays within the pixel error are chosen,
// further splits keep neighbouring patches (also across linked terrains) within one level of each
// other, and every chosen patch goes to the camera as a one-frame QuadTreeNodeRenderer, once per
// splat material when it lies nearer than the base-map distance, else once with the base-map
// material.
//
// Owned by a Terrain's renderer set (one per camera); the per-camera terrain pass calls ComputeLOD
// on every terrain, then SetNeighbors, then BalanceLevels, then Render. Main thread; queued patch
// draws keep their own references to the node's buffers.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/VertexChannels.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Camera;
class IntermediateRendererList;
class Material;
class Mesh;
class ShaderPropertySheet;
class SharedMeshData;
class SharedGfxBuffer;
class TerrainRenderer;
class Transform;
class VertexLayout;

enum PatchNodeState : int32_t
{
    kPatchHidden = 0,
    kPatchSplit = 1,
    kPatchDrawn = 2,
};

enum PatchNodeFlags : uint8_t
{
    // Drawn with the splat materials rather than the base map.
    kPatchNear = 1,
    kPatchVerticesDirty = 2,
    kPatchIndicesDirty = 4,
};

// Directions, numbered as the stitch mask's bits: 0 -x (left), 1 +x (right), 2 +z (top), 3 -z (bottom).
enum PatchDirection
{
    kPatchLeft = 0,
    kPatchRight = 1,
    kPatchTop = 2,
    kPatchBottom = 3,
};

struct PatchNode
{
    // The renderer's index buffer of the node's stitch mask: borrowed, no reference held.
    SharedGfxBuffer* m_PatchIndexBuffer = nullptr;
    // The node's 289 vertices; one reference while the node has them.
    SharedGfxBuffer* m_PatchVertexBuffer = nullptr;
    int32_t m_StitchMask = -1;
    float m_MaxError = 1.0f;
    int32_t m_LODState = kPatchHidden;
    int32_t m_DrawnState = kPatchHidden;
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    AABB m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint8_t flags = 0;

    // Refills the vertices when they are dirty or missing and takes the mask's index buffer when
    // the mask changed or there is none; clears both dirty bits.
    void EnsureBuffers(TerrainRenderer& renderer);
};

// What the level selection reads of a camera.
struct TerrainLODView
{
    Vector3f position;
    float nearClip;
    // Vertical, degrees.
    float fieldOfView;
    // The pixel viewport's height.
    float pixelHeight;
};

// What Render hands every patch renderer; the renderers go into target (the camera's list).
struct TerrainPatchSubmission
{
    IntermediateRendererList* target;
    int32_t layer;
    bool castShadows;
    int32_t reflectionProbeUsage;
    Transform* probeAnchor;
    Material* const* splatMaterials;
    size_t splatMaterialCount;
    Material* baseMapMaterial;
    // Set by Render: the translation to the terrain's position that every patch takes, and its
    // scale class.
    Matrix4x4f matrix;
    uint32_t transformType;
};

class TerrainRenderer : public TerrainNeighborLinks
{
public:
    // The data's level count is read at once; the nodes get their errors and bounds. The unused
    // integer callers pass (the terrain's own id) is not taken.
    TerrainRenderer(int32_t terrainDataID, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // Gives back every buffer (the last reference deletes the device buffer) and frees the nodes;
    // the destructor's body, safe to run twice.
    void Cleanup();
    // Every buffer released and every node marked to rebuild its buffers when next drawn.
    void ReleaseBuffers();
    void ReloadBuffers() {}
    // Null links stand for a border without a neighbour (full-resolution edges there).
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);

    // Selects the drawn patches for the camera. A negative maximum LOD acts as 0.
    void ComputeLOD(Camera& camera, int maximumLOD, float pixelError, float basemapDistance);
    void ComputeLOD(const TerrainLODView& view, int maximumLOD, float pixelError, float basemapDistance);
    // Forces splits (also in linked renderers) until drawn neighbours differ by at most one level.
    void BalanceLevels();
    // Hands every drawn patch to the camera's one-frame renderers.
    void Render(Camera& camera, int32_t layer, bool castShadows, int32_t reflectionProbeUsage, Transform* probeAnchor,
                const dynamic_array<Material*>& splatMaterials, Material* baseMapMaterial);
    void Render(const TerrainPatchSubmission& submission);

    void ReloadPrecomputedError();
    void ReloadBounds();
    // After a resolution change: buffers given back, states reset, the node array rebuilt.
    void ReloadAll();

    // The drawn node's edge bits: set for a full edge, clear beside a coarser neighbour.
    int GetStitchMask(const PatchNode& node) const;
    // The node at (x, y, level), following one neighbour link when the coordinates leave the grid;
    // null outside. owner gets the renderer that holds it.
    PatchNode* FindNode(int x, int y, int level, TerrainRenderer** owner = nullptr);
    PatchNode* FindNeighbor(const PatchNode& node, int direction, TerrainRenderer** owner = nullptr);

    // Device buffers (vertex format, pooled vertex buffers, index buffers per stitch mask).
    SharedGfxBuffer* GetIndexBuffer(int mask);
    void BuildVertexBuffer(int x, int y, int level, SharedGfxBuffer*& out);
    void ReturnVertexBuffer(SharedGfxBuffer* buffer);
    VertexLayout* GetVertexLayout();
    int32_t GetVertexStride() const { return m_VertexStride; }

    // One mesh per finest patch (x fastest), named "%s[%i][%i]" after the data; the caller owns them.
    void CreatePatchMeshes(dynamic_array<Mesh*>& out);
    // Position-only geometry (terrain space) of every finest patch whose bounds overlap the box;
    // the caller owns one reference of each.
    void CollectPatchGeometry(dynamic_array<SharedMeshData*>& out, const AABB& box);

    int NodeIndex(int x, int y, int level) const { return m_LevelStart[level] + y * (1 << (m_LevelCount - level)) + x; }
    PatchNode& GetNode(int x, int y, int level) { return m_PatchNodes[size_t(NodeIndex(x, y, level))]; }
    PatchNode& GetRoot() { return m_PatchNodes.back(); }
    size_t GetNodeCount() const { return m_PatchNodes.size(); }
    TerrainRenderer* GetNeighbor(int direction) const;

    dynamic_array<PatchNode> m_PatchNodes;
    int32_t m_LevelCount;
    Vector3f m_TerrainPosition;
    Vector3f m_CameraPosition;
    int32_t m_FinestLevel;
    float m_LODScale;
    float m_BasemapDistanceSqr;
    Vector4f m_BakedLightmapScaleOffset;
    Vector4f m_RealtimeLightmapScaleOffset;
    int16_t m_BakedLightmapIndex;
    int16_t m_RealtimeLightmapIndex;
    // Not referenced by the renderer: the terrain keeps it alive and hands it to every patch.
    ShaderPropertySheet* m_SplatPropertyBlock;
    dynamic_array<SharedGfxBuffer*> m_FreeVertexBuffers;
    SharedGfxBuffer* m_IndexBuffers[16];
    VertexChannelLayout m_VertexChannels[kVertexChannelCount];
    VertexLayout* m_VertexLayout;
    int32_t m_VertexStride;

private:
    void InitVertexFormat();
    void RebuildNodes();
    void SelectNode(PatchNode* node);
    void ClearSubtree(PatchNode& node);
    void SetDrawnFromDistance(PatchNode& node) const;
    void BalanceWalk(PatchNode& node);
    void BalanceLeaf(PatchNode& leaf);
    // FindNeighbor for all four sides at once, in direction order; a null side's owner is unspecified.
    void FindNeighbors(const PatchNode& node, PatchNode* (&neighbors)[4], TerrainRenderer* (&owners)[4]);
    void ForceSplit(PatchNode& node);
    PatchNode& Child(const PatchNode& node, int index);
    PatchNode* Parent(const PatchNode& node);
    void RenderNode(PatchNode& node, const TerrainPatchSubmission& submission);
    void ReleaseSubtree(PatchNode& node);
    void ReleaseChildren(PatchNode& node);
    void GiveBackVertexBuffer(PatchNode& node);
    void AddPatchRenderer(PatchNode& node, Material* material, const TerrainPatchSubmission& submission);
    class TerrainData* GetTerrainData() const;

    // Where each level's nodes start in m_PatchNodes.
    int32_t m_LevelStart[32];
};
