// The stored form of GameObject in every transfer kind, the reading of the older component-list
// layout, the reference remapping and the load repair.

#include "Runtime/BaseClasses/GameObjectSerialization.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace
{
// Every text the load repair can log; the stored names and the version of the layout.
const char* const kDuplicateComponentFormat =
    "Object %s (named '%s') has multiple entries of the same %s component. Removing it!";
const char* const kUnloadableComponentMessage = "Component could not be loaded when loading game object. Cleaning up!";
const char* const kFailedComponentFormat = "Failed to load component (%s)! Removing it!";
const char* const kBrokenGameObjectReferenceFormat = "Component (%s) has a broken GameObject reference. Fixing!";
const char* const kPrefabMultipleTransformsMessage =
    "Prefab has multiple Transform components! Removing them automatically would not be safe.";
const char* const kMergedTransformsMessage = "GameObject has multiple Transform components! Merged into single one.";

enum
{
    kGameObjectLayoutVersion = 5,
    // Older stores listed (class id, component) pairs.
    kLastClassIDPairLayoutVersion = 4,
    // Before this, persistent game objects were stored inactive and always meant active.
    kLastPersistentInactiveLayoutVersion = 3,
    // The hide flags a component of another game object receives when the repair drops it.
    kDroppedComponentHideFlags = 61,
};

// The stored reference of one listed component: "PPtr<Component>" with "m_FileID" and "m_PathID".
struct StoredComponentReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<Component>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

// "ComponentPair": only the component is stored; its type index is rebuilt from the loaded object.
struct StoredComponentPair
{
    StoredComponentReference component;

    static const char* GetTypeName() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
    }
};

typedef dynamic_array<StoredComponentPair> StoredComponentList;
// The older layout's elements: "pair" of "first" (a class id, unused) and "second".
typedef dynamic_array<std::pair<int32_t, StoredComponentReference>> StoredClassIDComponentList;

// A stored id names anything at all; only a component may be listed, since the list's users call
// it through Component's operations.
Component* ResolveListedComponent(int32_t instanceID, bool threaded)
{
    Object* object = Object::FindByInstanceID(instanceID, threaded);
    if (object == nullptr || !object->IsDerivedFrom(g_ComponentClassRecord))
        return nullptr;
    return static_cast<Component*>(object);
}

ComponentPair MakeLoadedComponentPair(Component* component)
{
    return ComponentPair{component != nullptr ? component->GetRuntimeTypeIndex() : 0u, component};
}

template<class TransferFunction>
bool ResolvesReferencesThreaded(const TransferFunction& transfer)
{
    // Only file references are resolved on the loading thread's terms.
    return transfer.UsesFileReferences() && transfer.HasFlag(kTransferFlagThreadedLoad);
}

const char* RepairClassNameOfTypeIndex(uint32_t typeIndex)
{
    const ClassRecord* record = RuntimeTypeIndexToClass(typeIndex);
    return record != nullptr && record->className != nullptr ? record->className : "";
}

int32_t StoredInstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

void LogGameObjectRepair(const GameObject& gameObject, const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, gameObject.GetInstanceID(), 0, 0);
}

void LogGameObjectRepairFormatted(const GameObject& gameObject, const char* format, const char* first, const char* second = "",
                        const char* third = "")
{
    char text[1024];
    snprintf(text, sizeof(text), format, first, second, third);
    LogGameObjectRepair(gameObject, text);
}
}

void RemapComponentGameObjectLink(PPtrRemapper& remapper, GameObject*& link)
{
    if (remapper.IsCopyInMemory())
        return;
    remapper.PushMetaFlags(kMetaFlagHidden | kMetaFlagStructuralReference);
    int32_t instanceID = StoredInstanceIDOf(link);
    remapper.TransferReference(instanceID);
    if (remapper.IsWritingBack())
    {
        Object* object = Object::FindByInstanceID(instanceID, false);
        link = object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord) ? static_cast<GameObject*>(object)
                                                                                   : nullptr;
    }
    remapper.PopMetaFlags();
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(kGameObjectLayoutVersion);
    const uint32_t listFlags = kMetaFlagHidden | kMetaFlagStructuralReference;

    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (transfer.IsStoredVersionAtMost(kLastClassIDPairLayoutVersion))
        {
            // Unresolvable entries are dropped here; the class ids are not trusted.
            StoredClassIDComponentList stored(kMemTempAlloc);
            transfer.Transfer(stored, "m_Component", listFlags);
            const bool threaded = ResolvesReferencesThreaded(transfer);
            for (size_t i = 0; i < stored.size(); ++i)
            {
                if (Component* component = ResolveListedComponent(stored[i].second.instanceID, threaded))
                    m_Component.push_back(MakeLoadedComponentPair(component));
            }
        }
        else if (!transfer.IsCopyInMemory())
        {
            // The list is replaced only when it is stored; missing parts of a reference read as 0.
            if (transfer.BeginField("m_Component", "vector", nullptr, true) != kSafeReadNotFound)
            {
                StoredComponentList stored(kMemTempAlloc);
                transfer.TransferSTLStyleArray(stored, listFlags);
                transfer.EndField();
                const bool threaded = ResolvesReferencesThreaded(transfer);
                m_Component.resize(stored.size());
                for (size_t i = 0; i < stored.size() && i < m_Component.size(); ++i)
                    m_Component[i] = MakeLoadedComponentPair(ResolveListedComponent(stored[i].component.instanceID, threaded));
            }
        }
    }
    else if (!transfer.IsCopyInMemory())
    {
        StoredComponentList stored(kMemTempAlloc);
        if constexpr (TransferFunction::kIsWriting)
        {
            stored.resize(m_Component.size());
            for (size_t i = 0; i < stored.size() && i < m_Component.size(); ++i)
                stored[i].component.instanceID = StoredInstanceIDOf(m_Component[i].component);
        }
        transfer.Transfer(stored, "m_Component", listFlags);
        if constexpr (TransferFunction::kIsReading)
        {
            const bool threaded = ResolvesReferencesThreaded(transfer);
            m_Component.resize(stored.size());
            for (size_t i = 0; i < stored.size() && i < m_Component.size(); ++i)
                m_Component[i] = MakeLoadedComponentPair(ResolveListedComponent(stored[i].component.instanceID, threaded));
        }
    }

    transfer.Transfer(m_Layer, "m_Layer");

    InlineString name(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        name.assign(m_Name.c_str());
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::kIsReading)
    {
        bool nameWasStored = true;
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
            nameWasStored = transfer.DidReadLastField();
        if (nameWasStored)
            m_Name.Set(name.c_str(), kMemString);
    }

    transfer.Transfer(m_Tag, "m_Tag");

    bool active = m_IsActive != 0;
    transfer.Transfer(active, "m_IsActive");
    if constexpr (TransferFunction::kIsReading)
    {
        m_IsActive = active ? 1 : 0;
        if (transfer.IsStoredVersionAtMost(kLastPersistentInactiveLayoutVersion) && IsPersistent())
            m_IsActive = 1;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(GameObject);

void GameObject::SerializeRemap(PPtrRemapper& transfer)
{
    if (transfer.IsCopyInMemory())
        return;
    transfer.PushMetaFlags(kMetaFlagHidden | kMetaFlagStructuralReference);
    // The count is read on every step: the functor runs foreign code.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        int32_t instanceID = StoredInstanceIDOf(m_Component[i].component);
        transfer.TransferReference(instanceID);
        if (transfer.IsWritingBack() && i < m_Component.size())
            m_Component[i] = MakeLoadedComponentPair(ResolveListedComponent(instanceID, false));
    }
    transfer.PopMetaFlags();
}

void GameObject::CheckConsistency()
{
    // Duplicates: a later pair holding the same component (null counts as id 0) goes.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t instanceID = StoredInstanceIDOf(m_Component[i].component);
        for (size_t k = i + 1; k < m_Component.size();)
        {
            if (StoredInstanceIDOf(m_Component[k].component) != instanceID)
            {
                ++k;
                continue;
            }
            LogGameObjectRepairFormatted(*this, kDuplicateComponentFormat, GetClassName(), GetName(),
                               RepairClassNameOfTypeIndex(m_Component[i].typeIndex));
            m_Component.erase(m_Component.begin() + k);
        }
    }

    // Components whose objects cannot be had.
    for (size_t j = 0; j < m_Component.size();)
    {
        if (Object::InstanceIDExists(StoredInstanceIDOf(m_Component[j].component)))
        {
            ++j;
            continue;
        }
        LogGameObjectRepair(*this, kUnloadableComponentMessage);
        m_Component.erase(m_Component.begin() + j);
    }

    for (ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr)
            pair.typeIndex = pair.component->GetRuntimeTypeIndex();
    }

    // Back links: a component of another game object is dropped from the list but not destroyed.
    for (size_t k = 0; k < m_Component.size();)
    {
        Component* component = m_Component[k].component;
        if (component == nullptr)
        {
            LogGameObjectRepairFormatted(*this, kFailedComponentFormat, RepairClassNameOfTypeIndex(m_Component[k].typeIndex));
            m_Component.erase(m_Component.begin() + k);
            continue;
        }
        if (component->m_GameObject == this)
        {
            ++k;
            continue;
        }
        if (component->m_GameObject == nullptr)
        {
            component->m_GameObject = this;
            LogGameObjectRepairFormatted(*this, kBrokenGameObjectReferenceFormat, component->GetClassName());
            ++k;
            continue;
        }
        LogGameObjectRepairFormatted(*this, kFailedComponentFormat, component->GetClassName());
        component->SetHideFlags(kDroppedComponentHideFlags);
        m_Component.erase(m_Component.begin() + k);
    }

    // One Transform, at index 0: surplus ones are merged into the kept one, except on a persistent
    // game object, where that is not safe.
    const int transformCount = KeepSingleTransform(false, false);
    if (transformCount < 0)
        LogGameObjectRepair(*this, kPrefabMultipleTransformsMessage);
    else if (transformCount > 1)
        LogGameObjectRepair(*this, kMergedTransformsMessage);
}
