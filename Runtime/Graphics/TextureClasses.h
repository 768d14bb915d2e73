#pragma once
// The texture classes' factories and class callbacks, installed into the core class registration
// before its pass runs (the engine's registration calls this, as do the texture tests), and the
// RenderSettings callback that makes the built-in textures when the engine's graphics start.

void InstallTextureClassHooks();
