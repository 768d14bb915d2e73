#pragma once
// The texture classes' factories and class callbacks, installed into the core class registration
// before its pass runs (the engine's registration calls this, as do the texture tests). The built-in
// textures are made by the render settings' class callback once the engine's graphics start.

void InstallTextureClassHooks();
