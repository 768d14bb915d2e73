#include "Runtime/Mono/Behaviour/MonoBehaviourBindings.h"

#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/MonoBehaviourBindingFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>

namespace
{
// The self step of every binding but the constructor.
MonoBehaviour& SelfOrRaise(ScriptingObjectPtr self)
{
    Object* native = self != nullptr ? GetScriptingObjectNativePointer(self) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *static_cast<MonoBehaviour*>(native);
}

void MonoBehaviour_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelAllInvokes(&SelfOrRaise(self));
}

bool MonoBehaviour_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAny(&SelfOrRaise(self));
}

void MonoBehaviour_Invoke(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time)
{
    InvokeDelayed(&SelfOrRaise(self), methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    InvokeDelayed(&SelfOrRaise(self), methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    CancelInvoke(&SelfOrRaise(self), methodName);
}

bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    return IsInvoking(&SelfOrRaise(self), methodName);
}

bool MonoBehaviour_GetUseGUILayout(ScriptingObjectPtr self)
{
    return SelfOrRaise(self).GetUseGUILayout();
}

void MonoBehaviour_SetUseGUILayout(ScriptingObjectPtr self, uint8_t value)
{
    SelfOrRaise(self).SetUseGUILayout(value != 0);
}

}

void InstallMonoBehaviourBindingFunctions()
{
    MonoBehaviourBindingFunctions& functions = GetMonoBehaviourBindingFunctions();
    functions.cancelInvokeAll = &MonoBehaviour_CancelInvokeAll;
    functions.isInvokingAll = &MonoBehaviour_IsInvokingAll;
    functions.invoke = &MonoBehaviour_Invoke;
    functions.invokeRepeating = &MonoBehaviour_InvokeRepeating;
    functions.cancelInvoke = &MonoBehaviour_CancelInvoke;
    functions.isInvoking = &MonoBehaviour_IsInvoking;
    functions.getUseGUILayout = &MonoBehaviour_GetUseGUILayout;
    functions.setUseGUILayout = &MonoBehaviour_SetUseGUILayout;
}
