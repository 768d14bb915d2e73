#pragma once
// Light (class 108): the component that puts a light source into a scene. Its settings live in a
// counted SharedLightData record that render code reads without the component; the light makes the
// record private before every write (copy on write), keeps itself in the global light list while it
// is effectively enabled, and refreshes the record's derived values and matrices whenever a setting
// or its transform changes.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"

#include <cstdint>

struct MessageData;
class Transform;

class Light : public Behaviour
{
public:
    Light(MemoryLabel label, ObjectCreationMode mode);
    ~Light() override;
    const ClassRecord* GetClassRecord() const override;

    // The factory and class initialisation of class 108: "OnTransformChanged" refreshes the matrices,
    // and "m_IndirectIntensity" reads as m_BounceIntensity.
    static void InstallClassHooks();
    // Also registers the light's animation binding, which the cleanup frees.
    static void InitializeClass();
    static void CleanupClass();

    // --- Object life ---
    // Behaviour's after-load; the owner id; unless mode bit 0 is set, the matrices of an effectively
    // enabled light from its transform; then the derived values.
    void AfterLoad(int32_t mode) override;
    // The stored values repaired (SharedLightData::Validate) in a private record.
    void CheckConsistency() override;
    // Every setting to its default and the bounce intensity to 1.
    void ResetToDefaults() override;
    // Releases the command buffers and the light's reference to its data.
    void PrepareForDestruction() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Recomputes the cookie flag, the linear colour, the spot values, the area range and the shader
    // record of a record (particle lights build records of their own).
    static void UpdateDerivedData(SharedLightData& data);

    // --- The record ---
    const SharedLightData& GetLightData() const { return *m_LightData; }
    // Counted: callers that keep the pointer take a reference.
    SharedLightData* GetSharedLightData() const { return m_LightData; }
    // Copies a record that others hold; nothing when this light holds it alone.
    void MakeLightDataUnique();
    // The private record, for writers that refresh afterwards.
    SharedLightData& GetWritableLightData()
    {
        MakeLightDataUnique();
        return *m_LightData;
    }
    // After a caller wrote the record directly: derived values, halo and flare.
    void RefreshAfterChange();

    // --- Settings ---
    int32_t GetType() const { return m_LightData->m_Type; }
    // Any value: the next consistency pass clamps it.
    void SetType(int32_t type);
    const ColorRGBA& GetColor() const { return m_LightData->m_Color; }
    void SetColor(const ColorRGBA& color);
    float GetIntensity() const { return m_LightData->m_Intensity; }
    // Clamped to [0, 8].
    void SetIntensity(float intensity);
    int32_t GetShadowType() const { return m_LightData->m_Shadows.m_Type; }
    void SetShadowType(int32_t type);
    int32_t GetBakedIndex() const { return m_LightData->m_BakedIndex; }
    void SetBakedIndex(int32_t index);
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float intensity) { m_BounceIntensity = intensity; }
    int32_t GetFlare() const { return m_Flare; }
    // A different flare (instance id, 0 for none) is stored and, while the light is effectively
    // enabled, registered at once.
    void SetFlare(int32_t instanceID);
    int32_t GetCookie() const { return m_LightData->m_Cookie; }
    // The cookie texture by instance id (0 = none), then the derived values.
    void SetCookie(int32_t cookie);

    // Halo and flare registrations follow the settings: registered while the light is effectively
    // enabled with a halo (or a flare that resolves to a Flare), removed otherwise. Without active
    // render settings neither registers, since their strengths come from there.
    void SetupHalo();
    void SetupFlare();
    // 0 = no halo registered; -1 = no flare registered.
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // The transform of the game object: matrices and derived values, while registered.
    void OnTransformChanged();

    // The light list's link.
    LightListNode& GetListNode() { return m_ListNode; }
    bool IsInLightList() const { return m_ListNode.next != nullptr; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Transform* FindTransform() const;
    bool IsEffectivelyEnabled() const;
    void SetMatricesFromTransform(const Transform& transform);

    LightListNode m_ListNode;
    SharedLightData* m_LightData;
    // The lens flare's instance id; 0 = none.
    int32_t m_Flare;
    float m_BounceIntensity;
    // 0 = no halo registered.
    int32_t m_HaloHandle;
    // -1 = no flare registered.
    int32_t m_FlareHandle;
};
