#include "Runtime/Terrain/TerrainModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Terrain/ActiveTerrainList.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include <new>

namespace
{
constinit bool g_TerrainModuleRegistered = false;
}

void RegisterTerrainModule()
{
    if (g_TerrainModuleRegistered)
        return;
    g_TerrainModuleRegistered = true;
    if (TypeRegistry* registry = GetTypeRegistry())
    {
        TerrainData::RegisterClass(*registry);
        Terrain::RegisterClass(*registry);
        Tree::RegisterClass(*registry);
    }
    // Prefabs on the terrain name their SpeedTree wind through their Tree component.
    SetTreeWindAssetFinder(&FindTreeWindAsset);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterTerrainModuleBindings);
    callbacks.moduleInitialize.Register(&InitializeTerrainModule);
    callbacks.moduleCleanup.Register(&CleanupTerrainModule);
}

void RegisterTerrainModuleBindings()
{
    InstallTerrainScriptingBindings();
}

namespace
{
void CollectTerrainLODRegistries(Object& camera, LODGroupRegistry** registries, size_t)
{
    // Only cameras draw trees; the interface stores each registry at its own set number.
    TerrainInterface* terrain = GetTerrainInterface();
    if (terrain != nullptr && camera.IsDerivedFrom(g_CameraClassRecord))
        terrain->CollectTreeLODRegistries(static_cast<Camera&>(camera), reinterpret_cast<void**>(registries));
}
} // namespace

void InitializeTerrainModule()
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemTerrain, sizeof(ActiveTerrainList), 16);
    if (memory == nullptr)
        return;
    SetTerrainInterface(new (memory) ActiveTerrainList());
    SetModuleLODRegistryCollector(&CollectTerrainLODRegistries);
}

void CleanupTerrainModule()
{
    SetModuleLODRegistryCollector(nullptr);
    TerrainInterface* terrain = GetTerrainInterface();
    if (terrain != nullptr)
    {
        terrain->~TerrainInterface();
        ZANTH_FREE(kMemTerrain, terrain);
    }
    SetTerrainInterface(nullptr);
}
