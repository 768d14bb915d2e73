#pragma once
// The script bindings of engine objects and the scene graph. Their natives need the object model,
// so they live here rather than in the bridge; the bridge keeps their names and managed
// declarations and registers them once installed.

// Hands every area of this library to the bridge (generated from the manifests). Main thread, at
// start-up, before any script runs; installing again is harmless.
void InstallObjectScriptingBindings();
