#pragma once
// The class hooks of the effect renderers' components, installed by the engine's class
// registration before the classes register.
void InstallEffectsClassHooks();
