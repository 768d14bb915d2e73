#pragma once
// Renderer: the abstract component (class 25) every renderer component derives from. It joins a
// Component of a game object and the RendererBase block that culling and the render loops read,
// and keeps the block and the renderer's entry in the renderer scene in step with the game object:
// enabled state, activation, transform, layer, LOD group, materials. Membership changes wait in a
// pending update list that is applied before cameras cull. It owns the materials list, the static
// batch link, probe settings, sorting and the renderer's own shader property values.
//
// Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class InlineString;
class LODGroup;
class Material;
class Renderer;
class Transform;

// Event kinds the renderer passes to the object's event callbacks.
enum RendererEventKind : int32_t
{
    kRendererEventBecameVisible = 0,
    kRendererEventBecameInvisible = 1,
};

// A material slot: the material's instance id (0 = empty), stored as "PPtr<Material>".
struct RendererMaterialSlot
{
    int32_t instanceID;
};

// Membership in the pending or deferred update list; linked exactly while previous is non-null.
struct RendererUpdateListNode
{
    RendererUpdateListNode* previous;
    RendererUpdateListNode* next;
    Renderer* owner;

    bool IsLinked() const { return previous != nullptr; }
};

class Renderer : public Component, public RendererBase
{
public:
    // Component construction, then the block with the kind's renderer type and the renderer defaults.
    Renderer(MemoryLabel label, ObjectCreationMode mode, uint8_t rendererType);
    // Releases the custom property sheet; the materials array frees its own buffer.
    ~Renderer() override;

    // The class callbacks (engine start, graphics start, clean-up) and their installation into the
    // core class pass.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    static void InstallClassHooks();
    // The shared identity transform of statically batched renderers; null outside the class's life.
    static Transform* GetIdentityTransform();
    // Sets its game object's hide flags to 61; registered in the clean-up list.
    static void HideIdentityTransformAtCleanup();

    // Object and Component operations.
    // Leaves the update list and the LOD group.
    void PrepareForDestruction() override;
    void RemoveFromLODGroup();
    void AfterLoad(int32_t mode) override;
    // Component's check, then the static-batch count clamped to the material count.
    void CheckConsistency() override;
    // The second reset step: one (empty) material slot.
    void PostReset() override { ResetDefaultContents(); }
    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void MessageInterestChanged(uint32_t combinedMask) override;
    // RemoveFromScene, then out of the update list.
    void Deactivate(int mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // The operations Renderer adds (and the RendererBase ones it answers).
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLayer() const override;
    void UpdateTransformInfo() override;
    // Each kind writes its local bounds into the block.
    virtual void UpdateLocalAABB() {}
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    int32_t GetMaterial(int index) const override { return m_Materials[index].instanceID; }
    // The slots themselves (GetMaterialCount of them), for fills that start loading them early.
    const RendererMaterialSlot* GetMaterialSlots() const { return m_Materials.data(); }
    int GetSubsetIndex(int materialIndex) const override;
    virtual void UpdateSceneMembership();
    virtual void AddToScene();
    virtual void RemoveFromScene();
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }

    // Scene entry.
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    // Used by the registry only.
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    // Writes bounds, will-render flag, layer and LOD fields into the registry entry.
    void RefreshSceneEntry();
    void FlagSceneEntryDirty();
    void MarkBoundsDirty();
    // Both dirty flags; the registry entry flagged when in the scene ("OnTransformChanged").
    void SetTransformDirty();
    // "OnLayersChanged": the entry's layer.
    void OnLayersChanged();
    void SetVisibleFlag(bool visible);
    bool GetVisibleFlag() const { return m_VisibleFlag != 0; }

    // Update lists.
    void SetInUpdateList(bool on);
    bool IsInUpdateList() const { return m_UpdateListNode.IsLinked(); }
    // Applies pending memberships; mergeDeferred first appends the deferred list.
    static void ProcessUpdateList(bool mergeDeferred);

    // The render transform: the game object's, or for a static batch the batch root (the identity
    // transform when the reference is 0 or names no transform).
    Transform* GetRenderTransform() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;

    // LOD group membership; only the LOD group writes it.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // Materials.
    // No dirty flag: the caller keeps index below the count.
    void SetMaterialAt(int32_t materialID, int index) { m_Materials[index].instanceID = materialID; }
    void SetMaterialCount(int count);
    void SetMaterialArray(const int32_t* materialIDs, int count);
    // The renderer's own copy of the material at index (the instance of the built-in "Standard"
    // material when the slot is beyond the count or empty); the list grows to hold it.
    Material* GetMaterialInstance(int index, bool allowOutsidePlay);
    void ClampStaticBatchRange();
    void ResetDefaultContents();

    // Static batching.
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ResetStaticBatchInfo();
    int32_t GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(int32_t transformID) { m_StaticBatchRoot = transformID; }

    // Lightmaps: the base's index rule; the scale-offset stored only when a component differs.
    void SetLightmapST(const Vector4f& scaleOffset, int which);

    // Sorting.
    void SetSortingLayerID(int32_t id);
    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerName(const InlineString& name);
    InlineString GetSortingLayerName() const;
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayerIndex() const { return m_SortingLayerIndex; }
    void UpdateSortingKey();

    // Shadows, motion vectors, probes.
    void SetMotionVectors(int mode) { m_RendererData.motionVectors = static_cast<uint8_t>(mode) & 3; }
    // The anchor's world position, else the centre of finite world bounds, else the origin.
    Vector3f GetProbeSamplePosition();

    // Custom shader properties.
    // A sheet of its own (count 1), copying a shared one first.
    ShaderPropertySheet& GetOrCreateCustomProperties();
    void SetPropertyBlock(const ShaderPropertySheet& sheet);
    void ClearPropertyBlock();
    const ShaderPropertySheet* GetCustomProperties() const { return m_RendererData.customProperties; }

protected:
    template<class TransferFunction>
    void TransferRendererFields(TransferFunction& transfer);

private:
    // Whether the renderer should be in the scene now, and the comparison with where it is.
    bool ShouldBeInScene() const;
    void ApplyMembershipRule();
    void UnlinkFromUpdateList();

    SceneHandle m_SceneHandle;
    dynamic_array<RendererMaterialSlot> m_Materials;
    int32_t m_StaticBatchRoot;
    LODGroup* m_LODGroup;
    RendererUpdateListNode m_UpdateListNode;
    uint8_t m_Enabled;
    uint8_t m_VisibleFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayerIndex;

    friend struct RendererTestAccess;
};

extern ClassRecord g_RendererClassRecord;

// ((layer index + 32768) << 16) + (order + 32768), as an unsigned number.
inline uint32_t ComputeSortingKey(int16_t layerIndex, int16_t order)
{
    return (static_cast<uint32_t>(layerIndex + 32768) << 16) + static_cast<uint32_t>(order + 32768);
}
