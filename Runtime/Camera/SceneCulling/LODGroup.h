#pragma once
// LODGroup (class 205): lists levels of detail, most detailed first, each with the renderers drawn at
// that level and the screen-relative height down to which it is used. While its game object is
// active it owns a record in the global LOD group registry and stamps each listed renderer's scene
// node with the record index and the mask of levels that renderer belongs to; culling compares that
// mask with the levels the registry selected for the camera. A renderer belongs to at most one group.
//
// A disabled but active group stays registered without a record (index 0): it keeps its renderers
// claimed, and their nodes carry LOD group 0, which culling does not LOD-test, so all of them draw.
//
// Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Renderer;
class Transform;
struct ClassRecord;

// A renderer's box from its own geometry, in its own space: the renderer classes above this library
// (whose meshes or assets it cannot see) install one each. False when the renderer yields no box.
using LODGeometryBoundsFunction = bool (*)(Renderer& renderer, MinMaxAABB& box);
// Replaces the function of the class (null removes it); at most four classes.
void SetLODGeometryBoundsFunction(const ClassRecord& rendererClass, LODGeometryBoundsFunction function);

// A renderer reference of a level, stored as "PPtr<Renderer>"; an instance id in memory.
struct LODRenderer
{
    int32_t renderer;
};

struct LOD
{
    LOD() : screenRelativeHeight(0.0f), fadeTransitionWidth(0.0f), renderers(kMemDynamicArray) {}
    LOD(float height, float width, MemoryLabel label = kMemDynamicArray)
        : screenRelativeHeight(height), fadeTransitionWidth(width), renderers(label)
    {
    }
    // The level is drawn while the group's projected height, as a fraction of the view height and
    // multiplied by the LOD bias, is above this value and no more detailed level applies.
    float screenRelativeHeight;
    // The fraction of the level's height range next to its own height over which it cross-fades
    // into the next level (fading by distance only).
    float fadeTransitionWidth;
    dynamic_array<LODRenderer> renderers;
};

// An element of the levels stored by version 1, which kept the fade mode per level.
struct LODStruct50
{
    LODStruct50() : screenRelativeHeight(0.0f), fadeMode(0), fadeTransitionWidth(0.0f), renderers(kMemDynamicArray) {}
    float screenRelativeHeight;
    int32_t fadeMode;
    float fadeTransitionWidth;
    dynamic_array<LODRenderer> renderers;
};

class LODGroup : public Component, public LODGroupRecordOwner
{
public:
    LODGroup(MemoryLabel label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();
    static void CleanupClass();
    static void InstallClassHooks();

    // Object and Component operations.
    void AfterLoad(int32_t mode) override;
    // Levels past the eighth are dropped.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // The second reset stage: three levels at 0.6, 0.3 and 0.1.
    void PostReset() override { AddDefaultLODs(); }
    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void Deactivate(int mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // What the registry builds the record from, and where it moved it.
    void GetLODGroupLevels(LODGroupLevels& levels) const override;
    void SetLODGroupIndex(int32_t index) override;

    void AddDefaultLODs();
    // Unchecked.
    LOD& GetLOD(int index) { return m_LODs[index]; }
    const LOD& GetLOD(int index) const { return m_LODs[index]; }
    int GetLODCount() const { return static_cast<int>(m_LODs.size()); }
    const dynamic_array<LOD>& GetLODs() const { return m_LODs; }

    Vector3f GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    float GetSize() const { return m_Size; }
    int32_t GetFadeMode() const { return m_FadeMode; }
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceScale() const;
    float GetWorldSpaceSize() const { return GetWorldSpaceScale() * m_Size; }

    // Each re-registers a registered group (which clears forcing).
    void SetLocalReferencePoint(const Vector3f& point);
    void SetSize(float size);
    void SetLODs(const LOD* levels, int count);
    // Each rewrites the record of a registered group.
    void SetFadeMode(int32_t mode);
    void SetAnimateCrossFading(bool animate);
    // -1 stops forcing.
    void ForceLOD(int32_t index);

    // The bounds of the listed renderers in the group's local space.
    void CalculateLocalBounds(MinMaxAABB& box) const;
    // The same from each renderer's geometry and current world matrix rather than its cached
    // bounds: renderers of a class without a geometry-bounds function, and boxes that are not
    // finite, add nothing.
    void CalculateLocalBoundsFromMeshes(MinMaxAABB& box) const;
    // (0,0,0) and 1 when no renderer has bounds.
    void CalculateBoundsCenterAndSize(Vector3f& center, float& size) const;
    bool HasBoundsChanged() const;
    void RecalculateBounds();

    // -1 unregistered, 0 registered without a record, else the record index.
    int32_t GetRegistryIndex() const { return m_RegistryIndex; }
    // index = the registry index; bit i of mask when level i lists the renderer (0 for null).
    void GetLODGroupIndexAndMask(const Renderer* renderer, uint32_t& index, uint32_t& mask) const;
    // Order not kept; nothing when absent.
    void RemoveFromCachedRenderers(Renderer* renderer);
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }

    void OnTransformChanged(int32_t mask);
    void AddToRegistry();
    void RemoveFromRegistry();
    void SyncWithRegistry();
    void RefreshRegistration(bool active);

    // Version 1 levels into this group's: heights, widths and renderers, and the fade mode from the
    // first element (its 2 and 1 swapped). An empty list changes nothing.
    void ConvertLODStruct50(const dynamic_array<LODStruct50>& levels);

private:
    Transform* GetTransform() const;
    bool IsGameObjectActive() const;
    void RegisterCachedRenderers();
    void ClearCachedRenderers();
    void UpdateRecord();

    Vector3f m_LocalReferencePoint;
    float m_Size;
    int32_t m_FadeMode;
    bool m_AnimateCrossFading;
    dynamic_array<LOD> m_LODs;
    int32_t m_RegistryIndex;
    bool m_Enabled;
    dynamic_array<Renderer*> m_CachedRenderers;
};
