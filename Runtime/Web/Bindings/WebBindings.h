#pragma once
// The script bindings of the WWW downloads, Hash128 and the scripts' log writer (the WWW area).

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallWebScriptingBindings();
