#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"

#include <utility>

namespace
{
// Every text a game object can log.
const char* const kLayerOutOfRangeMessage =
    "A game object can only be in one layer. The layer needs to be in the range [0...31]";
const char* const kMissingTransformAddedMessage = "Transform component could not be found on game object. Adding one!";

enum
{
    kAddedTransformClassID = 4,
};

// The lists are main-thread state like the game objects on them.
constinit ActiveGameObjectLists* g_ActiveGameObjectLists = nullptr;
constinit GameObjectChangedCallback g_GameObjectChangedCallback = nullptr;
constinit GameObjectDestroyCallback g_GameObjectDestroyCallback = nullptr;

void MakeEmptyListHead(ActiveGameObjectNode& head)
{
    head.previous = &head;
    head.next = &head;
    head.owner = nullptr;
}

// Unlinks every game object still on the list, so that none keeps links into freed heads.
void UnlinkEveryNode(ActiveGameObjectNode& head)
{
    ActiveGameObjectNode* node = head.next;
    while (node != nullptr && node != &head)
    {
        ActiveGameObjectNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    head.previous = nullptr;
    head.next = nullptr;
}

void NotifyGameObjectChanged(GameObject& gameObject, uintptr_t argument)
{
    if (g_GameObjectChangedCallback != nullptr)
        g_GameObjectChangedCallback(gameObject, argument);
}
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return g_ActiveGameObjectLists;
}

void SetGameObjectChangedCallback(GameObjectChangedCallback callback)
{
    g_GameObjectChangedCallback = callback;
}

void SetGameObjectDestroyCallback(GameObjectDestroyCallback callback)
{
    g_GameObjectDestroyCallback = callback;
}

void InvokeGameObjectDestroyCallback(GameObject& gameObject)
{
    if (g_GameObjectDestroyCallback != nullptr)
        g_GameObjectDestroyCallback(gameObject);
}

// ---------------------------------------------------------------------------------------------
// Construction and class callbacks

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode),
      m_Component(label),
      // The creation paths and the loader set the layer; zero keeps an early read harmless.
      m_Layer(0),
      m_Tag(0),
      m_IsActive(0),
      m_ActiveInHierarchyCache(kActiveInHierarchyUnknown),
      m_ActivationState(kActivationStateIdle),
      m_MessageInterest(0),
      m_ActiveListNode{nullptr, nullptr, this}
{
}

GameObject::~GameObject()
{
    // A game object destroyed while still linked would leave its neighbours pointing at freed
    // memory; destruction normally deactivates it first, so this is only a safety net.
    UnlinkActiveListNode();
}

Object* GameObject::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    return ObjectFactory<GameObject>(label, mode);
}

void GameObject::InitializeClass()
{
    if (g_ActiveGameObjectLists != nullptr)
        return;
    ActiveGameObjectLists* lists = static_cast<ActiveGameObjectLists*>(
        ZANTH_MALLOC(kMemBaseObject, sizeof(ActiveGameObjectLists)));
    if (lists == nullptr)
        return;
    MakeEmptyListHead(lists->tagged);
    MakeEmptyListHead(lists->untagged);
    g_ActiveGameObjectLists = lists;
}

void GameObject::CleanupClass()
{
    ActiveGameObjectLists* lists = g_ActiveGameObjectLists;
    if (lists == nullptr)
        return;
    UnlinkEveryNode(lists->tagged);
    UnlinkEveryNode(lists->untagged);
    g_ActiveGameObjectLists = nullptr;
    ZANTH_FREE(kMemBaseObject, lists);
}

const ClassRecord* GameObject::GetClassRecord() const
{
    return &g_GameObjectClassRecord;
}

void GameObject::ResetToDefaults()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::AfterLoad(int32_t mode)
{
    if (mode == kAfterLoadFromSerializedFile)
        m_ActiveInHierarchyCache = kActiveInHierarchyUnknown;
    UpdateMessageInterest();
    RelinkActiveList();
    NotifyGameObjectChanged(*this, static_cast<uintptr_t>(static_cast<uint32_t>(mode)));
}

void GameObject::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    m_Name.Set(text, GetMemoryLabel());
    NotifyGameObjectChanged(*this, reinterpret_cast<uintptr_t>(text));
}

void GameObject::SetHideFlags(uint32_t flags)
{
    EditorExtension::SetHideFlags(flags & kHideFlagsMask);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
    }
}

void GameObject::CopyFieldsForClone(const GameObject& source, GameObject& target)
{
    target.m_Layer = source.m_Layer;
    target.m_Tag = source.m_Tag;
    target.m_IsActive = source.m_IsActive;
    target.m_ActiveInHierarchyCache = kActiveInHierarchyUnknown;
    target.m_Name.Assign(source.m_Name);
}

// ---------------------------------------------------------------------------------------------
// Component list

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    }
    return -1;
}

Component* GameObject::FindComponentOfExactType(const ClassRecord& type) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex == type.runtimeTypeIndex)
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::GetTransformComponent() const
{
    return FindComponentOfType(g_TransformClassRecord);
}

int GameObject::CountComponentsOfClassID(int32_t classID) const
{
    const ClassRecord* type = FindClassByID(classID);
    if (type == nullptr)
        return 0;
    int count = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (type->ContainsTypeIndex(pair.typeIndex))
            ++count;
    }
    return count;
}

Component* GameObject::FindComponentOfAnyClass(const int32_t* classIDs, size_t classIDCount) const
{
    if (classIDs == nullptr || classIDCount == 0)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
    {
        for (size_t i = 0; i < classIDCount; ++i)
        {
            const ClassRecord* type = FindClassByID(classIDs[i]);
            if (type != nullptr && type->ContainsTypeIndex(pair.typeIndex))
                return pair.component;
        }
    }
    return nullptr;
}

void GameObject::AppendComponentPair(Component& component)
{
    const size_t before = m_Component.size();
    m_Component.push_back(ComponentPair{component.GetRuntimeTypeIndex(), &component});
    if (m_Component.size() == before)
        return;
    component.m_GameObject = this;
}

void GameObject::AddComponentInternal(Component& component)
{
    const size_t before = m_Component.size();
    m_Component.push_back(ComponentPair{component.GetRuntimeTypeIndex(), &component});
    // The memory manager has reported a failed growth; a component that is not listed keeps no link.
    if (m_Component.size() == before)
        return;
    component.m_GameObject = this;
    component.SetHideFlags(GetHideFlags());
    UpdateMessageInterest();
    component.AfterLoad(IsActive() ? kAfterLoadActivation : kAfterLoadChangedInPlace);
}

void GameObject::RemoveComponentAtIndex(size_t index)
{
    if (index >= m_Component.size())
        return;
    Component* removed = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (removed != nullptr)
        removed->m_GameObject = nullptr;
    MessageData data = MessageData::FromPointer(&g_ComponentClassRecord, removed);
    DeliverMessage(kOnDidRemoveComponent, data);
    UpdateMessageInterest();
}

void GameObject::SetComponentAtIndex(int32_t instanceID, size_t index)
{
    if (index >= m_Component.size())
        return;
    Object* object = nullptr;
    if (const InstanceIDMap* map = GetInstanceIDMap())
        object = map->Find(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    // Only a component may be listed: anything else would be called through the wrong class.
    if (object == nullptr || !object->IsDerivedFrom(g_ComponentClassRecord))
    {
        m_Component[index] = ComponentPair{0, nullptr};
        return;
    }
    m_Component[index] = ComponentPair{object->GetRuntimeTypeIndex(), static_cast<Component*>(object)};
}

bool GameObject::EnsureSingleTransform(bool preferAdded, bool allowOnPersistent)
{
    return KeepSingleTransform(preferAdded, allowOnPersistent) == 1;
}

int GameObject::KeepSingleTransform(bool preferAdded, bool allowOnPersistent)
{
    Component* kept = nullptr;
    size_t keptIndex = 0;
    int found = 0;
    bool mergedDifferentClasses = false;
    // The size is read afresh: removing a pair delivers a message, whose handlers may change the list.
    for (size_t j = 0; j < m_Component.size();)
    {
        Component* component = m_Component[j].component;
        if (component == nullptr || !component->IsDerivedFrom(g_TransformClassRecord))
        {
            ++j;
            continue;
        }
        ++found;
        Component* candidate = component;
        if (kept == nullptr)
        {
            kept = candidate;
            keptIndex = j;
            ++j;
            continue;
        }
        if (!allowOnPersistent && IsPersistent())
            return -1;
        const bool sameClass = candidate->GetRuntimeTypeIndex() == kept->GetRuntimeTypeIndex();
        if (mergedDifferentClasses || sameClass)
        {
            ReplaceTransformInHierarchy(*candidate, *kept, false);
            RemoveComponentAtIndex(j);
            DestroyObjectNow(candidate);
            continue;
        }
        mergedDifferentClasses = true;
        if (!preferAdded && kept->IsDerivedFrom(g_RectTransformClassRecord))
        {
            ReplaceTransformInHierarchy(*candidate, *kept, true);
            RemoveComponentAtIndex(j);
            DestroyObjectNow(candidate);
            continue;
        }
        ReplaceTransformInHierarchy(*kept, *candidate, true);
        RemoveComponentAtIndex(keptIndex);
        DestroyObjectNow(kept);
        kept = candidate;
        keptIndex = j - 1;
    }

    if (kept == nullptr)
    {
        EmitLogMessage(kMissingTransformAddedMessage, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        if (AddComponentWithoutChecks(*this, kAddedTransformClassID) == nullptr || m_Component.empty())
            return found;
        keptIndex = m_Component.size() - 1;
    }
    // A message handler may have moved the kept pair; it is looked up again before it moves.
    if (kept != nullptr && (keptIndex >= m_Component.size() || m_Component[keptIndex].component != kept))
    {
        const int index = GetComponentIndex(kept);
        if (index < 0)
            return found;
        keptIndex = static_cast<size_t>(index);
    }
    if (keptIndex != 0)
    {
        // The pairs before the kept transform shift up one place, keeping their order.
        const ComponentPair pair = m_Component[keptIndex];
        for (size_t i = keptIndex; i > 0; --i)
            m_Component[i] = m_Component[i - 1];
        m_Component[0] = pair;
    }
    return found;
}

void GameObject::SwapComponents(size_t a, size_t b)
{
    if (a >= m_Component.size() || b >= m_Component.size())
        return;
    std::swap(m_Component[a], m_Component[b]);
    // An enabled behaviour leaves and rejoins its update managers, so that it runs in its new place.
    for (size_t index : {a, b})
    {
        Component* component = index < m_Component.size() ? m_Component[index].component : nullptr;
        if (component != nullptr && component->IsDerivedFrom(g_BehaviourClassRecord) && component->GetEnabled())
        {
            component->SetEnabled(false);
            component->SetEnabled(true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

void GameObject::DeliverMessage(const MessageDescriptor& message, MessageData& data)
{
    const int messageID = message.messageIndex;
    const MessageTable& table = GetMessageTable();
    if (!table.IsResolvedMessage(messageID))
        return;
    // The size and the array are read afresh on every step: handlers may add or remove components.
    // A handler may also destroy this game object at once; then the delivery ends, since its list
    // and components are gone.
    const ScopedDestructionWatch watch(this);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair pair = m_Component[i];
        if (pair.component == nullptr || !table.IsMessageHandledResolved(pair.typeIndex, messageID))
            continue;
        table.GetClassMessageHandlers(pair.typeIndex)->Invoke(pair.component, messageID, &data);
        if (watch.Destroyed())
            return;
    }
}

bool GameObject::WillHandleMessage(const MessageDescriptor& message) const
{
    const int messageID = message.messageIndex;
    const MessageTable& table = GetMessageTable();
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr && table.IsMessageHandled(pair.typeIndex, messageID) &&
            table.CanHandle(pair.component, pair.typeIndex, messageID))
            return true;
    }
    return false;
}

void DeliverMessageToComponent(Component& component, const MessageDescriptor& message, MessageData& data)
{
    DeliverMessageToObject(component, message, data);
}

void DeliverMessageToObject(Object& object, const MessageDescriptor& message, MessageData& data)
{
    const int messageID = message.messageIndex;
    const uint32_t typeIndex = object.GetRuntimeTypeIndex();
    const MessageTable& table = GetMessageTable();
    if (table.IsMessageHandled(typeIndex, messageID))
        table.GetClassMessageHandlers(typeIndex)->Invoke(&object, messageID, &data);
}

void GameObject::UpdateMessageInterest()
{
    const uint32_t previous = m_MessageInterest;
    m_MessageInterest = 0;
    if (IsBeingDestroyed())
        return;
    uint32_t combined = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (const Component* component = m_Component[i].component)
            combined |= component->GetMessageInterest();
    }
    m_MessageInterest = combined;
    if (combined == previous)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->MessageInterestChanged(combined);
    }
}

// ---------------------------------------------------------------------------------------------
// Layer and tag

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= kLayerCount)
    {
        EmitLogMessage(kLayerOutOfRangeMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return;
    }
    m_Layer = layer;
    MessageData data;
    DeliverMessage(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    RelinkActiveList();
    MessageData data;
    DeliverMessage(kOnLayersChanged, data);
}

// ---------------------------------------------------------------------------------------------
// Active lists

void GameObject::UnlinkActiveListNode()
{
    ActiveGameObjectNode& node = m_ActiveListNode;
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

void GameObject::AddToActiveList()
{
    UnlinkActiveListNode();
    ActiveGameObjectLists* lists = g_ActiveGameObjectLists;
    if (lists == nullptr)
        return;
    ActiveGameObjectNode& head = m_Tag != 0 ? lists->tagged : lists->untagged;
    ActiveGameObjectNode& node = m_ActiveListNode;
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

void GameObject::RelinkActiveList()
{
    UnlinkActiveListNode();
    if (IsActive())
        AddToActiveList();
}
