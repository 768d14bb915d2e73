#include "Runtime/BaseClasses/DestructionRules.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <string>

namespace
{
// Every text the destruction rules can log.
const char* const kNotAllowedFormat = "Destroying object \"%s\" is not allowed at this time.";
const char* const kComponentDuringCallbacksMessage =
    "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
    "or OnValidate. You must use Destroy instead.";
const char* const kGameObjectDuringCallbacksMessage =
    "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks "
    "or OnValidate. You must use Destroy instead.";
const char* const kDestroyedTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kComponentDuringActivationMessage =
    "Cannot destroy Component while GameObject is being activated or deactivated.";
const char* const kGameObjectDuringActivationMessage =
    "Cannot destroy GameObject while it is being activated or deactivated.";
const char* const kParentDuringActivationMessage =
    "Cannot destroy GameObject while it's parent is being activated or deactivated.";
const char* const kTransformDependencyFormat =
    "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on "
    "the game object instead. Destroying the transform component is not allowed.";
const char* const kDependsOnItFormat = "Can't remove %s because %s depends on it";
const char* const kTransformFormat =
    "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game "
    "object instead. Destroying the %s component is not allowed.";
const char* const kRemovingFailureMessage = "Component Removing internal failure";
const char* const kAssetBundleMessage =
    "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.";
const char* const kNoDelayedCallManagerMessage =
    "The destruction of an object cannot be scheduled: there is no DelayedCallManager.";
const char* const kDestroyScriptSuffix = " (Script)";

enum
{
    // The seventh hide flag: the object may not be destroyed at run time.
    kHideFlagDontAllowDestruction = 64,
    kDestroyMonoBehaviourClassID = 114,
    kDestroyMaxRequiredScriptTypes = 64,
};

void LogDestructionError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID, 0, 0);
}

void LogNotAllowed(Object& object)
{
    LogDestructionError(FormatString(kNotAllowedFormat, object.GetName()).c_str(), object.GetInstanceID());
}

bool IsOfExactDestroyedClass(const Object& object, const ClassRecord& record)
{
    return object.GetRuntimeTypeIndex() == record.runtimeTypeIndex;
}

bool IsInActivationPassForDestruction(const GameObject& gameObject)
{
    return (gameObject.GetActivationState() & kActivationPassMask) != 0;
}

// Destruction may run any hook, and a hook may destroy the object itself: it is looked up again.
bool DestroyedObjectStillExists(const Object* object, int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return instanceID != 0 && map != nullptr && map->Find(instanceID) == object;
}

int32_t DestroyedClassIDOf(const Object& object)
{
    const ClassRecord* record = object.GetClassRecord();
    return record != nullptr ? record->classID : -1;
}

ScriptingClassPtr DestroyedScriptClassOf(const Component& component)
{
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (!component.IsDerivedFrom(g_MonoBehaviourClassRecord) || scripting.MonoBehaviourGetScriptClass == nullptr)
        return nullptr;
    return scripting.MonoBehaviourGetScriptClass(&component);
}

std::string DestroyedScriptClassName(ScriptingClassPtr scriptClass)
{
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    const char* name = scripting.ScriptingClassGetName != nullptr ? scripting.ScriptingClassGetName(scriptClass) : "";
    return name != nullptr ? name : "";
}

bool IsScriptBehaviourBeingDestroyed(const Component& component)
{
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    return component.IsDerivedFrom(g_MonoBehaviourClassRecord) && scripting.MonoBehaviourIsBeingDestroyed != nullptr &&
           scripting.MonoBehaviourIsBeingDestroyed(&component);
}

// Script requirements of P that only O fulfils.
void AppendScriptDependents(const GameObject& gameObject, const Component& removed, const Component& dependent,
                            ScriptingClassPtr dependentScript, std::string& dependents)
{
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (scripting.GetRequireComponentTypes == nullptr)
        return;
    ScriptingClassPtr required[kDestroyMaxRequiredScriptTypes];
    const size_t count =
        std::min<size_t>(scripting.GetRequireComponentTypes(dependentScript, required, kDestroyMaxRequiredScriptTypes),
                         kDestroyMaxRequiredScriptTypes);
    for (size_t i = 0; i < count; ++i)
    {
        if (required[i] == nullptr || !ComponentMatchesScriptingClass(&removed, required[i]))
            continue;
        bool fulfilledByAnother = false;
        for (size_t c = 0; c < gameObject.GetComponentCount() && !fulfilledByAnother; ++c)
        {
            const Component* other = gameObject.GetComponentAtIndex(c);
            fulfilledByAnother = other != &removed && other != &dependent &&
                                 ComponentMatchesScriptingClass(other, required[i]);
        }
        if (fulfilledByAnother)
            continue;
        if (!dependents.empty())
            dependents += ", ";
        dependents += DestroyedScriptClassName(dependentScript) + kDestroyScriptSuffix;
    }
}

// False when the component must stay: something else on its game object needs it.
bool PassesDependencyCheck(Component& component, GameObject& gameObject)
{
    if (gameObject.GetComponentIndex(&component) == -1)
    {
        LogDestructionError("", component.GetInstanceID());
        return false;
    }
    if (IsOfExactDestroyedClass(component, g_TransformClassRecord))
    {
        LogDestructionError(FormatString(kTransformDependencyFormat, gameObject.GetName()).c_str(),
                            component.GetInstanceID());
        return false;
    }

    const int32_t classID = DestroyedClassIDOf(component);
    ScriptingClassPtr scriptClass = DestroyedScriptClassOf(component);
    std::string dependents;
    int siblings = 0;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* other = gameObject.GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        const int32_t otherClassID = DestroyedClassIDOf(*other);
        // Exact ids: an AudioSource is not held by a filter that requires AudioBehaviour.
        const ComponentClassIDSet& required = GetRequiredComponents(otherClassID);
        if (std::binary_search(required.begin(), required.end(), classID))
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += ClassIDToName(otherClassID);
        }
        ScriptingClassPtr otherScript = otherClassID == kDestroyMonoBehaviourClassID ? DestroyedScriptClassOf(*other) : nullptr;
        if (otherScript != nullptr)
            AppendScriptDependents(gameObject, component, *other, otherScript, dependents);
        if (classID == kDestroyMonoBehaviourClassID ? (otherClassID == kDestroyMonoBehaviourClassID && otherScript == scriptClass)
                                             : otherClassID == classID)
            ++siblings;
    }
    if (dependents.empty() || siblings > 1)
        return true;
    const std::string description =
        scriptClass != nullptr ? DestroyedScriptClassName(scriptClass) + kDestroyScriptSuffix : std::string(ClassIDToName(classID));
    LogDestructionError(FormatString(kDependsOnItFormat, description.c_str(), dependents.c_str()).c_str(),
                        component.GetInstanceID());
    return false;
}

void DestroyComponentWithRules(Component& component, bool skipDependencyChecks)
{
    if (IsScriptBehaviourBeingDestroyed(component))
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        DestroyObjectNow(&component);
        return;
    }
    if ((GetGlobalFlag() & kRestrictedDuringCallbacks) != 0)
    {
        LogDestructionError(kComponentDuringCallbacksMessage, component.GetInstanceID());
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    if (IsInActivationPassForDestruction(*gameObject))
    {
        LogDestructionError(kComponentDuringActivationMessage, gameObject->GetInstanceID());
        return;
    }
    if (!skipDependencyChecks && !PassesDependencyCheck(component, *gameObject))
        return;
    if (IsOfExactDestroyedClass(component, g_TransformClassRecord) || IsOfExactDestroyedClass(component, g_RectTransformClassRecord))
    {
        const char* className = component.GetClassName();
        LogDestructionError(FormatString(kTransformFormat, className, gameObject->GetName(), className).c_str(),
                            component.GetInstanceID());
        return;
    }

    const int32_t instanceID = component.GetInstanceID();
    if (instanceID == 0)
        return;
    if (gameObject->IsActive())
    {
        component.Deactivate(1);
        if (!DestroyedObjectStillExists(&component, instanceID))
            return;
    }
    component.WillDestroyComponent();
    if (!DestroyedObjectStillExists(&component, instanceID))
        return;
    const int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        LogDestructionError(kRemovingFailureMessage, 0);
    else
        gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
    DestroyObjectNow(&component);
}

Component* DestructionTransformOf(const GameObject& gameObject)
{
    return gameObject.GetTransformComponent();
}

// Damaged stored data can leave a game object listing more than one transform (a persistent one
// keeps them all): the subtree of each goes with the game object, so that no child is left
// holding a freed parent. The list is read afresh at every step.
template<class Visit>
void ForEachTransformOf(const GameObject& gameObject, Visit&& visit)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(g_TransformClassRecord))
            visit(*component);
    }
}

GameObject* DestructionGameObjectOfChild(const Component& transform, size_t index)
{
    Component* child = GetChildTransform(transform, index);
    return child != nullptr ? child->GetGameObject() : nullptr;
}

// Visits the game object and then its children: tells the destroy callback, flags, counts. A game
// object inside an activation pass is left alive with its subtree.
void FlagHierarchyBeingDestroyed(GameObject& gameObject, size_t& count)
{
    InvokeGameObjectDestroyCallback(gameObject);
    gameObject.FlagBeingDestroyed();
    count += gameObject.GetComponentCount() + 1;
    ForEachTransformOf(gameObject, [&](const Component& transform) {
        for (size_t i = 0; i < GetChildTransformCount(transform); ++i)
        {
            GameObject* child = DestructionGameObjectOfChild(transform, i);
            if (child == nullptr)
                continue;
            if (IsInActivationPassForDestruction(*child))
            {
                LogDestructionError(kGameObjectDuringActivationMessage, child->GetInstanceID());
                continue;
            }
            FlagHierarchyBeingDestroyed(*child, count);
        }
    });
}

void AddToDestroyBatch(Object& object, ObjectDestroyBatch& batch)
{
    if ((object.GetHideFlags() & kHideFlagDontAllowDestruction) != 0)
        LogNotAllowed(object);
    if (object.IsPersistent())
    {
        if (ObjectPersistence* manager = GetObjectPersistence())
            manager->MakeObjectUnpersistent(object.GetInstanceID(), true);
    }
    batch.Add(&object);
    if (batch.IsFull())
    {
        batch.Flush();
        batch.Init(ObjectDestroyBatch::kMaxObjects);
    }
}

// Children first, then the game object's components in list order, then the game object. A game
// object inside an activation pass keeps its subtree as well: its children were neither flagged
// nor deactivated, and freeing them would leave it pointing at freed transforms.
void FillDestroyBatch(GameObject& gameObject, ObjectDestroyBatch& batch)
{
    if (IsInActivationPassForDestruction(gameObject))
    {
        LogDestructionError(kGameObjectDuringActivationMessage, gameObject.GetInstanceID());
        return;
    }
    ForEachTransformOf(gameObject, [&](const Component& transform) {
        for (size_t i = 0; i < GetChildTransformCount(transform); ++i)
        {
            if (GameObject* child = DestructionGameObjectOfChild(transform, i))
                FillDestroyBatch(*child, batch);
        }
    });
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentAtIndex(i))
            AddToDestroyBatch(*component, batch);
    }
    AddToDestroyBatch(gameObject, batch);
}

void DestroyGameObjectWithRules(GameObject& gameObject)
{
    if ((GetGlobalFlag() & kRestrictedDuringCallbacks) != 0)
    {
        LogDestructionError(kGameObjectDuringCallbacksMessage, gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsBeingDestroyed())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    if (IsInActivationPassForDestruction(gameObject))
    {
        LogDestructionError(kGameObjectDuringActivationMessage, gameObject.GetInstanceID());
        return;
    }
    if (const Component* transform = DestructionTransformOf(gameObject))
    {
        const Component* parent = GetParentTransform(*transform);
        const GameObject* parentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
        if (parentObject != nullptr &&
            (parentObject->GetActivationState() & (kActivatingChildren | kDeactivatingChildren)) != 0)
        {
            LogDestructionError(kParentDuringActivationMessage, gameObject.GetInstanceID());
            return;
        }
    }
    DestroyGameObjectHierarchy(gameObject);
}
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // Behaviours leave their update managers before anything is flagged or freed.
    gameObject.Deactivate(2);

    size_t count = 0;
    if (IsInActivationPassForDestruction(gameObject))
        LogDestructionError(kGameObjectDuringActivationMessage, gameObject.GetInstanceID());
    else
        FlagHierarchyBeingDestroyed(gameObject, count);

    ForEachTransformOf(gameObject, [](Component& transform) { RemoveTransformFromParent(transform, 1); });

    if (count == 0)
        return;
    ObjectDestroyBatch batch(count);
    FillDestroyBatch(gameObject, batch);
    batch.Flush();
}

void DestroyObjectWithRules(Object* object, bool skipDependencyChecks)
{
    if (object == nullptr)
        return;
    if ((object->GetHideFlags() & kHideFlagDontAllowDestruction) != 0)
    {
        LogNotAllowed(*object);
        return;
    }
    if (object->IsDerivedFrom(g_ComponentClassRecord))
    {
        DestroyComponentWithRules(*static_cast<Component*>(object), skipDependencyChecks);
        return;
    }
    if (object->IsDerivedFrom(g_GameObjectClassRecord))
    {
        DestroyGameObjectWithRules(*static_cast<GameObject*>(object));
        return;
    }
    if (object->IsDerivedFrom(g_AssetBundleClassRecord))
    {
        LogDestructionError(kAssetBundleMessage, object->GetInstanceID());
        return;
    }
    DestroyObjectNow(object);
}

void ScheduleObjectDestruction(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        LogDestructionError(kNoDelayedCallManagerMessage, object != nullptr ? object->GetInstanceID() : 0);
        return;
    }
    manager->ScheduleCall(&DelayedDestroyCallback, object != nullptr ? object->GetInstanceID() : 0, delay, nullptr,
                          0.0f, nullptr, kDelayedDestructionModeFlags);
}

int DelayedDestroyCallback(Object* object, void* userData)
{
    (void)userData;
    DestroyObjectWithRules(object, false);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// ObjectDestroyBatch

void ObjectDestroyBatch::Init(size_t capacity)
{
    m_Capacity = capacity < static_cast<size_t>(kMaxObjects) ? capacity : static_cast<size_t>(kMaxObjects);
    m_Count = 0;
}

bool ObjectDestroyBatch::Add(Object* object)
{
    return Add(object, InstanceIDMap::kNoSlotHint);
}

bool ObjectDestroyBatch::Add(Object* object, uint32_t tableSlotHint)
{
    if (m_Count >= m_Capacity)
        return false;
    m_Objects[m_Count] = object;
    m_TableSlotHints[m_Count] = tableSlotHint;
    ++m_Count;
    return true;
}

template<class AfterEachFree>
void ObjectDestroyBatch::Flush(AfterEachFree&& afterEachFree)
{
    LockObjectMutex();
    for (size_t i = 0; i < m_Count; ++i)
        m_Objects[i]->TearDown(m_TableSlotHints[i]);
    UnlockObjectMutex();
    for (size_t i = 0; i < m_Count; ++i)
    {
        DeleteUnregisteredObject(m_Objects[i]);
        afterEachFree();
    }
    m_Count = 0;
}

void ObjectDestroyBatch::Flush()
{
    Flush([]() {});
}

namespace
{
// The ids of a long list name objects scattered over the table and over memory. Each id is hashed
// once and its first bucket asked for well before the lookup: the first chunk's all at once, every
// later chunk's one per object freed of the chunk before it, so that they arrive while the
// allocator works. Only the caches are touched ahead: each chunk is still resolved after the one
// before it is gone, since that one's destructors may destroy what the next lists.
class ChunkBucketPrefetch
{
public:
    ChunkBucketPrefetch(const InstanceIDMap& map, const int32_t* ids, size_t count, uint32_t* hashes)
        : m_Map(map), m_IDs(ids), m_Hashes(hashes), m_Count(count), m_Done(0)
    {
    }
    void Step()
    {
        if (m_Done < m_Count)
        {
            m_Hashes[m_Done] = InstanceIDMap::HashOf(m_IDs[m_Done]);
            m_Map.PrefetchHashed(m_Hashes[m_Done]);
            ++m_Done;
        }
    }
    void Finish()
    {
        while (m_Done < m_Count)
            Step();
    }

private:
    const InstanceIDMap& m_Map;
    const int32_t* m_IDs;
    uint32_t* m_Hashes;
    size_t m_Count;
    size_t m_Done;
};
}

void DestroyObjectsByInstanceID(const int32_t* instanceIDs, size_t count)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    ObjectDestroyBatch batch(ObjectDestroyBatch::kMaxObjects);
    uint32_t hashes[ObjectDestroyBatch::kMaxObjects];
    ChunkBucketPrefetch(*map, instanceIDs, std::min<size_t>(count, ObjectDestroyBatch::kMaxObjects), hashes).Finish();
    for (size_t first = 0; first < count; first += ObjectDestroyBatch::kMaxObjects)
    {
        const size_t chunk = std::min<size_t>(count - first, ObjectDestroyBatch::kMaxObjects);
        const int32_t* ids = instanceIDs + first;
        for (size_t i = 0; i < chunk; ++i)
        {
            uint32_t slot;
            if (Object* object = map->FindHashed(ids[i], hashes[i], slot))
            {
                // A chunk ahead of the teardown; the fields it reads may lie on two lines.
                __builtin_prefetch(object);
                __builtin_prefetch(reinterpret_cast<const char*>(object) + sizeof(Object) - 1);
                batch.Add(object, slot);
            }
        }
        const size_t next = first + chunk;
        ChunkBucketPrefetch prefetch(*map, instanceIDs + next, std::min<size_t>(count - next, ObjectDestroyBatch::kMaxObjects),
                                     hashes);
        batch.Flush([&prefetch]() { prefetch.Step(); });
        prefetch.Finish();
    }
}
