#pragma once
// The fixed limits that TerrainData's scripts read: the largest heightmap resolution asked for,
// detail samples per patch and patch count, alphamap and base map resolutions.

#include <cstdint>

constexpr int32_t kTerrainMaximumHeightmapResolution = 34816;
constexpr int32_t kTerrainMinimumDetailResolutionPerPatch = 8;
constexpr int32_t kTerrainMaximumDetailResolutionPerPatch = 1000;
constexpr int32_t kTerrainMaximumDetailPatchCount = 10000;
constexpr int32_t kTerrainMinimumAlphamapResolution = 16;
constexpr int32_t kTerrainMaximumAlphamapResolution = 2048;
constexpr int32_t kTerrainMinimumBaseMapResolution = 16;
constexpr int32_t kTerrainMaximumBaseMapResolution = 2048;

// Hands the natives of area 74 (Bindings/Terrain.bindings) and of the wind zone's area 61 to the
// scripting bridge.
void InstallTerrainScriptingBindings();
