#include "Runtime/Navigation/Components/OffMeshLink.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <new>

constinit ClassRecord g_OffMeshLinkClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace OffMeshLinkDetail
{
// A stored link to a transform: file index and local id, 12 bytes.
struct TransformReference
{
    int32_t instanceID;
};

// Area 1 is the one no link may cross.
const uint32_t kNotWalkableArea = 1;

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return Dot(d, d);
}
} // namespace OffMeshLinkDetail

using namespace OffMeshLinkDetail;

template<>
struct SerializeTraits<TransformReference>
{
    static const char* GetTypeName() { return "PPtr<Transform>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(TransformReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

Transform* ResolveNavigationTransform(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(object) : nullptr;
}

OffMeshLink::OffMeshLink(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ConnectionRef(0), m_Start(0), m_End(0), m_LastEndPosition(INFINITY, INFINITY, INFINITY),
      m_LastStartPosition(INFINITY, INFINITY, INFINITY), m_UpdateRadius(0.5f), m_CostOverride(-1.0f), m_AreaIndex(0),
      m_RegistrationHandle(-1), m_AutoUpdatePositions(false), m_NeedsUpdate(false), m_BiDirectional(true),
      m_Activated(true)
{
}

OffMeshLink::~OffMeshLink() = default;

Object* OffMeshLink::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(OffMeshLink), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) OffMeshLink(label, mode);
}

const ClassRecord* OffMeshLink::GetClassRecord() const
{
    return &g_OffMeshLinkClassRecord;
}

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    // The second stored version called the area a layer.
    if (transfer.IsStoredVersion(2))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    TransformReference start{m_Start};
    transfer.Transfer(start, "m_Start");
    TransformReference end{m_End};
    transfer.Transfer(end, "m_End");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Start = start.instanceID;
        m_End = end.instanceID;
    }
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}

IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink);

void OffMeshLink::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    for (int32_t* reference : {&m_Start, &m_End})
    {
        int32_t id = *reference;
        transfer.TransferReference(id);
        if (transfer.IsWritingBack())
            *reference = id;
    }
}

void OffMeshLink::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    if (!IsActiveAndEnabled())
        return;
    RemoveConnection();
    UpdateConnection();
    m_NeedsUpdate = false;
}

bool OffMeshLink::IsActiveAndEnabled() const
{
    return GetGameObject() != nullptr && GetGameObject()->IsActive() && GetEnabled();
}

// Without the navigation module's runtime the link stays detached.
void OffMeshLink::AddToManager()
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr || m_RegistrationHandle != -1)
        return;
    runtime->RegisterOffMeshLink(this, m_RegistrationHandle);
    m_NeedsUpdate = true;
}

void OffMeshLink::RemoveFromManager()
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr)
        return;
    RemoveConnection();
    if (m_RegistrationHandle != -1)
        runtime->UnregisterOffMeshLink(m_RegistrationHandle);
}

void OffMeshLink::RemoveConnection()
{
    if (m_ConnectionRef == 0)
        return;
    GetNavigationRuntime()->RemoveOffMeshConnection(m_ConnectionRef);
    m_ConnectionRef = 0;
}

void OffMeshLink::UpdateConnection()
{
    const Transform* end = ResolveNavigationTransform(m_End);
    if (end == nullptr)
        return;
    const Transform* start = ResolveNavigationTransform(m_Start);
    if (start == nullptr || m_AreaIndex == kNotWalkableArea)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    NavigationRuntime* runtime = GetNavigationRuntime();
    // Areas past 31 would shift the connection's area bit out of its word; they wrap as baked links'
    // flags do, and the stored value stays.
    m_ConnectionRef = runtime->AddOffMeshConnection(startPosition, endPosition, GetInstanceID(), m_BiDirectional ? 1 : 0,
                                                    static_cast<uint8_t>(m_AreaIndex & 31));
    if (m_ConnectionRef != 0)
    {
        runtime->SetOffMeshConnectionCostOverride(m_ConnectionRef, m_CostOverride);
        runtime->SetOffMeshConnectionActive(m_ConnectionRef, m_Activated);
        runtime->GetOffMeshConnection(m_ConnectionRef, m_LastStartPosition, m_LastEndPosition, m_UpdateRadius);
    }
    else
    {
        m_LastStartPosition = startPosition;
        m_LastEndPosition = endPosition;
    }
}

void OffMeshLink::UpdatePositions()
{
    if (!IsActiveAndEnabled())
        return;
    RemoveConnection();
    UpdateConnection();
    m_NeedsUpdate = false;
}

void OffMeshLink::UpdateIfNeeded()
{
    if (m_NeedsUpdate || (m_AutoUpdatePositions && NeedsPositionUpdate()))
        UpdatePositions();
}

bool OffMeshLink::NeedsPositionUpdate() const
{
    const Transform* start = ResolveNavigationTransform(m_Start);
    if (start == nullptr)
        return false;
    const Transform* end = ResolveNavigationTransform(m_End);
    if (end == nullptr)
        return false;
    const float radiusSq = m_UpdateRadius * m_UpdateRadius;
    if (SquaredDistance(start->GetPosition(), m_LastStartPosition) > radiusSq)
        return true;
    return SquaredDistance(end->GetPosition(), m_LastEndPosition) > radiusSq;
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (m_ConnectionRef != 0)
        GetNavigationRuntime()->SetOffMeshConnectionCostOverride(m_ConnectionRef, cost);
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    m_Activated = activated;
    if (m_ConnectionRef != 0)
        GetNavigationRuntime()->SetOffMeshConnectionActive(m_ConnectionRef, activated);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    UpdatePositions();
}

void OffMeshLink::SetStartInstanceID(int32_t instanceID)
{
    if (instanceID == m_Start)
        return;
    m_Start = instanceID;
    m_NeedsUpdate = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndInstanceID(int32_t instanceID)
{
    if (instanceID == m_End)
        return;
    m_End = instanceID;
    m_NeedsUpdate = m_AutoUpdatePositions;
}

bool OffMeshLink::GetOccupied() const
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr && m_ConnectionRef != 0 && runtime->IsOffMeshConnectionOccupied(m_ConnectionRef);
}
