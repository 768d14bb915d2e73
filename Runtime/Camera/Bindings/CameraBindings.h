#pragma once
// The script bindings of cameras, lights, command buffers, probes, culling and LOD groups, and the rendering area's renderers, settings, screen and immediate drawing.

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallCameraScriptingBindings();
