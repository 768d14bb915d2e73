#include "Runtime/Mono/MonoBehaviourBindingFunctions.h"

namespace
{
constinit MonoBehaviourBindingFunctions g_MonoBehaviourBindingFunctions = {};
}

MonoBehaviourBindingFunctions& GetMonoBehaviourBindingFunctions()
{
    return g_MonoBehaviourBindingFunctions;
}

// The natives of area 28, as its manifest declares them.
void MonoBehaviour_CUSTOM__ctor(ScriptingObject*) {}

void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObject* self)
{
    if (g_MonoBehaviourBindingFunctions.cancelInvokeAll != nullptr)
        g_MonoBehaviourBindingFunctions.cancelInvokeAll(self);
}

bool MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObject* self)
{
    return g_MonoBehaviourBindingFunctions.isInvokingAll != nullptr && g_MonoBehaviourBindingFunctions.isInvokingAll(self);
}

void MonoBehaviour_CUSTOM_Invoke(ScriptingObject* self, ScriptingObject* methodName, float time)
{
    if (g_MonoBehaviourBindingFunctions.invoke != nullptr)
        g_MonoBehaviourBindingFunctions.invoke(self, methodName, time);
}

void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObject* self, ScriptingObject* methodName, float time, float repeatRate)
{
    if (g_MonoBehaviourBindingFunctions.invokeRepeating != nullptr)
        g_MonoBehaviourBindingFunctions.invokeRepeating(self, methodName, time, repeatRate);
}

void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObject* self, ScriptingObject* methodName)
{
    if (g_MonoBehaviourBindingFunctions.cancelInvoke != nullptr)
        g_MonoBehaviourBindingFunctions.cancelInvoke(self, methodName);
}

bool MonoBehaviour_CUSTOM_IsInvoking(ScriptingObject* self, ScriptingObject* methodName)
{
    return g_MonoBehaviourBindingFunctions.isInvoking != nullptr && g_MonoBehaviourBindingFunctions.isInvoking(self, methodName);
}

ScriptingObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto_Internal(ScriptingObject* self, ScriptingObject* routine)
{
    if (g_MonoBehaviourBindingFunctions.startCoroutineAutoInternal == nullptr)
        return nullptr;
    return g_MonoBehaviourBindingFunctions.startCoroutineAutoInternal(self, routine);
}

ScriptingObject* MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObject* self, ScriptingObject* methodName, ScriptingObject* value)
{
    if (g_MonoBehaviourBindingFunctions.startCoroutine == nullptr)
        return nullptr;
    return g_MonoBehaviourBindingFunctions.startCoroutine(self, methodName, value);
}

void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObject* self, ScriptingObject* methodName)
{
    if (g_MonoBehaviourBindingFunctions.stopCoroutine != nullptr)
        g_MonoBehaviourBindingFunctions.stopCoroutine(self, methodName);
}

void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObject* self, ScriptingObject* routine)
{
    if (g_MonoBehaviourBindingFunctions.stopCoroutineViaEnumeratorAuto != nullptr)
        g_MonoBehaviourBindingFunctions.stopCoroutineViaEnumeratorAuto(self, routine);
}

void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObject* self, ScriptingObject* routine)
{
    if (g_MonoBehaviourBindingFunctions.stopCoroutineAuto != nullptr)
        g_MonoBehaviourBindingFunctions.stopCoroutineAuto(self, routine);
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObject* self)
{
    if (g_MonoBehaviourBindingFunctions.stopAllCoroutines != nullptr)
        g_MonoBehaviourBindingFunctions.stopAllCoroutines(self);
}

bool MonoBehaviour_Get_Custom_PropUseGUILayout(ScriptingObject* self)
{
    return g_MonoBehaviourBindingFunctions.getUseGUILayout != nullptr && g_MonoBehaviourBindingFunctions.getUseGUILayout(self);
}

void MonoBehaviour_Set_Custom_PropUseGUILayout(ScriptingObject* self, uint8_t value)
{
    if (g_MonoBehaviourBindingFunctions.setUseGUILayout != nullptr)
        g_MonoBehaviourBindingFunctions.setUseGUILayout(self, value);
}
