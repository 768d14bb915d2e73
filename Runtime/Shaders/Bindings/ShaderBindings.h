#pragma once
// The script bindings of shaders, materials, shader variant collections and compute shaders (the Shader and Compute areas).

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallShaderScriptingBindings();
