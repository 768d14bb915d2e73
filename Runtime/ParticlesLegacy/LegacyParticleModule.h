#pragma once
// The legacy particle module's one entry: its six classes, then its binding registration, its
// update installer and an empty clean-up in the global callback lists. The installer puts the
// per-frame update at player-loop position 70 (after LateUpdate, before the cameras render) and into
// the scene loader's completion list. The player adds the module with AddModuleRegistration. Main
// thread, start-up only.

class TypeRegistry;

// Once per process; later calls do nothing.
void RegisterLegacyParticleModule();
// The six classes alone (12, 15, 26, 76, 87, 88), for programs that build a registry of their own.
void RegisterLegacyParticleClasses(TypeRegistry& registry);
// Position 70 and the scene-loaded update list.
void InstallLegacyParticleUpdate();
// The hook at position 70 and its twin in the scene-loaded list: one walk over the emitters.
void LegacyParticleUpdateHook();
void LegacyParticleSceneLoadedUpdate();
// Installs the natives of the module's binding area into the bridge, which registers them at once.
void RegisterLegacyParticleBindings();

enum { kLegacyParticlePlayerLoopPosition = 70 };
