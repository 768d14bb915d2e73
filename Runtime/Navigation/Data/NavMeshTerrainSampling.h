#pragma once
// The terrain step of the height query: samples the terrain data object a heightmap record names,
// through the object table (never loading anything) and the terrain module's interface. Installed
// while the navigation mesh asset's class is initialised; without a terrain module the height
// query uses its meshes only.

void InstallNavMeshTerrainSampler();
void RemoveNavMeshTerrainSampler();
