#pragma once
// OcclusionPortal (class 41): an opening baked into the occlusion data as a gate. Scripts and the
// game object's activation open and close it; each change reaches the renderer scene's portal
// states. OcclusionArea (class 192): a box the bake used, kept and exposed only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class OcclusionPortal : public Component
{
public:
    OcclusionPortal(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionPortal() override;
    static void InstallClassHooks();

    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;
    void Deactivate(int mode) override;
    DECLARE_OBJECT_SERIALIZE();

    void SetOpen(bool open);
    bool GetOpen() const { return m_Open; }
    // m_Open while the game object is active in the hierarchy; an inactive portal never blocks.
    bool GetCullingOpenState() const;

    int32_t GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int32_t index) { m_PortalIndex = index; }
    bool IsInActiveList() const { return m_Next != nullptr; }

    Vector3f GetCenter() const { return m_Center; }
    Vector3f GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }

    // Calls visit with every portal whose game object is active.
    static void ForEachActive(void (*visit)(OcclusionPortal& portal, void* userData), void* userData);

private:
    void Link();
    void Unlink();
    static OcclusionPortal* s_First;

    OcclusionPortal* m_Previous;
    OcclusionPortal* m_Next;
    Vector3f m_Center;
    Vector3f m_Size;
    int32_t m_PortalIndex;
    bool m_Open;
};

// Sets the portal index of every active portal back to -1 (the renderer scene forgot its states).
void ResetActiveOcclusionPortalIndices();

class OcclusionArea : public Component
{
public:
    OcclusionArea(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionArea() override;
    static void InstallClassHooks();

    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    DECLARE_OBJECT_SERIALIZE();

    Vector3f GetCenter() const { return m_Center; }
    Vector3f GetSize() const { return m_Size; }
    bool GetIsViewVolume() const { return m_IsViewVolume; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    Vector3f GetWorldCenter() const;
    // Non-negative on every axis, mirrored transforms included.
    Vector3f GetWorldExtents() const;

private:
    Vector3f m_Size;
    Vector3f m_Center;
    bool m_IsViewVolume;
};
