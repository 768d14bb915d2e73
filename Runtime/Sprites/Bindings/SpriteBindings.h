#pragma once
// The script bindings of sprites and the sprite renderer (the Sprite area).

// Hands every area of this library to the bridge (generated from the manifests beside it). Main
// thread, at start-up, before any script runs; installing again is harmless.
void InstallSpriteScriptingBindings();
