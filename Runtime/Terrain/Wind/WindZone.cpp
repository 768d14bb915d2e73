#include "Runtime/Terrain/Wind/WindZone.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <new>

namespace
{
const int32_t kDefaultMode = kWindZoneModeDirectional;
const float kDefaultRadius = 20.0f;
const float kDefaultWindMain = 1.0f;
const float kDefaultWindTurbulence = 1.0f;
const float kDefaultWindPulseMagnitude = 0.5f;
const float kDefaultWindPulseFrequency = 0.01f;
const float kPi = 3.1415927f;

WindZoneListNode* g_WindZoneList = nullptr;

void CreateWindZoneList()
{
    if (g_WindZoneList != nullptr)
        return;
    void* memory = ZANTH_MALLOC_ALIGNED(kMemPhysics, sizeof(WindZoneListNode), 16);
    g_WindZoneList = new (memory) WindZoneListNode();
    g_WindZoneList->previous = g_WindZoneList;
    g_WindZoneList->next = g_WindZoneList;
}

// Zones still listed are unlinked first, so that none points at freed memory.
void DestroyWindZoneList()
{
    if (g_WindZoneList == nullptr)
        return;
    WindZoneListNode* node = g_WindZoneList->next;
    while (node != g_WindZoneList)
    {
        WindZoneListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    g_WindZoneList->~WindZoneListNode();
    ZANTH_FREE(kMemPhysics, g_WindZoneList);
    g_WindZoneList = nullptr;
}

void Unlink(WindZoneListNode& node)
{
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

// The zone's world position and forward axis; the origin and +z without a transform. Each
// evaluation asks only for what its mode uses: a trees' frame evaluates every zone at every tree,
// and the transform's answers are most of that cost.
const Transform* TransformOf(const WindZone& zone)
{
    GameObject* gameObject = zone.GetGameObject();
    Component* component = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    return static_cast<const Transform*>(component);
}

Vector3f PositionOf(const WindZone& zone)
{
    const Transform* transform = TransformOf(zone);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ForwardOf(const WindZone& zone)
{
    const Transform* transform = TransformOf(zone);
    return transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
}

// A direction of length 0 (a zone with no forward axis, or a box whose target point is the zone's
// own position) blows nowhere instead of spreading NaN into the trees and particles.
Vector3f WindDirection(const Vector3f& v)
{
    return NormalizeUnlessZero(v);
}

// 1 - q / r², q the squared distance from the zone to the box: the reach of a spherical zone.
float SphericalFalloff(const WindZone& zone, const Vector3f& position, const AABB& box)
{
    const float q = PointAABBSqrDistance(position, box);
    return 1.0f - q / (zone.m_Radius * zone.m_Radius);
}

// A quarter of the box's height above its centre.
Vector3f SphericalTarget(const AABB& box)
{
    return Vector3f(box.m_Center.x, box.m_Center.y + box.m_Extent.y / 2.0f, box.m_Center.z);
}

void InitializeWindZoneClass()
{
    CreateWindZoneList();
}
} // namespace

WindZone::WindZone(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Mode(kDefaultMode), m_Radius(kDefaultRadius), m_WindMain(kDefaultWindMain),
      m_WindTurbulence(kDefaultWindTurbulence), m_WindPulseMagnitude(kDefaultWindPulseMagnitude),
      m_WindPulseFrequency(kDefaultWindPulseFrequency)
{
    m_Node.owner = this;
}

// Behaviour removes the zone from the list before it is destroyed.
WindZone::~WindZone() = default;

const ClassRecord* WindZone::GetClassRecord() const
{
    return &g_WindZoneClassRecord;
}

void WindZone::InstallClassHooks()
{
    InstallCoreClassHooks(g_WindZoneClassRecord, CoreClassHooks{&ObjectFactory<WindZone>, &InitializeWindZoneClass,
                                                                nullptr, &DestroyWindZoneList});
}

void WindZone::ResetToDefaults()
{
    m_Mode = kDefaultMode;
    m_Radius = kDefaultRadius;
    m_WindMain = kDefaultWindMain;
    m_WindTurbulence = kDefaultWindTurbulence;
    m_WindPulseMagnitude = kDefaultWindPulseMagnitude;
    m_WindPulseFrequency = kDefaultWindPulseFrequency;
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

IMPLEMENT_OBJECT_SERIALIZE(WindZone);

// Appended at the tail, so that a zone enabled twice is listed once, last.
void WindZone::AddToManager()
{
    if (m_Node.next != nullptr)
        Unlink(m_Node);
    CreateWindZoneList();
    WindZoneListNode* head = g_WindZoneList;
    m_Node.previous = head->previous;
    m_Node.next = head;
    head->previous->next = &m_Node;
    head->previous = &m_Node;
}

void WindZone::RemoveFromManager()
{
    if (m_Node.next != nullptr)
        Unlink(m_Node);
}

bool WindZone::EvaluateDirection(const AABB& box, Vector4f& out) const
{
    if (m_Mode == kWindZoneModeDirectional)
    {
        const Vector3f d = WindDirection(ForwardOf(*this));
        out = Vector4f(d.x, d.y, d.z, m_WindMain);
        return true;
    }
    const Vector3f position = PositionOf(*this);
    if (!(SphericalFalloff(*this, position, box) > 0.0f))
        return false;
    const Vector3f d = WindDirection(SphericalTarget(box) - position);
    out = Vector4f(d.x, d.y, d.z, m_WindMain);
    return true;
}

Vector4f WindZone::ComputeWindForce(const AABB& box, float time) const
{
    const float phase = 0.1f * box.m_Center.x + kPi * time * m_WindPulseFrequency + 0.1f * box.m_Center.z;
    const float pulse =
        (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f * m_WindPulseMagnitude + 1.0f;
    if (m_Mode == kWindZoneModeDirectional)
    {
        const Vector3f d = WindDirection(ForwardOf(*this));
        const float strength = m_WindMain * pulse;
        return Vector4f(d.x * strength, d.y * strength, d.z * strength, m_WindTurbulence * pulse);
    }
    const Vector3f position = PositionOf(*this);
    const float m = SphericalFalloff(*this, position, box);
    if (!(m > 0.0f))
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3f d = WindDirection(SphericalTarget(box) - position);
    const float scaled = m * pulse;
    const float strength = m_WindMain * scaled;
    return Vector4f(d.x * strength, d.y * strength, d.z * strength, m_WindTurbulence * scaled);
}

WindZoneListNode* GetWindZoneList()
{
    return g_WindZoneList;
}

void ForEachWindZone(void (*visit)(WindZone& zone, void* userData), void* userData)
{
    if (g_WindZoneList == nullptr)
        return;
    for (WindZoneListNode* node = g_WindZoneList->next; node != g_WindZoneList;)
    {
        WindZoneListNode* next = node->next;
        visit(*node->owner, userData);
        node = next;
    }
}

Vector3f SumWindZoneDirections(const AABB& box, int32_t mode)
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    if (g_WindZoneList == nullptr)
        return sum;
    for (const WindZoneListNode* node = g_WindZoneList->next; node != g_WindZoneList; node = node->next)
    {
        const WindZone& zone = *node->owner;
        Vector4f direction;
        if (zone.m_Mode != mode || !zone.EvaluateDirection(box, direction))
            continue;
        sum = Vector3f(sum.x + direction.x * zone.m_WindMain, sum.y + direction.y * zone.m_WindMain,
                       sum.z + direction.z * zone.m_WindMain);
    }
    return sum;
}

Vector4f SumWindZoneForces(const WindZoneListNode* list, const AABB& box)
{
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    if (list == nullptr)
        return sum;
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
    for (const WindZoneListNode* node = list->next; node != list; node = node->next)
    {
        const Vector4f force = node->owner->ComputeWindForce(box, now);
        sum = Vector4f(sum.x + force.x, sum.y + force.y, sum.z + force.z, sum.w + force.w);
    }
    return sum;
}
