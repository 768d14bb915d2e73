#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

OcclusionPortal* OcclusionPortal::s_First = nullptr;

namespace
{
void PushPortalState(int32_t index, bool open)
{
    if (index == -1)
        return;
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->SetPortalState(static_cast<uint32_t>(index), open);
}

void NoClassCallback() {}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}
} // namespace

OcclusionPortal::OcclusionPortal(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Previous(nullptr), m_Next(nullptr), m_Center(0, 0, 0), m_Size(1, 1, 1),
      m_PortalIndex(-1), m_Open(true)
{
}

OcclusionPortal::~OcclusionPortal()
{
    Unlink();
}

const ClassRecord* OcclusionPortal::GetClassRecord() const
{
    return &g_OcclusionPortalClassRecord;
}

void OcclusionPortal::InstallClassHooks()
{
    InstallCoreClassHooks(g_OcclusionPortalClassRecord, CoreClassHooks{&ObjectFactory<OcclusionPortal>, nullptr, nullptr, nullptr});
}

// The list is circular through s_First: m_Next is null exactly while unlinked.
void OcclusionPortal::Link()
{
    if (m_Next != nullptr)
        return;
    if (s_First == nullptr)
    {
        m_Previous = m_Next = this;
    }
    else
    {
        m_Next = s_First;
        m_Previous = s_First->m_Previous;
        m_Previous->m_Next = this;
        s_First->m_Previous = this;
    }
    s_First = this;
}

void OcclusionPortal::Unlink()
{
    if (m_Next == nullptr)
        return;
    if (m_Next == this)
    {
        s_First = nullptr;
    }
    else
    {
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        if (s_First == this)
            s_First = m_Next;
    }
    m_Previous = m_Next = nullptr;
}

void OcclusionPortal::ForEachActive(void (*visit)(OcclusionPortal& portal, void* userData), void* userData)
{
    OcclusionPortal* portal = s_First;
    if (portal == nullptr)
        return;
    do
    {
        OcclusionPortal* next = portal->m_Next;
        visit(*portal, userData);
        portal = next;
    } while (portal != s_First && portal != nullptr);
}

void ResetActiveOcclusionPortalIndices()
{
    OcclusionPortal::ForEachActive([](OcclusionPortal& portal, void*) { portal.SetPortalIndex(-1); }, nullptr);
}

bool OcclusionPortal::GetCullingOpenState() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PushPortalState(m_PortalIndex, GetCullingOpenState());
}

void OcclusionPortal::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        Link();
    PushPortalState(m_PortalIndex, GetCullingOpenState());
}

void OcclusionPortal::Deactivate(int mode)
{
    Component::Deactivate(mode);
    PushPortalState(m_PortalIndex, true);
    Unlink();
}

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal);

OcclusionArea::OcclusionArea(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Size(1, 1, 1), m_Center(0, 0, 0), m_IsViewVolume(true)
{
}

OcclusionArea::~OcclusionArea() = default;

const ClassRecord* OcclusionArea::GetClassRecord() const
{
    return &g_OcclusionAreaClassRecord;
}

void OcclusionArea::InstallClassHooks()
{
    InstallCoreClassHooks(g_OcclusionAreaClassRecord,
                          CoreClassHooks{&ObjectFactory<OcclusionArea>, &NoClassCallback, nullptr, &NoClassCallback});
}

void OcclusionArea::ResetToDefaults()
{
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
    m_IsViewVolume = true;
}

Vector3f OcclusionArea::GetWorldCenter() const
{
    Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

Vector3f OcclusionArea::GetWorldExtents() const
{
    Transform* transform = TransformOf(*this);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    return Vector3f(std::fabs(m_Size.x * scale.x * 0.5f), std::fabs(m_Size.y * scale.y * 0.5f),
                    std::fabs(m_Size.z * scale.z * 0.5f));
}

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea);
