#pragma once
// The class set-up the terrain benchmarks share: one binary holds them all, and the core classes
// may be registered only once a process.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Transform/Transform.h"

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
    // The tree renderer draws for a camera on a game object.
    Transform::InstallClassHooks();
    Camera::InstallClassHooks();
    // The tree renderer's billboard material and the shader it is made from.
    InstallShaderAssetClassHooks();
    // Wind zones and wind assets for the wind benchmarks.
    WindZone::InstallClassHooks();
    SpeedTreeWindAsset::InstallClassHooks();
    RegisterCoreClasses();
    TerrainData::RegisterClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    table.ResolveHandlers();
}
