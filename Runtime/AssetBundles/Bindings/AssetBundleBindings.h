#pragma once
// The script bindings of asset bundles, their manifests and the download cache.

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallAssetBundleScriptingBindings();
