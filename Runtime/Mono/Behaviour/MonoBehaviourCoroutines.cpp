// The behaviour's side of coroutines: starting them from an enumerator, a method name or a method's
// result, keeping them in the behaviour's coroutine list, and stopping one or all of them.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/CoroutineBindingFunctions.h"
#include "Runtime/Mono/MonoBehaviourBindingFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kCouldNotStart = "Coroutine couldn't be started!";
constexpr const char* kCouldNotStartNamed = "Coroutine '%s' couldn't be started!";
// The doubled word is kept: the text is matched as it is.
constexpr const char* kInactiveManaged = "Coroutine couldn't be started because the the game object '%s' is inactive!";
constexpr const char* kInactiveNamed =
    "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!";

void LogAgainstCoroutineOwner(const MonoBehaviour& behaviour, const std::string& message, uint32_t mode)
{
    EmitLogMessage(message.c_str(), 0, "", 0, mode, behaviour.GetInstanceID(), 0, 0);
}

std::string FormatCoroutineMessage(const char* format, const char* first, const char* second = nullptr)
{
    char buffer[1024];
    if (second != nullptr)
        std::snprintf(buffer, sizeof(buffer), format, first, second);
    else
        std::snprintf(buffer, sizeof(buffer), format, first);
    return buffer;
}

bool CoroutineOwnerIsActive(const MonoBehaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

const char* CoroutineOwnerName(const MonoBehaviour& behaviour)
{
    const char* name = behaviour.GetName();
    return name != nullptr ? name : "";
}
} // namespace

bool MonoBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator, ScriptingMethod method,
                                                 Coroutine** outRecord)
{
    *outRecord = nullptr;
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    ScriptingMethod moveNext;
    ScriptingMethod current;
    if (registry != nullptr && enumerator != nullptr)
    {
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, registry->m_CommonClasses.moveNext);
        current = ScriptingObjectGetVirtualMethod(enumerator, registry->m_CommonClasses.getCurrent);
    }
    if (moveNext.IsNull() || current.IsNull())
    {
        if (!method.IsNull())
            LogAgainstCoroutineOwner(*this, FormatCoroutineMessage(kCouldNotStartNamed, ScriptingMethodGetName(method)), kLogModeLog);
        else
            LogAgainstCoroutineOwner(*this, kCouldNotStart, kLogModeLog);
        return false;
    }

    Coroutine* coroutine = CreateCoroutineRecord(this, enumerator, method, moveNext, current);
    if (coroutine == nullptr)
        return false;
    coroutine->InsertAfter(m_Coroutines);

    bool threw = false;
    Coroutine::RunFirstStep(GetNewestCoroutine(m_Coroutines), &threw);
    // Above 1: the first step left a wait that holds the record.
    if (coroutine->m_RefCount > 1)
    {
        Coroutine::ReleaseReference(coroutine);
        *outRecord = coroutine;
        return true;
    }
    Coroutine::ReleaseReference(coroutine);
    return !threw;
}

Coroutine* MonoBehaviour::StartCoroutineFromEnumeratorRecord(ScriptingObjectPtr enumerator, ScriptingMethod method)
{
    Coroutine* coroutine = nullptr;
    StartCoroutineFromEnumerator(enumerator, method, &coroutine);
    return coroutine;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(ScriptingObjectPtr enumerator)
{
    if (!CoroutineOwnerIsActive(*this))
    {
        LogAgainstCoroutineOwner(*this, FormatCoroutineMessage(kInactiveManaged, CoroutineOwnerName(*this)), kLogModeError);
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    StartCoroutineFromEnumerator(enumerator, ScriptingMethod(), &coroutine);
    return coroutine != nullptr ? CreateManagedCoroutine(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    if (!CoroutineOwnerIsActive(*this))
    {
        LogAgainstCoroutineOwner(*this, FormatCoroutineMessage(kInactiveNamed, name, CoroutineOwnerName(*this)), kLogModeError);
        return nullptr;
    }
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    ScriptingMethod method;
    if (instance != nullptr)
        method = FindManagedMethodInHierarchy(ScriptingObjectGetClass(instance), name, kScriptingMethodInstanceOnly);
    if (method.IsNull())
    {
        LogAgainstCoroutineOwner(*this, FormatCoroutineMessage(kCouldNotStartNamed, name), kLogModeError);
        return nullptr;
    }

    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = CallMethodWithArgument(method, argument, exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, GetInstanceID(), nullptr);
        return nullptr;
    }
    return StartCoroutineFromResult(method, result);
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineByNameManaged(const char* name, ScriptingObjectPtr argument)
{
    Coroutine* coroutine = StartCoroutineByName(name, argument);
    return coroutine != nullptr ? CreateManagedCoroutine(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineFromResult(ScriptingMethod method, ScriptingObjectPtr result)
{
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    if (result == nullptr || registry == nullptr || !MethodReturnsIEnumerator(method, registry->m_CommonClasses))
        return nullptr;
    return StartCoroutineFromEnumeratorRecord(result, method);
}

void MonoBehaviour::StopCoroutineRecord(Coroutine* coroutine)
{
    coroutine->Unlink();
    coroutine->m_Behaviour = nullptr;
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
        Coroutine::ReleaseReference(coroutine);
    }
    else if (coroutine->m_AsyncOperation != nullptr)
    {
        Coroutine::ReleaseReference(coroutine);
    }
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCall(GetInstanceID(), Coroutine::ContinueCoroutine, Coroutine::MatchesMethodName,
                            const_cast<char*>(name));
    for (Coroutine* coroutine = GetOldestCoroutine(m_Coroutines); coroutine != nullptr;
         coroutine = GetNewerCoroutine(m_Coroutines, *coroutine))
    {
        if (Coroutine::MatchesMethodName(coroutine, const_cast<char*>(name)))
        {
            StopCoroutineRecord(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCall(GetInstanceID(), Coroutine::ContinueCoroutine, Coroutine::MatchesEnumerator, enumerator);
    for (Coroutine* coroutine = GetOldestCoroutine(m_Coroutines); coroutine != nullptr;
         coroutine = GetNewerCoroutine(m_Coroutines, *coroutine))
    {
        if (coroutine->m_CoroutineEnumerator == enumerator)
        {
            StopCoroutineRecord(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The cancelled wait may hold the last reference (also indirectly, through a nested child's
    // link): the record must survive it to be stopped.
    coroutine->m_RefCount++;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCall(GetInstanceID(), Coroutine::ContinueCoroutine, Coroutine::MatchesCoroutine, coroutine);
    StopCoroutineRecord(coroutine);
    Coroutine::ReleaseReference(coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmpty())
        return;
    // The download polls go too (a single stop leaves them: the poll then finds the record stopped).
    if (DelayedCallManager* manager = GetDelayedCallManager())
    {
        manager->CancelCall(GetInstanceID(), Coroutine::ContinueCoroutine, nullptr, nullptr);
        if (DelayedCallback poll = GetCoroutineDownloadFunctions().poll)
            manager->CancelCall(GetInstanceID(), poll, nullptr, nullptr);
    }
    while (Coroutine* coroutine = GetOldestCoroutine(m_Coroutines))
        StopCoroutineRecord(coroutine);
}

// --- Bindings -----------------------------------------------------------------------------------

namespace
{
constexpr const char* kStartOnlyOnMonoBehaviour = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopOnlyOnMonoBehaviour = "Coroutines can only be stopped on a MonoBehaviour";

// The self step: the engine object behind `this`, or NullReferenceException with an empty message.
Object* CoroutineSelfOrRaise(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetScriptingObjectNativePointer(self) : nullptr;
    if (object == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return object;
}

bool IsCoroutineOwnerKind(const Object& object)
{
    return object.GetInstanceID() != 0 && object.IsDerivedFrom(g_MonoBehaviourClassRecord);
}

MonoBehaviour* CoroutineOwnerOrRaise(Object* object, const char* message)
{
    if (!IsCoroutineOwnerKind(*object))
        RaiseArgumentException("%s", message);
    return static_cast<MonoBehaviour*>(object);
}

ScriptingObjectPtr CoroutineBinding_StartCoroutine_Auto_Internal(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    if (routine == nullptr)
        RaiseNullReferenceException("(null)");
    MonoBehaviour* behaviour = CoroutineOwnerOrRaise(CoroutineSelfOrRaise(self), kStartOnlyOnMonoBehaviour);
    return behaviour->StartCoroutineManaged(routine);
}

ScriptingObjectPtr CoroutineBinding_StartCoroutine(ScriptingObjectPtr self, ScriptingObjectPtr methodName,
                                                       ScriptingObjectPtr value)
{
    if (methodName == nullptr)
        RaiseNullReferenceException("(null)");
    MonoBehaviour* behaviour = CoroutineOwnerOrRaise(CoroutineSelfOrRaise(self), kStartOnlyOnMonoBehaviour);
    const std::string name = ScriptingStringToUtf8(methodName);
    return behaviour->StartCoroutineByNameManaged(name.c_str(), value);
}

void CoroutineBinding_StopCoroutine(ScriptingObjectPtr self, ScriptingObjectPtr methodName)
{
    // The name is converted after the self step: a raise leaves no native text behind, and the
    // conversion shows nothing a script could observe. A null name stops nothing but raises nothing.
    // These two stops check no kind and raise nothing for another kind of object, which has no
    // coroutines to stop.
    Object* object = CoroutineSelfOrRaise(self);
    if (!IsCoroutineOwnerKind(*object))
        return;
    const std::string name = ScriptingStringToUtf8(methodName);
    static_cast<MonoBehaviour*>(object)->StopCoroutineByName(name.c_str());
}

void CoroutineBinding_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    if (routine == nullptr)
        RaiseNullReferenceException("(null)");
    MonoBehaviour* behaviour = CoroutineOwnerOrRaise(CoroutineSelfOrRaise(self), kStopOnlyOnMonoBehaviour);
    behaviour->StopCoroutineByEnumerator(routine);
}

void CoroutineBinding_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Coroutine* coroutine = GetCoroutineOfManagedObject(routine);
    if (coroutine == nullptr)
        RaiseNullReferenceException("(null)");
    MonoBehaviour* behaviour = CoroutineOwnerOrRaise(CoroutineSelfOrRaise(self), kStopOnlyOnMonoBehaviour);
    behaviour->StopCoroutine(coroutine);
}

void CoroutineBinding_StopAllCoroutines(ScriptingObjectPtr self)
{
    Object* object = CoroutineSelfOrRaise(self);
    if (IsCoroutineOwnerKind(*object))
        static_cast<MonoBehaviour*>(object)->StopAllCoroutines();
}

} // namespace

void InstallCoroutineBindingFunctions()
{
    MonoBehaviourBindingFunctions& functions = GetMonoBehaviourBindingFunctions();
    functions.startCoroutineAutoInternal = &CoroutineBinding_StartCoroutine_Auto_Internal;
    functions.startCoroutine = &CoroutineBinding_StartCoroutine;
    functions.stopCoroutine = &CoroutineBinding_StopCoroutine;
    functions.stopCoroutineViaEnumeratorAuto = &CoroutineBinding_StopCoroutineViaEnumerator_Auto;
    functions.stopCoroutineAuto = &CoroutineBinding_StopCoroutine_Auto;
    functions.stopAllCoroutines = &CoroutineBinding_StopAllCoroutines;
    GetCoroutineBindingFunctions().releaseCoroutine = &ReleaseManagedCoroutine;
}
