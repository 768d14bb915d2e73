#include "Runtime/TerrainPhysics/Bindings/TerrainColliderBindings.h"

#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

ScriptingObjectPtr TerrainCollider_Get_Custom_PropTerrainData(TerrainCollider& self)
{
    return GetManagedWrapper(self.GetTerrainData());
}

void TerrainCollider_Set_Custom_PropTerrainData(TerrainCollider& self, ScriptingObject* value)
{
    self.SetTerrainData(GetInstanceIDOfManagedObject(value));
}
