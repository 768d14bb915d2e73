#pragma once
// The renderer scene: the one global store of every renderer that takes part in culling, in flat
// parallel arrays indexed by a SceneHandle (nodes, world boxes, one visibility byte each), so that
// culling jobs stream through them. It refuses additions and defers removals while rendering (or a
// notification raised by rendering) runs, raises "OnBecameVisible"/"OnBecameInvisible" through the
// renderers, stores previous transforms for motion vectors, keeps the static part of the scene in
// the occlusion data's order, and owns the global list of one-frame intermediate renderers.
//
// Main thread. Culling jobs read the arrays between a schedule and a wait, while the rendering depth
// keeps every array still.

#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Renderer;
class RendererBase;
struct IndexList;
struct OcclusionData;
struct SceneList;

// A renderer's index in the scene; -1 when not registered. Handles change when nodes move.
typedef int32_t SceneHandle;
enum : int32_t { kInvalidSceneHandle = -1 };

enum SceneNodeFlags : uint8_t
{
    // A component of the renderer's game object handles "OnWillRenderObject".
    kSceneNodeWillRender = 1 << 0,
    // The handle is in the dirty-bounds list.
    kSceneNodeBoundsDirty = 1 << 1,
    // Removal requested while rendering: culling and notifications pass the node over.
    kSceneNodeRemovalPending = 1 << 2,
    // The renderer's world box or matrix holds a value that is not finite: culling passes the node
    // over until its bounds are refreshed finite.
    kSceneNodeNotFinite = 1 << 3,
};

enum SceneVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1 << 0,
    kVisibleLastFrame = 1 << 1,
    kBecameVisibleSent = 1 << 2,
};

struct SceneNode
{
    // Null only for static placeholders and emptied static slots.
    RendererBase* renderer;
    int32_t layer;
    // Index in the occlusion data; -1 for dynamic renderers.
    int32_t staticIndex;
    // Selects the LOD mask array (0 for renderers).
    uint16_t lodSet;
    // The renderer's LOD group in the LOD registry; 0 = none.
    uint16_t lodGroup;
    uint32_t lodMask;
    uint8_t flags;
};

// kSceneNodeNotFinite, with a warning, when the world box or the renderer's world matrix holds a
// value that is not finite, else 0 (and 0 for no renderer): a draw over such vertices can hold a
// software rasteriser in one triangle for minutes, and such a box passes or fails the plane tests
// by chance, so culling refuses the node whatever module put the value there.
uint8_t RefuseOneFrameRendererIfNotFinite(const RendererBase* renderer, const AABB& worldBounds);

// One-frame renderers with their scene nodes and world boxes; the list owns its renderers and
// deletes them when it is cleared.
class IntermediateRendererList
{
public:
    explicit IntermediateRendererList(MemoryLabel label = kMemDynamicArray) : m_Nodes(label), m_Bounds(label) {}
    ~IntermediateRendererList() { Clear(); }
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    // Appends a node {renderer, layer, static index -1} with the box; the list takes ownership.
    // A renderer whose box or world matrix is not finite is refused by culling, with a warning
    // naming it. Inline: the one-frame renderers' creation appends one node per renderer.
    void Add(RendererBase* renderer, int32_t layer, const AABB& worldBounds)
    {
        const uint8_t refused = RefuseOneFrameRendererIfNotFinite(renderer, worldBounds);
        // Built in its slot: a node assembled on the stack and copied would be read back wider
        // than it was written, and wait for its stores to reach the cache.
        m_Nodes.emplace_back(renderer, layer, -1, uint16_t(0), uint16_t(0), 0u, refused);
        m_Bounds.push_back(worldBounds);
    }
    // The same with the renderer's own layer and world box.
    void Add(RendererBase* renderer);
    // Deletes the renderers from index first on (pool objects return to their pool) and shortens
    // both arrays to first; their storage stays for the next frame.
    void Clear(size_t first);
    void Clear() { Clear(0); }
    size_t GetCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

class RendererRegistry
{
public:
    // Registers RecordVisibility in the after-culling callback list.
    RendererRegistry();
    // Deletes the global intermediate renderers, clears the static scene, leaves the callback list.
    ~RendererRegistry();
    RendererRegistry(const RendererRegistry&) = delete;
    RendererRegistry& operator=(const RendererRegistry&) = delete;

    // -1 with an error while rendering; else a new node with the renderer's box, layer and previous
    // matrix made current. The caller keeps the handle. A node whose renderer's world box or matrix
    // is not finite, here or when its bounds are refreshed, is passed over by culling until they
    // are finite again; a warning names the renderer each time it becomes so.
    SceneHandle AddRenderer(Renderer& renderer);
    // Nodes hold Renderer components (null for static placeholders), so that a moved node can tell
    // its renderer the new handle without asking what it is.
    SceneHandle AppendNode(Renderer* renderer, int32_t layer, const AABB& worldBounds);
    // Null with an error for a handle outside the nodes; while rendering the removal is deferred and
    // the renderer returned; otherwise the last node moves into the slot.
    RendererBase* RemoveRenderer(SceneHandle handle);
    void UpdateDirtyBounds();
    // Appends the handle to the dirty-bounds list once while its node's bounds-dirty flag is set.
    void FlagBoundsDirty(SceneHandle handle);
    // +1 (true) or -1 (false) on the rendering depth; the step.
    int SetRendering(bool rendering);
    bool IsRendering() const { return m_RenderingDepth > 0; }
    // The after-culling handler: marks what one camera saw and raises "OnBecameVisible".
    void RecordVisibility(const IndexList* visibleLists, const SceneList* sceneLists);
    // Player-loop position 20: "OnBecameInvisible" for what was seen last frame but not this one, the
    // history aged, then pending removals.
    void EndFrameVisibility();
    void StorePreviousTransforms();
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(); }
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    SceneNode* GetNodes() { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const uint8_t* GetVisibility() const { return m_Visibility.data(); }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[handle]; }
    AABB& GetNodeBounds(SceneHandle handle) { return m_Bounds[handle]; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticCount() const { return m_StaticCount; }
    int GetDynamicCount() const { return GetNodeCount() - m_StaticCount; }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + m_StaticCount; }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticCount; }
    int GetPendingRemovalCount() const { return static_cast<int>(m_PendingRemovals.size()); }
    int GetDirtyBoundsCount() const { return static_cast<int>(m_DirtyBounds.size()); }

    // The occlusion data's static part. Without the occlusion module there is none: clearing forgets
    // it and compacts the emptied static slots away; a rebuild finds no data and leaves every renderer
    // dynamic.
    void ClearStaticScene();
    void InvalidateStaticScene();
    // Every static object of the data gets a leading slot holding its renderer's node, or a
    // placeholder when its user id names no renderer in memory (or one already placed): so a static
    // visible index always lands on its own slot, never past the static part or on a dynamic node.
    void RebuildStaticScene();
    // Opens or closes one gate of the portal states; nothing without occlusion data.
    void SetPortalState(uint32_t portalIndex, bool open);
    const void* GetOcclusionData() const { return m_OcclusionData; }
    const uint32_t* GetPortalStates() const { return static_cast<const uint32_t*>(m_PortalStates); }
    // A cull that took the data and portal states above holds them until it ends: a script it calls
    // may destroy their owner, and what the cull still walks must outlive that.
    void HoldOcclusionData() { ++m_OcclusionHolds; }
    // The last hold gone, the data and states retired meanwhile are freed.
    void DropOcclusionHold();
    // For the data's owner as it lets the kit data go: the registry stops handing it and its portal
    // states out at once and rebuilds the static scene before the next camera. True when a cull
    // holds it: the registry then releases it after the last hold, and the owner must not.
    bool RetireOcclusionData(OcclusionData* data);
    void ProcessPendingRemovals();
    // Before each camera: pending removals, then a rebuild when the static scene is dirty.
    void RefreshBeforeCamera();
    void ProcessPendingRemovalsIfAny();

private:
    // Gives a renderer whose node moved its new handle.
    static void TellRendererItsHandle(RendererBase* renderer, SceneHandle handle);
    void RemoveNodeAt(SceneHandle handle);
    // Frees the portal states now, or after the last hold while a cull holds them.
    void ReleasePortalStates();
    void ReleaseRetiredOcclusionData();

    IntermediateRendererList m_IntermediateRenderers;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<int32_t> m_DirtyBounds;
    // The occlusion backend's portal states and static scene data; null without occlusion data.
    void* m_PortalStates;
    const void* m_OcclusionData;
    int32_t m_StaticCount;
    int32_t m_RenderingDepth;
    int32_t m_OcclusionHolds;
    bool m_StaticSceneDirty;
    dynamic_array<OcclusionData*> m_RetiredOcclusionData;
    dynamic_array<void*> m_RetiredPortalStates;
};

// Null outside the renderer scene's runtime initialisation entry.
RendererRegistry* GetRendererRegistry();
// The entry's own functions (order 0, label Renderer, 16-byte alignment), for programs that run
// without the initialisation table.
void CreateRendererRegistry(void* userData);
void DestroyRendererRegistry(void* userData);
