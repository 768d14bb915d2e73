#pragma once
// The project settings' share of the engine's class registration: the factories and class
// callbacks of QualitySettings (47), PlayerSettings (129) and BuildSettings (141), and the queries
// through which the foundation, the log and device creation ask the player and build settings.
// Installed before the core classes register (RegisterEngineCoreClasses).

void InstallProjectSettingsClassHooks();
