#pragma once
// The class set-up the terrain benchmarks share: one binary holds them all, and the core classes
// may be registered only once a process.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/TerrainData.h"

inline void EnsureTerrainClassesForBenchmarks()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    ExecuteRuntimeInitializations();
    InstallTextureClassHooks();
    // Detail patches become meshes.
    InstallMeshAssetClassHooks();
    RegisterCoreClasses();
    TerrainData::RegisterClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GetTypeRegistry()->CallInitializeClassCallbacks();
}
