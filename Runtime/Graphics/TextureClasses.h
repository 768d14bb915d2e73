#pragma once
// The texture classes' factories and class callbacks, installed into the core class registration
// before its pass runs (the engine's registration calls this, as do the texture tests).

void InstallTextureClassHooks();
