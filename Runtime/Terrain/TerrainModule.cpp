#include "Runtime/Terrain/TerrainModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Terrain/ActiveTerrainList.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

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
    }
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterTerrainModuleBindings);
    callbacks.moduleInitialize.Register(&InitializeTerrainModule);
    callbacks.moduleCleanup.Register(&CleanupTerrainModule);
}

void RegisterTerrainModuleBindings()
{
    InstallTerrainScriptingBindings();
}

void InitializeTerrainModule()
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemTerrain, sizeof(ActiveTerrainList), 16);
    if (memory == nullptr)
        return;
    SetTerrainInterface(new (memory) ActiveTerrainList());
}

void CleanupTerrainModule()
{
    TerrainInterface* terrain = GetTerrainInterface();
    if (terrain != nullptr)
    {
        terrain->~TerrainInterface();
        ZANTH_FREE(kMemTerrain, terrain);
    }
    SetTerrainInterface(nullptr);
}
