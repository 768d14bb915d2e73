#include "Runtime/Camera/Lighting/LightProbeGroup.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

namespace
{
// Constant-initialised with both links on itself: the list is empty before any initialiser runs.
constinit LightProbeGroupNode g_LightProbeGroupList = {&g_LightProbeGroupList, &g_LightProbeGroupList, nullptr};

void Unlink(LightProbeGroupNode& node)
{
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}
} // namespace

LightProbeGroupNode& GetLightProbeGroupList()
{
    return g_LightProbeGroupList;
}

LightProbeGroup::LightProbeGroup(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ListNode{nullptr, nullptr, this}
{
}

LightProbeGroup::~LightProbeGroup()
{
    // Behaviour removes an enabled group before it is destroyed; a group freed without that must
    // not leave the list pointing at it.
    if (m_ListNode.IsLinked())
        Unlink(m_ListNode);
}

const ClassRecord* LightProbeGroup::GetClassRecord() const
{
    return &g_LightProbeGroupClassRecord;
}

void LightProbeGroup::InstallClassHooks()
{
    InstallCoreClassHooks(g_LightProbeGroupClassRecord,
                          CoreClassHooks{&ObjectFactory<LightProbeGroup>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup);

void LightProbeGroup::AddToManager()
{
    if (m_ListNode.IsLinked())
        Unlink(m_ListNode);
    LightProbeGroupNode& head = g_LightProbeGroupList;
    m_ListNode.previous = head.previous;
    m_ListNode.next = &head;
    head.previous->next = &m_ListNode;
    head.previous = &m_ListNode;
}

void LightProbeGroup::RemoveFromManager()
{
    if (m_ListNode.IsLinked())
        Unlink(m_ListNode);
}
