#pragma once
// OffMeshLink (class 191): joins two places of the navigation mesh that the bake left apart (a gap,
// a ladder, a door) with one off-mesh connection from its start transform to its end transform.
// While active and enabled it is registered with the navigation runtime, which rebuilds the
// connection at its per-frame update when asked to or, with m_AutoUpdatePositions, when a transform
// left the connection's radius. Agents find the component again from a connection through its user
// id, the component's instance id. Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Transform;

class OffMeshLink : public Behaviour
{
public:
    // Kept as class data: the size stored data was made with.
    enum
    {
        kStoredObjectSize = 92,
    };

    OffMeshLink(MemoryLabel label, ObjectCreationMode mode);
    ~OffMeshLink() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;

    // Behaviour's fields, then area, the two transforms, cost, and the three flags.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // Behaviour's registration, then, when active and enabled, a fresh connection.
    void AfterLoad(int32_t mode) override;

    // --- the connection ---
    void RemoveConnection();
    // Adds the connection between the two transforms; nothing without both or for area 1.
    void UpdateConnection();
    // When active and enabled: the connection rebuilt and the update request cleared.
    void UpdatePositions();
    // The runtime's per-frame step: UpdatePositions when asked for or when a followed transform left
    // the radius.
    void UpdateIfNeeded();
    // Strictly farther than the radius from the last built points; false without both transforms.
    bool NeedsPositionUpdate() const;

    // --- settings (an equal value changes nothing) ---
    void SetCostOverride(float cost);
    void SetActivated(bool activated);
    // Rebuilds when active and enabled.
    void SetArea(uint32_t area);
    // Takes effect at the next rebuild.
    void SetBiDirectional(bool biDirectional) { m_BiDirectional = biDirectional; }
    void SetAutoUpdatePositions(bool autoUpdate) { m_AutoUpdatePositions = autoUpdate; }
    // A transform other than the current one (0 for none) is stored, and the update request then
    // follows m_AutoUpdatePositions.
    void SetStartInstanceID(int32_t instanceID);
    void SetEndInstanceID(int32_t instanceID);
    // True while a crowd agent is on the connection.
    bool GetOccupied() const;

    float GetCostOverride() const { return m_CostOverride; }
    bool GetActivated() const { return m_Activated; }
    uint32_t GetArea() const { return m_AreaIndex; }
    bool GetBiDirectional() const { return m_BiDirectional; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    int32_t GetStartInstanceID() const { return m_Start; }
    int32_t GetEndInstanceID() const { return m_End; }
    uint64_t GetConnectionRef() const { return m_ConnectionRef; }
    const Vector3f& GetLastStartPosition() const { return m_LastStartPosition; }
    const Vector3f& GetLastEndPosition() const { return m_LastEndPosition; }
    float GetUpdateRadius() const { return m_UpdateRadius; }
    void SetRegistrationHandle(int32_t handle) { m_RegistrationHandle = handle; }
    int32_t GetRegistrationHandle() const { return m_RegistrationHandle; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    bool IsActiveAndEnabled() const;

    uint64_t m_ConnectionRef;
    int32_t m_Start;
    int32_t m_End;
    // The connection's ends as last built; +infinity before the first build.
    Vector3f m_LastEndPosition;
    Vector3f m_LastStartPosition;
    float m_UpdateRadius;
    float m_CostOverride;
    uint32_t m_AreaIndex;
    int32_t m_RegistrationHandle;
    bool m_AutoUpdatePositions;
    bool m_NeedsUpdate;
    bool m_BiDirectional;
    bool m_Activated;
};

extern ClassRecord g_OffMeshLinkClassRecord;

// The transform an instance id names, loading it when it is not in memory; null when none.
Transform* ResolveNavigationTransform(int32_t instanceID);
