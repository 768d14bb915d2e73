#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

using namespace ObjectLifetimeMessages;

namespace
{
void LogError(const std::string& text, int32_t contextInstanceID)
{
    EmitLogMessage(text.c_str(), 0, "", 0, kLogModeError, contextInstanceID, 0, 0);
}

void LogWarning(const std::string& text)
{
    EmitLogMessage(text.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
}

void DisableIfBehaviour(Object* object)
{
    if (object != nullptr && object->IsDerivedFrom(g_BehaviourClassRecord))
        static_cast<Behaviour*>(object)->SetEnabled(false);
}

// Each step may run OnDisable, which may destroy anything: the game object is looked up again by
// its id before every component, and the list's length read afresh.
void DisableBehavioursOfGameObject(int32_t gameObjectID)
{
    for (size_t index = 0;; ++index)
    {
        Object* object = Object::FindByInstanceID(gameObjectID);
        if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
            return;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (index >= gameObject->GetComponentCount())
            return;
        DisableIfBehaviour(gameObject->GetComponentAtIndex(index));
    }
}

// The ids of the game objects of a game object's direct children, taken before any is disabled.
dynamic_array<int32_t> DirectChildGameObjectIDs(GameObject& gameObject)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Component* component = gameObject.GetTransformComponent();
    if (component == nullptr)
        return ids;
    Transform* transform = static_cast<Transform*>(component);
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (GameObject* child = transform->GetChild(i)->GetGameObject())
            ids.push_back(child->GetInstanceID());
    }
    return ids;
}

// The script behaviours of a game object in component order.
MonoBehaviour* ScriptBehaviourAt(GameObject& gameObject, size_t index)
{
    Component* component = gameObject.GetComponentAtIndex(index);
    if (component == nullptr || !component->IsDerivedFrom(g_MonoBehaviourClassRecord))
        return nullptr;
    return static_cast<MonoBehaviour*>(component);
}

MonoScript* AsMonoScript(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(g_MonoScriptClassRecord))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

// A native MonoBehaviour with a run-time id and no game object: the native side of a scriptable
// object before its script is bound.
MonoBehaviour* NewScriptableObjectBehaviour()
{
    Object* object = Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    return static_cast<MonoBehaviour*>(object);
}

// Binding a script runs its constructor and Awake, which may destroy the new object: its instance
// is read only while the id still resolves to it.
MonoBehaviour* StillAlive(int32_t instanceID, MonoBehaviour* behaviour)
{
    return Object::FindByInstanceID(instanceID) == behaviour ? behaviour : nullptr;
}

ScriptingObjectPtr InstanceAfterReset(int32_t instanceID, MonoBehaviour* behaviour, bool runAwake)
{
    if (StillAlive(instanceID, behaviour) == nullptr)
        return nullptr;
    if (runAwake)
    {
        behaviour->ResetAndAfterLoad(true);
        if (StillAlive(instanceID, behaviour) == nullptr)
            return nullptr;
    }
    return behaviour->GetInstance();
}

// What scene searches keep of an object; hidden objects (flag 4) only in mode 2.
bool IsKeptByMode(Object& object, int32_t mode)
{
    if ((object.GetHideFlags() & 4) != 0 && mode != kFindObjectsIncludingHidden)
        return false;
    if (mode != kFindObjectsInScene)
        return true;
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(g_GameObjectClassRecord))
        return static_cast<GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(g_ComponentClassRecord))
        return true;
    if (object.IsDerivedFrom(g_MonoBehaviourClassRecord) &&
        static_cast<MonoBehaviour&>(object).GetScriptType() == kScriptTypeScriptableObject)
        return true;
    GameObject* gameObject = static_cast<Component&>(object).GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

void DestroyDelayed(int32_t instanceID, float delay)
{
    if (instanceID == 0)
        return;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        return;
    // Written as "not above 0" would let NaN through; a NaN delay counts as positive.
    if (delay <= 0.0f)
    {
        DisableIfBehaviour(object);
        object = Object::FindByInstanceID(instanceID);
        if (object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord))
        {
            dynamic_array<int32_t> children = DirectChildGameObjectIDs(*static_cast<GameObject*>(object));
            DisableBehavioursOfGameObject(instanceID);
            for (int32_t childID : children)
                DisableBehavioursOfGameObject(childID);
        }
    }
    object = Object::FindByInstanceID(instanceID);
    if (object != nullptr)
        ScheduleObjectDestruction(object, delay);
}

void DestroyImmediateFromScript(Object* object)
{
    DestroyObjectWithRules(object, false);
}

void UnloadAssetFromScript(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        LogError(kUnloadAssetNotAnAsset, object->GetInstanceID());
        return;
    }
    const bool scriptableObject = object->IsDerivedFrom(g_MonoBehaviourClassRecord) &&
                                  static_cast<MonoBehaviour*>(object)->IsScriptableObjectKind();
    const bool wholeObject = object->IsDerivedFrom(g_GameObjectClassRecord) ||
                             object->IsDerivedFrom(g_AssetBundleClassRecord) ||
                             (object->IsDerivedFrom(g_ComponentClassRecord) && !scriptableObject);
    if (wholeObject)
    {
        LogError(kUnloadAssetNotIndividual, object->GetInstanceID());
        return;
    }
    // The file keeps its entry, so that the asset can be loaded again later.
    DestroyObjectLocked(object);
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool runAwake)
{
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    const int32_t instanceID = behaviour->GetInstanceID();
    behaviour->SetScriptFromClass(klass, nullptr);
    return InstanceAfterReset(instanceID, behaviour, runAwake);
}

ScriptingObjectPtr CreateScriptableObjectFromName(const char* className)
{
    MonoScript* script = AsMonoScript(FindMonoScriptByClassName(className));
    if (script == nullptr)
    {
        LogError(FormatString(kNoScriptWithNameFormat, className), 0);
        return nullptr;
    }
    if (script->GetScriptType() != kScriptTypeScriptableObject)
    {
        LogError(FormatString(kNotScriptableObjectFormat, className), 0);
        return nullptr;
    }
    if (MonoScriptGetClass(script) == nullptr)
    {
        LogError(FormatString(kNotCompiledFormat, className), 0);
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    const int32_t instanceID = behaviour->GetInstanceID();
    behaviour->SetScript(script->GetInstanceID(), nullptr);
    return InstanceAfterReset(instanceID, behaviour, true);
}

void CreateScriptableObjectForManagedObject(ScriptingObjectPtr managedObject)
{
    if (managedObject == nullptr || GetScriptingObjectNativePointer(managedObject) != nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(managedObject);
    const char* classNamespace = ScriptingClassGetNamespace(klass);
    const char* className = ScriptingClassGetName(klass);
    if (classNamespace == nullptr)
        classNamespace = "";
    if (className == nullptr)
        className = "";
    LogWarning(FormatString(kUseCreateInstanceFormat, classNamespace, classNamespace[0] != '\0' ? "." : "", className,
                            className));
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    if (behaviour == nullptr)
        return;
    const int32_t instanceID = behaviour->GetInstanceID();
    behaviour->SetScriptFromClass(klass, managedObject);
    InstanceAfterReset(instanceID, behaviour, true);
}

ScriptingObjectPtr FindAllObjectsOfType(ScriptingObjectPtr type, int32_t mode)
{
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
    {
        LogError(kInvalidType, 0);
        return nullptr;
    }
    const ClassRecord* record = NativeTypeForManagedClass(klass);
    if (record == nullptr)
    {
        const char* className = ScriptingClassGetName(klass);
        LogError(std::string(kTypeNotObjectPrefix) + (className != nullptr ? className : "") + ".", 0);
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectObjectsOfType(record, objects, false);
    // Every kept managed object belongs to a live engine object, whose strong handle keeps it (a
    // script object's wrapper is its own instance).
    dynamic_array<ScriptingObjectPtr> kept(kMemTempAlloc);
    kept.reserve(objects.size());
    for (Object* object : objects)
    {
        if (!IsKeptByMode(*object, mode))
            continue;
        ScriptingObjectPtr managed = GetManagedWrapper(object);
        if (managed == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(managed), klass))
            continue;
        kept.push_back(managed);
    }
    return CreateScriptingArrayFromObjects(kept.data(), kept.size(), klass);
}

ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name)
{
    const ClassRecord* record = FindClassByName(name, false);
    if (record != nullptr && record->IsDerivedFrom(g_ComponentClassRecord))
        return GetManagedWrapper(gameObject.FindComponentOfType(*record));

    MonoScript* script = AsMonoScript(FindMonoScriptByClassName(name));
    ScriptingClassPtr klass = script != nullptr ? MonoScriptGetClass(script) : nullptr;
    if (script == nullptr && name[0] != '\0')
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = ScriptBehaviourAt(gameObject, i);
            if (behaviour != nullptr && behaviour->GetScriptFullClassName() == name)
                klass = MonoBehaviourGetScriptClass(behaviour);
        }
    }
    if (klass == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = ScriptBehaviourAt(gameObject, i);
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(instance), klass))
            return instance;
    }
    return nullptr;
}

bool DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    LockObjectMutex();
    const InstanceIDMap* map = GetInstanceIDMap();
    const bool inMemory = map != nullptr && map->Find(instanceID) != nullptr;
    UnlockObjectMutex();
    if (inMemory)
        return true;
    ObjectPersistence* persistence = GetObjectPersistence();
    return persistence != nullptr && persistence->IsObjectAvailable(instanceID);
}

std::string ObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    if (object->IsDerivedFrom(g_MonoBehaviourClassRecord))
        type = static_cast<MonoBehaviour*>(object)->GetScriptFullClassName();
    else
        type = FormatString("ZanthEngine.%s", object->GetClassName());
    return FormatString("%s (%s)", object->GetName(), type.c_str());
}
