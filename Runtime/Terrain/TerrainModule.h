#pragma once
// The terrain module's registration: the TerrainData, Terrain and Tree classes, the tree renderer's
// wind-asset finder and the module's engine callbacks. The binding callback installs the terrain
// binding area, the engine-initialisation callback publishes the terrain interface, the clean-up
// callback takes it down again. Main thread, start-up and shutdown.

// Once per process, from the player's module registrations; a registry that already holds the
// class keeps its record.
void RegisterTerrainModule();
// Hands the terrain binding area's natives to the scripting bridge.
void RegisterTerrainModuleBindings();
// Makes the ActiveTerrainList (label Terrain) and publishes it with SetTerrainInterface.
void InitializeTerrainModule();
// Destroys the published interface, if any, and publishes null.
void CleanupTerrainModule();
