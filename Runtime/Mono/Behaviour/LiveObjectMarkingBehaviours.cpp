#include "Runtime/Mono/Behaviour/LiveObjectMarkingBehaviours.h"

#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"

namespace
{
void MarkBehaviourReferences(LiveObjectMarker& marker, Object& object)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
    MarkLiveInstanceID(behaviour.GetScriptInstanceID(), marker);
    if (marker.livenessState == nullptr)
        return;
    if (ScriptingObjectPtr instance = behaviour.GetInstance())
        ScriptingLivenessFromRoot(instance, marker.livenessState);
    const CoroutineListLink& coroutines = behaviour.GetCoroutineList();
    for (Coroutine* coroutine = GetOldestCoroutine(coroutines); coroutine != nullptr;
         coroutine = GetNewerCoroutine(coroutines, *coroutine))
    {
        if (coroutine->m_CoroutineEnumerator != nullptr)
            ScriptingLivenessFromRoot(coroutine->m_CoroutineEnumerator, marker.livenessState);
    }
}

void NotifyBehaviourDisabled(Object& object)
{
    static_cast<MonoBehaviour&>(object).CallOnDisableForUnload();
}
} // namespace

void InstallBehaviourLiveObjectMarking()
{
    SetLiveObjectScriptFunctions({&MarkBehaviourReferences, &NotifyBehaviourDisabled});
}
