#pragma once
// WindZone (class 182): a behaviour that makes wind, directional along its game object's forward
// axis (mode 0) or spherical, outward from its position within a radius (any other mode). Every
// zone that is enabled on an active game object sits once in the global zone list, in the order
// the zones were added; the tree wind, the tree code's force queries and particle forces walk it.
//
// Adding, removing and walking happen on the main thread: the list takes no lock.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct AABB;
class WindZone;

// A link of the zone list; the head is a node whose owner is null.
struct WindZoneListNode
{
    WindZoneListNode* previous = nullptr;
    WindZoneListNode* next = nullptr;
    WindZone* owner = nullptr;
};

enum WindZoneMode : int32_t
{
    kWindZoneModeDirectional = 0,
    kWindZoneModeSpherical = 1,
};

class WindZone : public Behaviour
{
public:
    WindZone(MemoryLabel label, ObjectCreationMode mode);
    ~WindZone() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory, and the zone list made at class initialisation and freed at clean-up.
    static void InstallClassHooks();
    void ResetToDefaults() override;
    DECLARE_OBJECT_SERIALIZE();

    // The wind direction (unit) in x, y, z and the main strength in w; false, out untouched, when
    // a spherical zone does not reach the box.
    bool EvaluateDirection(const AABB& box, Vector4f& out) const;
    // The pulsing force in x, y, z and turbulence in w at the box and time (seconds).
    Vector4f ComputeWindForce(const AABB& box, float time) const;
    bool IsInList() const { return m_Node.next != nullptr; }

    // Stored fields, in stored order. Writes store the value and notify nothing: every user reads
    // them each time it runs.
    int32_t m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    WindZoneListNode m_Node;
};

// The list head while the class is initialised, else null. Its zones follow through next until
// the head comes round again.
WindZoneListNode* GetWindZoneList();
// Calls visit with every zone of the list, in list order.
void ForEachWindZone(void (*visit)(WindZone& zone, void* userData), void* userData);
// The sum of direction x main strength over the zones of that mode that reach the box.
Vector3f SumWindZoneDirections(const AABB& box, int32_t mode);
// The sum of the force of every zone of the list at the box, at the time since the current scene
// was loaded (0 without a time manager).
Vector4f SumWindZoneForces(const WindZoneListNode* list, const AABB& box);
