#pragma once
// The script bindings of the displays and the cursor (the Display and Cursor areas).

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallScreenScriptingBindings();
