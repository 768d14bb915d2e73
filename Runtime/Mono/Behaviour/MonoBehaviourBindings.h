#pragma once
// The work of the ZanthEngine.MonoBehaviour bindings: the delayed calls of a script's own methods
// (Invoke and its relatives) and the useGUILayout flag. The bridge registers the bindings (area 28)
// and forwards them to the operations installed here (Runtime/Mono/MonoBehaviourBindingFunctions.h);
// the coroutine unit installs the coroutine starts and stops itself. Each operation first checks
// its managed `this`: null, or its engine object destroyed, raises NullReferenceException with an
// empty message before anything changes.
//
// Installed at start-up with the MonoBehaviour class hooks; the bindings run on the main thread.

// Fills the invoke and useGUILayout entries of the bridge's MonoBehaviour binding table.
void InstallMonoBehaviourBindingFunctions();
