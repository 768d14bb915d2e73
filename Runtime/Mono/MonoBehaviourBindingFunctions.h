#pragma once
// The MonoBehaviour bindings (area 28 of the binding tables) are registered by the bridge, so that
// its area table links in every program, but their work belongs to the script behaviours' library
// above the object model. That library installs the operations here when it starts; the natives of
// the area forward to them. Without them each binding does nothing and answers null or false.
//
// Installed on the main thread at start-up, before any script runs; read by the bindings on the
// thread that runs scripts.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct MonoBehaviourBindingFunctions
{
    // The delayed calls of a script's own methods.
    void (*cancelInvokeAll)(ScriptingObjectPtr self);
    bool (*isInvokingAll)(ScriptingObjectPtr self);
    void (*invoke)(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time);
    void (*invokeRepeating)(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate);
    void (*cancelInvoke)(ScriptingObjectPtr self, ScriptingStringPtr methodName);
    bool (*isInvoking)(ScriptingObjectPtr self, ScriptingStringPtr methodName);
    // Coroutines.
    ScriptingObjectPtr (*startCoroutineAutoInternal)(ScriptingObjectPtr self, ScriptingObjectPtr routine);
    ScriptingObjectPtr (*startCoroutine)(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value);
    void (*stopCoroutine)(ScriptingObjectPtr self, ScriptingStringPtr methodName);
    void (*stopCoroutineViaEnumeratorAuto)(ScriptingObjectPtr self, ScriptingObjectPtr routine);
    void (*stopCoroutineAuto)(ScriptingObjectPtr self, ScriptingObjectPtr routine);
    void (*stopAllCoroutines)(ScriptingObjectPtr self);
    // The immediate-mode GUI's layout flag.
    bool (*getUseGUILayout)(ScriptingObjectPtr self);
    // Any non-zero byte is true.
    void (*setUseGUILayout)(ScriptingObjectPtr self, uint8_t value);
};

// The one table; every entry null until the script behaviours' library fills it.
MonoBehaviourBindingFunctions& GetMonoBehaviourBindingFunctions();
