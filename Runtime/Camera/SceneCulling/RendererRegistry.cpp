#include "Runtime/Camera/SceneCulling/RendererRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
RendererRegistry* g_RendererRegistry = nullptr;

const RuntimeInitCleanupRegistrar g_RendererRegistryEntry(&CreateRendererRegistry, &DestroyRendererRegistry, 0, nullptr);

void RecordVisibilityHandler(IndexList* visibleLists, SceneList* sceneLists)
{
    if (g_RendererRegistry != nullptr)
        g_RendererRegistry->RecordVisibility(visibleLists, sceneLists);
}

// Visibility notifications skip nodes pending removal (their renderer may already be gone, or have
// left the scene inside an earlier notification of the same pass) and read each node afresh, since
// a notification may defer removals but never adds or moves nodes. In a quiet frame no byte matches,
// so the candidates are found with memchr rather than a test per node.
template<class Notify>
void NotifyNodesWithVisibility(dynamic_array<SceneNode>& nodes, const dynamic_array<uint8_t>& visibility, uint8_t wanted,
                               Notify notify)
{
    const uint8_t* bytes = visibility.data();
    const size_t count = visibility.size();
    for (size_t i = 0; i < count; ++i)
    {
        const void* next = memchr(bytes + i, wanted, count - i);
        if (next == nullptr)
            return;
        i = static_cast<size_t>(static_cast<const uint8_t*>(next) - bytes);
        SceneNode& node = nodes[i];
        if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPending) != 0)
            continue;
        notify(i, *node.renderer);
    }
}

// Four float words side by side; the compiler gives them one register where the target has one.
typedef uint32_t FloatWords4 __attribute__((vector_size(16)));

// A float is NaN or infinite exactly when its exponent bits are all set, and only then does adding
// one to the exponent carry into the top bit: so each word's top bit says whether it is finite.
// The sum stays within its 32 bits, so two words in one 64-bit integer are tested the same way.
constexpr uint32_t kFloatExponentBits = 0x7F800000u;
constexpr uint32_t kFloatExponentOne = 0x00800000u;

FloatWords4 NotFiniteTopBits4(const unsigned char* floats)
{
    FloatWords4 words;
    memcpy(&words, floats, sizeof(words));
    return (words & kFloatExponentBits) + kFloatExponentOne;
}

uint64_t NotFiniteTopBits2(const unsigned char* floats)
{
    uint64_t words;
    memcpy(&words, floats, sizeof(words));
    const uint64_t twice = 0x0000000100000001ull;
    return (words & (kFloatExponentBits * twice)) + kFloatExponentOne * twice;
}

static_assert(sizeof(AABB) == 6 * sizeof(float) && offsetof(AABB, m_Extent) == 3 * sizeof(float),
              "a box is six floats, its centre then its extent");
static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float), "a matrix is sixteen floats");

// Every one-frame renderer and every bounds refresh passes here, so the 22 words are tested four at
// a time with no branch per word. The box is read as 16 bytes and 8, the widths its writers store
// it with (TransformBounds, a box copy), and its last 8 bytes are tested in an integer register: a
// read across two stores, such as a 16-byte read of those 8 bytes padded on the stack, waits for
// both to reach the cache instead of taking the values from the stores, and that wait cost a
// renderer's creation a third of its time.
uint8_t NotFinitePlacementFlag(const Matrix4x4f& worldMatrix, const AABB& worldBounds)
{
    const unsigned char* box = reinterpret_cast<const unsigned char*>(&worldBounds);
    const unsigned char* matrix = reinterpret_cast<const unsigned char*>(&worldMatrix);
    const size_t four = 4 * sizeof(float);
    const FloatWords4 any = NotFiniteTopBits4(box) | NotFiniteTopBits4(matrix) | NotFiniteTopBits4(matrix + four) |
                            NotFiniteTopBits4(matrix + 2 * four) | NotFiniteTopBits4(matrix + 3 * four);
    const uint64_t tail = NotFiniteTopBits2(box + four);
    const uint32_t topBits = any[0] | any[1] | any[2] | any[3] | static_cast<uint32_t>(tail) |
                             static_cast<uint32_t>(tail >> 32);
    return (topBits >> 31) != 0 ? uint8_t(kSceneNodeNotFinite) : uint8_t(0);
}

void WarnNotFinitePlacement(const char* name, int32_t instanceID)
{
    const std::string message = FormatString(kNotFiniteRendererMessage, name != nullptr ? name : kNullRendererName);
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, instanceID, 0, 0);
}

// The node's flag follows the renderer's bounds; a warning comes as it turns on.
void MarkPlacement(SceneNode& node, Renderer& renderer, const AABB& bounds)
{
    const uint8_t flag = NotFinitePlacementFlag(renderer.GetRendererData().worldMatrix, bounds);
    if (flag != 0 && (node.flags & kSceneNodeNotFinite) == 0)
    {
        const GameObject* gameObject = renderer.GetGameObject();
        WarnNotFinitePlacement(gameObject != nullptr ? gameObject->GetName() : nullptr, renderer.GetInstanceID());
    }
    node.flags = static_cast<uint8_t>((node.flags & ~kSceneNodeNotFinite) | flag);
}
}

uint8_t RefuseOneFrameRendererIfNotFinite(const RendererBase* renderer, const AABB& worldBounds)
{
    if (renderer == nullptr)
        return 0;
    const uint8_t flag = NotFinitePlacementFlag(renderer->GetRendererData().worldMatrix, worldBounds);
    if (flag != 0)
        WarnNotFinitePlacement(nullptr, renderer->GetRendererInstanceID());
    return flag;
}

void IntermediateRendererList::Add(RendererBase* renderer)
{
    Add(renderer, renderer->GetLayer(), renderer->GetWorldAABB());
}

void IntermediateRendererList::Clear(size_t first)
{
    if (first >= m_Nodes.size())
        return;
    for (size_t i = first; i < m_Nodes.size(); ++i)
        delete m_Nodes[i].renderer;
    m_Nodes.resize_uninitialized(first);
    m_Bounds.resize_uninitialized(first);
}

RendererRegistry::RendererRegistry()
    : m_IntermediateRenderers(kMemDynamicArray), m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray), m_DirtyBounds(kMemDynamicArray), m_PortalStates(nullptr),
      m_OcclusionData(nullptr), m_StaticCount(0), m_RenderingDepth(0), m_OcclusionHolds(0), m_StaticSceneDirty(false),
      m_RetiredOcclusionData(kMemCulling), m_RetiredPortalStates(kMemCulling)
{
    GetEngineCallbackLists().customCulling.Register(&RecordVisibilityHandler);
}

RendererRegistry::~RendererRegistry()
{
    m_IntermediateRenderers.Clear();
    ClearStaticScene();
    ReleaseRetiredOcclusionData();
    GetEngineCallbackLists().customCulling.Unregister(&RecordVisibilityHandler);
}

SceneHandle RendererRegistry::AddRenderer(Renderer& renderer)
{
    if (m_RenderingDepth != 0)
    {
        GameObject* gameObject = renderer.GetGameObject();
        const std::string message =
            FormatString(kAddRendererDuringRenderingMessage, gameObject != nullptr ? gameObject->GetName() : kNullRendererName);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, renderer.GetInstanceID(), 0, 0);
        return kInvalidSceneHandle;
    }
    const AABB bounds = renderer.GetWorldAABB();
    renderer.CopyCurrentMatrixToPrevious();
    GameObject* gameObject = renderer.GetGameObject();
    const int32_t layer = gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
    const SceneHandle handle = AppendNode(&renderer, layer, bounds);
    MarkPlacement(m_Nodes[handle], renderer, bounds);
    return handle;
}

RendererBase* RendererRegistry::RemoveRenderer(SceneHandle handle)
{
    if (__builtin_expect(handle < 0 || handle >= GetNodeCount(), 0))
    {
        EmitLogMessage(kInvalidSceneHandleMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return nullptr;
    }
    RendererBase* renderer = m_Nodes[handle].renderer;
    if (__builtin_expect(m_RenderingDepth != 0, 0))
    {
        m_PendingRemovals.push_back(handle);
        m_Nodes[handle].flags |= kSceneNodeRemovalPending;
        return renderer;
    }
    if (m_OcclusionData != nullptr && handle < m_StaticCount)
    {
        m_Visibility[handle] = 0;
        m_Nodes[handle].flags &= static_cast<uint8_t>(~kSceneNodeBoundsDirty);
        m_Nodes[handle].renderer = nullptr;
        return renderer;
    }
    RemoveNodeAt(handle);
    return renderer;
}

void RendererRegistry::RemoveNodeAt(SceneHandle handle)
{
    const SceneHandle last = GetNodeCount() - 1;
    SceneNode* nodes = m_Nodes.data();
    if (handle != last && nodes[last].renderer != nullptr)
    {
        const SceneNode moved = nodes[last];
        nodes[handle] = moved;
        m_Bounds.data()[handle] = m_Bounds.data()[last];
        m_Visibility.data()[handle] = m_Visibility.data()[last];
        if ((moved.flags & kSceneNodeBoundsDirty) != 0)
            m_DirtyBounds.push_back(handle);
        TellRendererItsHandle(moved.renderer, handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

SceneHandle RendererRegistry::AppendNode(Renderer* renderer, int32_t layer, const AABB& worldBounds)
{
    // Built in its slot: a node assembled on the stack and copied would be read back wider than
    // it was written, and wait for its stores to reach the cache.
    m_Nodes.emplace_back(renderer, layer, -1, uint16_t(0), uint16_t(0), 0u, uint8_t(0));
    m_Bounds.push_back(worldBounds);
    m_Visibility.push_back(0);
    return static_cast<SceneHandle>(m_Nodes.size()) - 1;
}

void RendererRegistry::TellRendererItsHandle(RendererBase* renderer, SceneHandle handle)
{
    // Every node with a renderer was appended as a Renderer: a store, and no read of the (likely
    // uncached) renderer to ask what it is.
    if (renderer != nullptr)
        static_cast<Renderer*>(renderer)->SetSceneHandle(handle);
}

void RendererRegistry::ProcessPendingRemovals()
{
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // Highest first: a removal moves the last node down, never one still to be removed below it.
    dynamic_array<int32_t> pending(kMemDynamicArray);
    pending.swap(m_PendingRemovals);
    for (size_t i = pending.size(); i-- > 0;)
    {
        const SceneHandle handle = pending[i];
        if (i + 1 < pending.size() && pending[i + 1] == handle)
            continue;
        RemoveRenderer(handle);
    }
    m_PendingRemovals.free_memory();
}

void RendererRegistry::ProcessPendingRemovalsIfAny()
{
    if (!m_PendingRemovals.empty())
        ProcessPendingRemovals();
}

void RendererRegistry::RefreshBeforeCamera()
{
    ProcessPendingRemovalsIfAny();
    if (m_StaticSceneDirty)
    {
        m_StaticSceneDirty = false;
        RebuildStaticScene();
    }
}

void RendererRegistry::FlagBoundsDirty(SceneHandle handle)
{
    SceneNode& node = m_Nodes[handle];
    if ((node.flags & kSceneNodeBoundsDirty) != 0)
        return;
    node.flags |= kSceneNodeBoundsDirty;
    m_DirtyBounds.push_back(handle);
}

void RendererRegistry::UpdateDirtyBounds()
{
    for (const int32_t handle : m_DirtyBounds)
    {
        if (handle < 0 || handle >= GetNodeCount())
            continue;
        SceneNode& node = m_Nodes[handle];
        if ((node.flags & kSceneNodeBoundsDirty) == 0 || (node.flags & kSceneNodeRemovalPending) != 0 ||
            node.renderer == nullptr)
            continue;
        m_Bounds[handle] = node.renderer->GetWorldAABB();
        MarkPlacement(node, *static_cast<Renderer*>(node.renderer), m_Bounds[handle]);
        node.flags &= static_cast<uint8_t>(~kSceneNodeBoundsDirty);
    }
    m_DirtyBounds.clear();
}

int RendererRegistry::SetRendering(bool rendering)
{
    const int step = rendering ? 1 : -1;
    m_RenderingDepth += step;
    return step;
}

void RendererRegistry::RecordVisibility(const IndexList* visibleLists, const SceneList* sceneLists)
{
    (void)sceneLists;
    const int nodeCount = GetNodeCount();
    for (int list = kSceneListStatic; list <= kSceneListDynamic; ++list)
    {
        const int base = list == kSceneListStatic ? 0 : m_StaticCount;
        const IndexList& visible = visibleLists[list];
        for (int32_t i = 0; i < visible.count; ++i)
        {
            const int handle = base + visible.indices[i];
            if (handle >= 0 && handle < nodeCount)
                m_Visibility[handle] |= kVisibleThisFrame;
        }
    }
    SetRendering(true);
    NotifyNodesWithVisibility(m_Nodes, m_Visibility, kVisibleThisFrame, [this](size_t i, RendererBase& renderer) {
        renderer.BecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    });
    SetRendering(false);
}

void RendererRegistry::EndFrameVisibility()
{
    SetRendering(true);
    NotifyNodesWithVisibility(m_Nodes, m_Visibility, kVisibleLastFrame,
                              [](size_t, RendererBase& renderer) { renderer.BecameInvisible(); });
    uint8_t* bytes = m_Visibility.data();
    const size_t count = m_Visibility.size();
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (bytes[i] & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
    SetRendering(false);
    ProcessPendingRemovalsIfAny();
}

void RendererRegistry::StorePreviousTransforms()
{
    for (SceneNode& node : m_Nodes)
    {
        if (node.renderer != nullptr)
            node.renderer->CopyCurrentMatrixToPrevious();
    }
}

void RendererRegistry::ClearStaticScene()
{
    m_OcclusionData = nullptr;
    ReleasePortalStates();
    m_StaticCount = 0;
    // The gate indices the portals were given name bits of the states just freed.
    ResetActiveOcclusionPortalIndices();
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    // Placeholders and static slots emptied while occlusion data was in use go now; the slot is
    // looked at again after each removal, since the last node moved into it.
    for (SceneHandle handle = 0; handle < GetNodeCount();)
    {
        if (m_Nodes[handle].renderer == nullptr)
            RemoveNodeAt(handle);
        else
            ++handle;
    }
}

void RendererRegistry::InvalidateStaticScene()
{
    ClearStaticScene();
    m_StaticSceneDirty = true;
}

void RendererRegistry::RebuildStaticScene()
{
    UpdateDirtyBounds();
    ClearStaticScene();
    // The static part comes from the occlusion culling settings of the loaded scenes through their
    // source, and from the occlusion module; without either every renderer stays dynamic.
    OcclusionInterface* occlusion = GetOcclusionInterface();
    const OcclusionStaticSceneSource* source = GetOcclusionStaticSceneSource();
    if (occlusion == nullptr || source == nullptr || source->gather == nullptr)
        return;
    const OcclusionData* data = nullptr;
    const int32_t* table = nullptr;
    int32_t tableSize = 0;
    if (!source->gather(data, table, tableSize, source->userData) || data == nullptr)
    {
        if (source->release != nullptr)
            source->release(source->userData);
        return;
    }
    m_OcclusionData = data;
    const int32_t objectCount = occlusion->GetStaticObjectCount(data);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        const int32_t userId = occlusion->GetStaticObjectUserId(data, i);
        Renderer* renderer = nullptr;
        if (userId >= 0 && userId < tableSize && table != nullptr && table[userId] != 0 && source->findRenderer != nullptr)
            renderer = source->findRenderer(table[userId], source->userData);
        const SceneHandle handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // A renderer named by two objects keeps the first; the second gets a placeholder so that
        // its slot is still filled.
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[handle].renderer == renderer && m_Nodes[handle].staticIndex < 0)
            m_Nodes[handle].staticIndex = i;
        else
            m_Nodes[AppendNode(nullptr, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)))].staticIndex = i;
    }
    if (source->release != nullptr)
        source->release(source->userData);

    // Each static node goes to the slot of its index by following the permutation's cycles.
    SceneNode* nodes = m_Nodes.data();
    AABB* bounds = m_Bounds.data();
    uint8_t* visibility = m_Visibility.data();
    for (SceneHandle slot = 0; slot < GetNodeCount(); ++slot)
    {
        while (nodes[slot].staticIndex >= 0 && nodes[slot].staticIndex != slot)
        {
            const SceneHandle target = nodes[slot].staticIndex;
            std::swap(nodes[slot], nodes[target]);
            std::swap(bounds[slot], bounds[target]);
            std::swap(visibility[slot], visibility[target]);
            TellRendererItsHandle(nodes[slot].renderer, slot);
            TellRendererItsHandle(nodes[target].renderer, target);
        }
    }
    m_StaticCount = objectCount;
    m_PortalStates = occlusion->CreatePortalStates(data);
}

void RendererRegistry::ReleasePortalStates()
{
    if (m_PortalStates == nullptr)
        return;
    if (m_OcclusionHolds > 0)
        m_RetiredPortalStates.push_back(m_PortalStates);
    else
        FreeWithLabel(m_PortalStates, kMemCulling);
    m_PortalStates = nullptr;
}

void RendererRegistry::ReleaseRetiredOcclusionData()
{
    OcclusionInterface* occlusion = GetOcclusionInterface();
    for (OcclusionData* data : m_RetiredOcclusionData)
        if (occlusion != nullptr)
            occlusion->ReleaseOcclusionData(data);
    for (void* states : m_RetiredPortalStates)
        FreeWithLabel(states, kMemCulling);
    m_RetiredOcclusionData.clear();
    m_RetiredPortalStates.clear();
}

void RendererRegistry::DropOcclusionHold()
{
    if (m_OcclusionHolds > 0 && --m_OcclusionHolds == 0)
        ReleaseRetiredOcclusionData();
}

bool RendererRegistry::RetireOcclusionData(OcclusionData* data)
{
    if (data == nullptr)
        return false;
    if (data == m_OcclusionData)
    {
        // The static slots stay until the rebuild, which may not run under a cull that walks them.
        m_OcclusionData = nullptr;
        ReleasePortalStates();
        m_StaticSceneDirty = true;
    }
    // A hold may also be on data a nested camera's rebuild has already replaced.
    if (m_OcclusionHolds == 0)
        return false;
    m_RetiredOcclusionData.push_back(data);
    return true;
}

void RendererRegistry::SetPortalState(uint32_t portalIndex, bool open)
{
    OcclusionInterface* occlusion = GetOcclusionInterface();
    if (occlusion != nullptr && m_OcclusionData != nullptr)
        occlusion->SetPortalState(static_cast<const OcclusionData*>(m_OcclusionData), static_cast<uint32_t*>(m_PortalStates), portalIndex,
                                  open);
}

RendererRegistry* GetRendererRegistry()
{
    return g_RendererRegistry;
}

void CreateRendererRegistry(void* userData)
{
    (void)userData;
    if (g_RendererRegistry != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(RendererRegistry), kMemRenderer, 16, __FILE__, __LINE__);
    g_RendererRegistry = new (storage) RendererRegistry();
}

void DestroyRendererRegistry(void* userData)
{
    (void)userData;
    if (g_RendererRegistry == nullptr)
        return;
    g_RendererRegistry->~RendererRegistry();
    FreeWithLabel(g_RendererRegistry, kMemRenderer);
    g_RendererRegistry = nullptr;
}
