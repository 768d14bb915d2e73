#pragma once
// The script bindings of procedural materials and their textures (the ProceduralMaterial area).

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallProceduralMaterialScriptingBindings();
