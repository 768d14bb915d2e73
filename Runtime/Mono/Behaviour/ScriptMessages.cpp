#include "Runtime/Mono/Behaviour/ScriptMessages.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/MethodCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>

using namespace ScriptMessagesText;

namespace
{
// Invokes run in the fixed-step and frame passes, due after the earlier of the two clocks.
constexpr int kInvokeModes = DelayedCallFixedStepPass | DelayedCallFramePass;
constexpr float kMinimumRepeatRate = 0.00001f;

int32_t InstanceIDOf(const MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}

// The object of the id, loaded on demand; null when none comes back.
Object* FindOrLoad(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::FindByInstanceID(instanceID))
        return object;
    return ReadObjectByInstanceID(instanceID);
}

int FreeInvokeName(void* userData)
{
    GetMonoRuntimeFunctions().g_free(userData);
    return 0;
}

bool InvokeNameMatches(void* userData, void* name)
{
    return strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}

// The name as a heap copy of the runtime, released with g_free; a null name raises.
char* InvokeNameOrRaise(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullReferenceException("(null)");
    return GetMonoRuntimeFunctions().mono_string_to_utf8(name);
}

bool SendIfActive(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    return gameObject.IsActive() && SendMessageToGameObject(gameObject, name, argument);
}
}

bool SendMessageToGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    if ((GetGlobalFlag() & kRestrictedDuringAfterLoad) != 0)
        EmitLogMessage(kSendMessageDuringAwake, 0, "", 0, kLogModeWarning, gameObject.GetInstanceID(), 0, 0);
    const int32_t gameObjectID = gameObject.GetInstanceID();
    if (gameObject.GetComponentCount() == 0)
        return false;
    bool called = false;
    // The list and its length are read again at every step: receivers may add or remove components.
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassRecord() != &g_MonoBehaviourClassRecord)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        if (behaviour->GetCachedScriptingObject() == nullptr)
            continue;
        const ScriptingMethod method = GetCachedMethodByName(behaviour->GetScriptClass(), name);
        if (method.IsNull())
            continue;
        behaviour->CallMethodAndStartCoroutine(method, argument);
        called = true;
        if (FindOrLoad(gameObjectID) == nullptr)
            return true;
    }
    return called;
}

bool GameObjectSendMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options)
{
    (void)options;
    return SendIfActive(gameObject, name, argument);
}

bool GameObjectSendMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options)
{
    (void)options;
    bool called = SendIfActive(gameObject, name, argument);
    Component* transform = gameObject.GetTransformComponent();
    Component* parent = transform != nullptr ? GetParentTransform(*transform) : nullptr;
    while (parent != nullptr)
    {
        if (GameObject* parentObject = parent->GetGameObject())
            called = SendIfActive(*parentObject, name, argument) || called;
        parent = GetParentTransform(*parent);
    }
    return called;
}

bool GameObjectBroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options)
{
    bool called = SendIfActive(gameObject, name, argument);
    Component* transform = gameObject.GetTransformComponent();
    if (transform == nullptr)
        return called;
    // The children are noted first: receivers may change the hierarchy.
    dynamic_array<int32_t> children(kMemTempAlloc);
    const size_t count = GetChildTransformCount(*transform);
    for (size_t i = 0; i < count; ++i)
    {
        Component* child = GetChildTransform(*transform, i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        children.push_back(childObject != nullptr ? childObject->GetInstanceID() : 0);
    }
    for (int32_t id : children)
    {
        Object* child = FindOrLoad(id);
        if (child == nullptr || !child->IsDerivedFrom(g_GameObjectClassRecord))
            continue;
        called = GameObjectBroadcastMessage(static_cast<GameObject&>(*child), name, argument, options) || called;
    }
    return called;
}

void InvokeDelayed(MonoBehaviour* behaviour, ScriptingStringPtr name, float delay, float repeatRate)
{
    // The rate is checked before the name is copied, so that a refusal leaves nothing behind.
    if (!(repeatRate > kMinimumRepeatRate || repeatRate == 0.0f))
        RaiseZanthException("%s", kInvokeRepeatRate);
    char* copy = InvokeNameOrRaise(name);
    DelayedCallManager* calls = GetDelayedCallManager();
    if (calls == nullptr)
    {
        FreeInvokeName(copy);
        return;
    }
    calls->ScheduleCall(&InvokeCallback, InstanceIDOf(behaviour), delay, copy, repeatRate, &FreeInvokeName, kInvokeModes);
}

void CancelInvoke(MonoBehaviour* behaviour, ScriptingStringPtr name)
{
    char* copy = InvokeNameOrRaise(name);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCall(InstanceIDOf(behaviour), &InvokeCallback, &InvokeNameMatches, copy);
    FreeInvokeName(copy);
}

void CancelAllInvokes(MonoBehaviour* behaviour)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCall(InstanceIDOf(behaviour), &InvokeCallback, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour* behaviour, ScriptingStringPtr name)
{
    char* copy = InvokeNameOrRaise(name);
    const DelayedCallManager* calls = GetDelayedCallManager();
    const bool pending = calls != nullptr && calls->HasDelayedCall(InstanceIDOf(behaviour), &InvokeCallback, &InvokeNameMatches, copy);
    FreeInvokeName(copy);
    return pending;
}

bool IsInvokingAny(MonoBehaviour* behaviour)
{
    const DelayedCallManager* calls = GetDelayedCallManager();
    return calls != nullptr && calls->HasDelayedCall(InstanceIDOf(behaviour), &InvokeCallback, nullptr, nullptr);
}

int InvokeCallback(Object* object, void* userData)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour != nullptr && behaviour->GetCachedScriptingObject() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(userData));
    return 1;
}
