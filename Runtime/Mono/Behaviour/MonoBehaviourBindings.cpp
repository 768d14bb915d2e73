#include "Runtime/Mono/Behaviour/MonoBehaviourBindings.h"

#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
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

void MonoBehaviour_Constructor(ScriptingObjectPtr self)
{
    (void)self;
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

// In registration order; the coroutine bindings (8 to 13 of the order) are registered by the
// coroutine unit with its own starts and stops.
const char* const kBindingNames[] = {
    "ZanthEngine.MonoBehaviour::.ctor",
    "ZanthEngine.MonoBehaviour::Internal_CancelInvokeAll",
    "ZanthEngine.MonoBehaviour::Internal_IsInvokingAll",
    "ZanthEngine.MonoBehaviour::Invoke",
    "ZanthEngine.MonoBehaviour::InvokeRepeating",
    "ZanthEngine.MonoBehaviour::CancelInvoke",
    "ZanthEngine.MonoBehaviour::IsInvoking",
    "ZanthEngine.MonoBehaviour::get_useGUILayout",
    "ZanthEngine.MonoBehaviour::set_useGUILayout",
    nullptr,
};

const void* const kBindingFunctions[] = {
    reinterpret_cast<const void*>(&MonoBehaviour_Constructor),
    reinterpret_cast<const void*>(&MonoBehaviour_CancelInvokeAll),
    reinterpret_cast<const void*>(&MonoBehaviour_IsInvokingAll),
    reinterpret_cast<const void*>(&MonoBehaviour_Invoke),
    reinterpret_cast<const void*>(&MonoBehaviour_InvokeRepeating),
    reinterpret_cast<const void*>(&MonoBehaviour_CancelInvoke),
    reinterpret_cast<const void*>(&MonoBehaviour_IsInvoking),
    reinterpret_cast<const void*>(&MonoBehaviour_GetUseGUILayout),
    reinterpret_cast<const void*>(&MonoBehaviour_SetUseGUILayout),
    nullptr,
};
static_assert(sizeof(kBindingNames) == sizeof(kBindingFunctions) / sizeof(kBindingFunctions[0]) * sizeof(kBindingNames[0]),
              "one function per name");
}

void RegisterScriptBehaviourBindings()
{
    RegisterScriptingBindingArray(kBindingNames, kBindingFunctions);
}

const char* const* GetMonoBehaviourBindingNames()
{
    return kBindingNames;
}
