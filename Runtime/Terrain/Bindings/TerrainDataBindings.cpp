// The natives of ZanthEngine.TerrainData: the fixed limits, the scripting constructor and the user
// list. Main thread, like every script call.
//
// A user argument is read straight from its wrapper: a null reference or a wrapper whose game
// object is gone is id 0, which the user list keeps like any other id.

#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"

int32_t TerrainData_CUSTOM_Internal_GetMaximumResolution()
{
    return kTerrainMaximumHeightmapResolution;
}
int32_t TerrainData_CUSTOM_Internal_GetMinimumDetailResolutionPerPatch()
{
    return kTerrainMinimumDetailResolutionPerPatch;
}
int32_t TerrainData_CUSTOM_Internal_GetMaximumDetailResolutionPerPatch()
{
    return kTerrainMaximumDetailResolutionPerPatch;
}
int32_t TerrainData_CUSTOM_Internal_GetMaximumDetailPatchCount()
{
    return kTerrainMaximumDetailPatchCount;
}
int32_t TerrainData_CUSTOM_Internal_GetMinimumAlphamapResolution()
{
    return kTerrainMinimumAlphamapResolution;
}
int32_t TerrainData_CUSTOM_Internal_GetMaximumAlphamapResolution()
{
    return kTerrainMaximumAlphamapResolution;
}
int32_t TerrainData_CUSTOM_Internal_GetMinimumBaseMapResolution()
{
    return kTerrainMinimumBaseMapResolution;
}
int32_t TerrainData_CUSTOM_Internal_GetMaximumBaseMapResolution()
{
    return kTerrainMaximumBaseMapResolution;
}

// The managed object is bound before after-load runs, and the heightmap is sized before either,
// so that whatever after-load reaches sees a complete asset with its wrapper.
void TerrainData_CUSTOM_Internal_Create(ScriptingObject* terrainData)
{
    TerrainData* data = ZANTH_NEW(TerrainData, kMemBaseObject)(kMemBaseObject, kCreateAndRegister);
    if (data == nullptr)
        return;
    Object::AssignInstanceID(data);
    data->ResetToDefaults();
    HeightmapSetResolution(data->m_Heightmap, 0);
    BindManagedWrapper(terrainData, data);
    data->AfterLoad(kAfterLoadCreatedByCode);
}

bool TerrainData_CUSTOM_HasUser(TerrainData& self, ScriptingObject* user)
{
    return TerrainDataHasUser(self, user != nullptr ? GetScriptingObjectNativePointer(user) : nullptr);
}

void TerrainData_CUSTOM_AddUser(TerrainData& self, ScriptingObject* user)
{
    TerrainDataAddUser(self, user != nullptr ? GetScriptingObjectNativePointer(user) : nullptr);
}

void TerrainData_CUSTOM_RemoveUser(TerrainData& self, ScriptingObject* user)
{
    TerrainDataRemoveUser(self, user != nullptr ? GetScriptingObjectNativePointer(user) : nullptr);
}
