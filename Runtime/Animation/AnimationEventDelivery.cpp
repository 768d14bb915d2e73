// Delivery of animation events to script behaviours, and the conversions between the native event
// and ZanthEngine.AnimationEvent (whose field offsets come from the runtime).
#include "Runtime/Animation/AnimationEventDelivery.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventConversion.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kAnimatorStateInfoSize = 36;
constexpr size_t kAnimatorClipInfoSize = 8;

// The offsets of ZanthEngine.AnimationEvent's fields in this runtime, or -1 when the class lacks one.
struct ManagedEventLayout
{
    int32_t time, functionName, stringParameter, objectReferenceParameter, floatParameter, intParameter,
        messageOptions, source, stateSender, animatorStateInfo, animatorClipInfo;
};

int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr ? static_cast<int32_t>(ScriptingFieldGetOffset(field)) : -1;
}

ManagedEventLayout ReadManagedEventLayout(ScriptingClassPtr klass)
{
    return ManagedEventLayout{FieldOffset(klass, "m_Time"),
                              FieldOffset(klass, "m_FunctionName"),
                              FieldOffset(klass, "m_StringParameter"),
                              FieldOffset(klass, "m_ObjectReferenceParameter"),
                              FieldOffset(klass, "m_FloatParameter"),
                              FieldOffset(klass, "m_IntParameter"),
                              FieldOffset(klass, "m_MessageOptions"),
                              FieldOffset(klass, "m_Source"),
                              FieldOffset(klass, "m_StateSender"),
                              FieldOffset(klass, "m_AnimatorStateInfo"),
                              FieldOffset(klass, "m_AnimatorClipInfo")};
}

uint8_t* FieldAddress(ScriptingObjectPtr object, int32_t offset)
{
    return offset >= 0 ? reinterpret_cast<uint8_t*>(object) + offset : nullptr;
}

template<class T>
void WriteValue(ScriptingObjectPtr object, int32_t offset, const T& value)
{
    if (uint8_t* address = FieldAddress(object, offset))
        memcpy(address, &value, sizeof(T));
}

template<class T>
T ReadValue(ScriptingObjectPtr object, int32_t offset)
{
    T value{};
    if (const uint8_t* address = FieldAddress(object, offset))
        memcpy(&value, address, sizeof(T));
    return value;
}

void WriteReference(ScriptingObjectPtr object, int32_t offset, ScriptingObjectPtr value)
{
    if (uint8_t* address = FieldAddress(object, offset))
        ScriptingStoreReference(address, value);
}

ScriptingObjectPtr ReadReference(ScriptingObjectPtr object, int32_t offset)
{
    return ReadValue<ScriptingObjectPtr>(object, offset);
}

// The managed object scripts see for the referenced object: a behaviour's own instance, another
// object's wrapper; null for 0 or an id no object answers.
ScriptingObjectPtr ManagedObjectOfReference(int32_t instanceID, Object** outObject = nullptr)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    if (object == nullptr && instanceID != 0)
        object = ReadObjectByInstanceID(instanceID);
    if (outObject != nullptr)
        *outObject = object;
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(g_MonoBehaviourClassRecord))
        return static_cast<MonoBehaviour*>(object)->GetInstance();
    return GetManagedWrapper(object);
}

enum ArgumentChoice
{
    kArgumentNone,
    kArgumentAdded,
    kArgumentRefused,
};

ArgumentChoice AddEventArgument(ManagedArgumentList& arguments, ScriptingMethod method, const AnimationEvent& event)
{
    const int32_t count = ScriptingMethodParamCount(method);
    if (count == 0)
        return kArgumentNone;
    if (count > 1)
        return kArgumentRefused;
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    ScriptingClassPtr parameter = ScriptingTypeToClass(ScriptingMethodGetParamType(method, 0));
    if (registry == nullptr || parameter == nullptr)
        return kArgumentRefused;
    const CommonScriptingClasses& common = registry->m_CommonClasses;
    const AnimationScriptingClasses* animation = GetAnimationScriptingClasses();
    if (parameter == common.single)
        arguments.AddFloat(event.floatParameter);
    else if (parameter == common.int32)
        arguments.AddInt(event.intParameter);
    else if (parameter == common.string)
        arguments.AddString(event.data.c_str());
    else if (animation->animationEvent != nullptr && parameter == animation->animationEvent)
        arguments.AddObject(AnimationEventToManaged(event));
    else if (ScriptingClassIsSubclassOf(parameter, GetCoreManagedClasses().object))
    {
        ScriptingObjectPtr managed = ManagedObjectOfReference(event.objectReferenceParameter);
        if (managed != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(managed), parameter))
            return kArgumentRefused;
        arguments.AddObject(managed);
    }
    else if (ScriptingClassIsEnum(parameter))
        arguments.AddEnum(event.intParameter);
    else
        return kArgumentRefused;
    return kArgumentAdded;
}

void ClearTransientMembers(AnimationEvent& event)
{
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
}
} // namespace

bool InvokeAnimationEvent(MonoBehaviour& behaviour, AnimationEvent& event, AnimationState* stateSender,
                          const void* stateInfo, const void* clipInfo, ScriptingMethod method)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || method.IsNull())
        return false;
    event.stateSender = stateSender;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;

    ManagedMethodCall call;
    call.InitWithTarget(instance, method);
    call.contextInstanceID = behaviour.GetInstanceID();
    call.logException = true;
    if (AddEventArgument(call.arguments, method, event) == kArgumentRefused)
    {
        char message[1024];
        const char* className = ScriptingClassGetName(behaviour.GetScriptClass());
        snprintf(message, sizeof(message), AnimationMessages::kFailedToCallEvent, ScriptingMethodGetName(method),
                 className != nullptr ? className : "");
        EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, behaviour.GetInstanceID(), 0, 0);
        ClearTransientMembers(event);
        return true;
    }

    // Immediate destruction is refused while the handler runs; nested deliveries restore in turn.
    const int32_t previousFlag = SwapGlobalFlag(kRestrictedDuringCallbacks);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    SwapGlobalFlag(previousFlag);
    if (exception == nullptr && result != nullptr && IsManagedObjectBound(instance))
        behaviour.StartCoroutineFromResult(method, result);
    ClearTransientMembers(event);
    return true;
}

bool SendAnimationEvent(AnimationEvent& event, Component& target, AnimationState* stateSender, const void* stateInfo,
                        const void* clipInfo)
{
    GameObject* gameObject = target.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // A handler may add or remove components: the walk re-reads the count each step.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(g_MonoBehaviourClassRecord))
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        if (behaviour.GetScriptClass() == nullptr)
            continue;
        ScriptingMethod method = behaviour.FindMethod(event.functionName.c_str());
        if (!method.IsNull())
            InvokeAnimationEvent(behaviour, event, stateSender, stateInfo, clipInfo, method);
    }
    return true;
}

ScriptingObjectPtr AnimationEventToManaged(const AnimationEvent& event)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    if (classes->animationEvent == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = ScriptingObjectNew(classes->animationEvent);
    if (managed == nullptr)
        return nullptr;
    const ManagedEventLayout layout = ReadManagedEventLayout(classes->animationEvent);
    WriteValue(managed, layout.time, event.time);
    WriteReference(managed, layout.functionName, ScriptingStringNew(event.functionName.c_str()));
    WriteReference(managed, layout.stringParameter, ScriptingStringNew(event.data.c_str()));
    WriteReference(managed, layout.objectReferenceParameter, ManagedObjectOfReference(event.objectReferenceParameter));
    WriteValue(managed, layout.floatParameter, event.floatParameter);
    WriteValue(managed, layout.intParameter, event.intParameter);
    WriteValue(managed, layout.messageOptions, event.messageOptions);
    const int32_t source = event.stateSender != nullptr ? 1 : event.animatorClipInfo != nullptr ? 2 : 0;
    WriteValue(managed, layout.source, source);
    // A legacy state's record starts with the handle word of its one managed object.
    if (event.stateSender != nullptr && classes->animationState != nullptr)
    {
        TrackedManagedRecord* state = reinterpret_cast<TrackedManagedRecord*>(event.stateSender);
        WriteReference(managed, layout.stateSender, GetOrCreateTrackedManagedWrapper(state, classes->animationState));
    }
    if (event.animatorStateInfo != nullptr)
    {
        if (uint8_t* address = FieldAddress(managed, layout.animatorStateInfo))
            memcpy(address, event.animatorStateInfo, kAnimatorStateInfoSize);
    }
    if (event.animatorClipInfo != nullptr)
    {
        if (uint8_t* address = FieldAddress(managed, layout.animatorClipInfo))
            memcpy(address, event.animatorClipInfo, kAnimatorClipInfoSize);
    }
    return managed;
}

void AnimationEventFromManaged(ScriptingObjectPtr managed, AnimationEvent& event)
{
    event = AnimationEvent();
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    if (managed == nullptr || classes->animationEvent == nullptr)
        return;
    const ManagedEventLayout layout = ReadManagedEventLayout(classes->animationEvent);
    event.time = ReadValue<float>(managed, layout.time);
    ScriptingObjectPtr functionName = ReadReference(managed, layout.functionName);
    event.functionName.assign(functionName != nullptr ? ScriptingStringToUtf8(functionName).c_str() : "");
    ScriptingObjectPtr data = ReadReference(managed, layout.stringParameter);
    event.data.assign(data != nullptr ? ScriptingStringToUtf8(data).c_str() : "");
    event.objectReferenceParameter = GetInstanceIDOfManagedObject(ReadReference(managed, layout.objectReferenceParameter));
    event.floatParameter = ReadValue<float>(managed, layout.floatParameter);
    event.intParameter = ReadValue<int32_t>(managed, layout.intParameter);
    event.messageOptions = ReadValue<int32_t>(managed, layout.messageOptions);
}
