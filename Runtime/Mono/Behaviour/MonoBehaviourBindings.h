#pragma once
// The scripting bindings of ZanthEngine.MonoBehaviour: the delayed calls of a script's own methods
// (Invoke and its relatives), the coroutine starts and stops, and the useGUILayout property. Each
// binding checks its managed `this` (null, or its engine object destroyed, raises
// NullReferenceException with an empty message) and hands the work to the native MonoBehaviour.
//
// Registered once when the root domain starts, before any script runs; called on the main thread.

// The bindings' natives live above the scripting bridge, so they are registered here and not
// through the bridge's generated area table (whose area 28 stays empty).
// Walks the names and native functions of the bindings, in their fixed order, into the runtime.
void RegisterScriptBehaviourBindings();
// The managed names in registration order, ending with a null name; for start-up checks and tests.
const char* const* GetMonoBehaviourBindingNames();
