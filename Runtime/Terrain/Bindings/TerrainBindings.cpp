// The natives of ZanthEngine.Terrain: the component's settings as properties, tree and height
// edits, neighbours, the splat property block, the probes that light it and the scene's active
// terrains; and those of ZanthEngine.Tree. Main thread, like every script call.
//
// Every instance binding raises the empty NullReferenceException for a terrain without native
// side (the generated prologue of `Terrain& self`); the few that must act before that test take
// the wrapper and test it themselves.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ReflectionProbeBlendList.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Bindings/TerrainScriptingClasses.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInterface.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <cmath>

namespace
{
constexpr const char* kLODBiasClampMessage = "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.";
constexpr const char* kGetRefMessage = "GetRef";

// 0xFFFF is no lightmap.
int32_t ScriptLightmapIndex(uint16_t index)
{
    return index == 0xFFFF ? -1 : int32_t(index);
}

// A stored reference as scripts see it: the object of the id, loaded when it is not in memory.
ScriptingObjectPtr ReferencedWrapper(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperFromInstanceID(instanceID) : nullptr;
}

// Null for a null wrapper and for one whose engine object is gone.
template<class T>
T* NativeOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<T*>(GetScriptingObjectNativePointer(wrapper));
}

// A colour channel from a script float: clamped to 0..1, rounded to the nearest of 256 steps, NaN
// as 0.
uint8_t ColorChannel(float value)
{
    if (std::isnan(value))
        return 0;
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<uint8_t>(static_cast<uint32_t>(value * 255.0f + 0.5f));
}
} // namespace

// ---- Properties --------------------------------------------------------------------------------

ScriptingObjectPtr Terrain_Get_Custom_PropTerrainData(Terrain& self)
{
    return ReferencedWrapper(self.m_TerrainData);
}
void Terrain_Set_Custom_PropTerrainData(Terrain& self, ScriptingObject* value)
{
    self.SetTerrainData(GetInstanceIDOfManagedObject(value));
}

#define TERRAIN_PLAIN_PROPERTY(NAME, FIELD, TYPE) \
    TYPE Terrain_Get_Custom_Prop##NAME(Terrain& self) { return self.FIELD; } \
    void Terrain_Set_Custom_Prop##NAME(Terrain& self, TYPE value) { self.FIELD = value; }
#define TERRAIN_BOOL_PROPERTY(NAME, FIELD) \
    bool Terrain_Get_Custom_Prop##NAME(Terrain& self) { return self.FIELD; } \
    void Terrain_Set_Custom_Prop##NAME(Terrain& self, uint8_t value) { self.FIELD = value != 0; }

TERRAIN_PLAIN_PROPERTY(TreeDistance, m_TreeDistance, float)
TERRAIN_PLAIN_PROPERTY(TreeBillboardDistance, m_TreeBillboardDistance, float)
TERRAIN_PLAIN_PROPERTY(TreeCrossFadeLength, m_TreeCrossFadeLength, float)
TERRAIN_PLAIN_PROPERTY(TreeMaximumFullLODCount, m_TreeMaximumFullLODCount, int32_t)
TERRAIN_PLAIN_PROPERTY(DetailObjectDistance, m_DetailObjectDistance, float)
TERRAIN_PLAIN_PROPERTY(HeightmapPixelError, m_HeightmapPixelError, float)
TERRAIN_PLAIN_PROPERTY(HeightmapMaximumLOD, m_HeightmapMaximumLOD, int32_t)
TERRAIN_PLAIN_PROPERTY(BasemapDistance, m_SplatMapDistance, float)
TERRAIN_PLAIN_PROPERTY(ReflectionProbeUsage, m_ReflectionProbeUsage, int32_t)
TERRAIN_PLAIN_PROPERTY(EditorRenderFlags, m_EditorRenderFlags, int32_t)
TERRAIN_BOOL_PROPERTY(CastShadows, m_CastShadows)
TERRAIN_BOOL_PROPERTY(DrawHeightmap, m_DrawHeightmap)
TERRAIN_BOOL_PROPERTY(DrawTreesAndFoliage, m_DrawTreesAndFoliage)
TERRAIN_BOOL_PROPERTY(CollectDetailPatches, m_CollectDetailPatches)

float Terrain_Get_Custom_PropDetailObjectDensity(Terrain& self)
{
    return self.m_DetailObjectDensity;
}
void Terrain_Set_Custom_PropDetailObjectDensity(Terrain& self, float value)
{
    self.SetDetailObjectDensity(value);
}

int32_t Terrain_Get_Custom_PropLightmapIndex(Terrain& self)
{
    return ScriptLightmapIndex(self.m_LightmapIndex);
}
void Terrain_Set_Custom_PropLightmapIndex(Terrain& self, int32_t value)
{
    self.SetLightmapIndex(value, 0);
}
int32_t Terrain_Get_Custom_PropRealtimeLightmapIndex(Terrain& self)
{
    return ScriptLightmapIndex(self.m_LightmapIndexDynamic);
}
void Terrain_Set_Custom_PropRealtimeLightmapIndex(Terrain& self, int32_t value)
{
    self.SetLightmapIndex(value, 1);
}

void Terrain_CUSTOM_INTERNAL_get_lightmapScaleOffset(Terrain& self, Vector4f* value)
{
    *value = self.m_LightmapTilingOffset;
}
void Terrain_CUSTOM_INTERNAL_set_lightmapScaleOffset(Terrain& self, const Vector4f* value)
{
    self.SetLightmapScaleOffset(*value, 0);
}
void Terrain_CUSTOM_INTERNAL_get_realtimeLightmapScaleOffset(Terrain& self, Vector4f* value)
{
    *value = self.m_LightmapTilingOffsetDynamic;
}
void Terrain_CUSTOM_INTERNAL_set_realtimeLightmapScaleOffset(Terrain& self, const Vector4f* value)
{
    self.SetLightmapScaleOffset(*value, 1);
}

int32_t Terrain_Get_Custom_PropMaterialType(Terrain& self)
{
    return self.m_MaterialType;
}
void Terrain_Set_Custom_PropMaterialType(Terrain& self, int32_t value)
{
    self.SetMaterialType(value);
}
ScriptingObjectPtr Terrain_Get_Custom_PropMaterialTemplate(Terrain& self)
{
    return ReferencedWrapper(self.m_MaterialTemplate);
}
void Terrain_Set_Custom_PropMaterialTemplate(Terrain& self, ScriptingObject* value)
{
    self.SetMaterialTemplate(GetInstanceIDOfManagedObject(value));
}

void Terrain_CUSTOM_INTERNAL_get_legacySpecular(Terrain& self, ColorRGBA* value)
{
    const ColorRGBA32 stored = self.m_LegacySpecular;
    *value = ColorRGBA(stored.r / 255.0f, stored.g / 255.0f, stored.b / 255.0f, stored.a / 255.0f);
}
void Terrain_CUSTOM_INTERNAL_set_legacySpecular(ScriptingObject* self, const ColorRGBA* value)
{
    const ColorRGBA32 color(ColorChannel(value->r), ColorChannel(value->g), ColorChannel(value->b), ColorChannel(value->a));
    NativeObjectOrRaise<Terrain>(self).SetLegacySpecular(color);
}
float Terrain_Get_Custom_PropLegacyShininess(Terrain& self)
{
    return self.m_LegacyShininess;
}
void Terrain_Set_Custom_PropLegacyShininess(Terrain& self, float value)
{
    self.SetLegacyShininess(value);
}

float Terrain_Get_Custom_PropTreeLODBiasMultiplier(Terrain& self)
{
    return self.GetTreeLODBiasMultiplier();
}
// The warning comes before the terrain is tested: a script setting 0 on a destroyed terrain sees
// both.
void Terrain_Set_Custom_PropTreeLODBiasMultiplier(ScriptingObject* self, float value)
{
    Terrain* terrain = NativeOrNull<Terrain>(self);
    if (value <= 0.0f)
    {
        EmitLogMessage(kLODBiasClampMessage, 0, __FILE__, __LINE__, kLogModeWarning,
                       terrain != nullptr ? terrain->GetInstanceID() : 0, 0, 0);
        value = 0.001f;
    }
    NativeObjectOrRaise<Terrain>(self).SetTreeLODBiasMultiplier(value);
}

// ---- Methods -----------------------------------------------------------------------------------

void Terrain_CUSTOM_GetClosestReflectionProbesInternal(Terrain& self, ScriptingObject* result)
{
    if (result == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // A terrain without data answers for an empty box at its position.
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    self.GetWorldBounds(bounds);
    dynamic_array<ReflectionProbeBlendEntry> entries(kMemTempAlloc);
    if (const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->GetClosestProbes(bounds, nullptr, self.m_ReflectionProbeUsage, entries);
    FillReflectionProbeBlendList(result, entries);
}

float Terrain_CUSTOM_INTERNAL_CALL_SampleHeight(Terrain& self, const Vector3f* worldPosition)
{
    const Vector3f position = *worldPosition;
    return self.SampleHeight(position);
}

void Terrain_CUSTOM_ApplyDelayedHeightmapModification(Terrain& self)
{
    self.ApplyDelayedHeightmapModification();
}

void Terrain_CUSTOM_INTERNAL_CALL_AddTreeInstance(Terrain& self, const TreeInstance* instance)
{
    self.AddTreeInstance(*instance);
}

void Terrain_CUSTOM_SetNeighbors(Terrain& self, ScriptingObject* left, ScriptingObject* top, ScriptingObject* right,
                                 ScriptingObject* bottom)
{
    self.SetNeighbors(NativeOrNull<Terrain>(left), NativeOrNull<Terrain>(top), NativeOrNull<Terrain>(right),
                      NativeOrNull<Terrain>(bottom));
}

void Terrain_CUSTOM_INTERNAL_CALL_GetPosition(Terrain& self, Vector3f* value)
{
    *value = self.GetPosition();
}

void Terrain_CUSTOM_Flush(Terrain& self)
{
    self.Flush();
}

void Terrain_CUSTOM_INTERNAL_CALL_RemoveTrees(Terrain& self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    const Vector2f copy = *position;
    self.RemoveTrees(copy, radius, prototypeIndex);
}

void Terrain_CUSTOM_SetSplatMaterialPropertyBlock(Terrain& self, ScriptingObject* properties)
{
    self.SetSplatMaterialPropertyBlock(static_cast<const ShaderPropertySheet*>(GetScriptingRecordPointer(properties)));
}

void Terrain_CUSTOM_Internal_GetSplatMaterialPropertyBlock(ScriptingObject* self, ScriptingObject* dest)
{
    ShaderPropertySheet* destination = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(dest));
    if (destination == nullptr)
        RaiseNullReferenceException("%s", kGetRefMessage);
    NativeObjectOrRaise<Terrain>(self).GetSplatMaterialPropertyBlock(*destination);
}

// ---- The scene's terrains ----------------------------------------------------------------------

ScriptingObjectPtr Terrain_Get_Custom_PropActiveTerrain()
{
    TerrainInterface* terrains = GetTerrainInterface();
    return terrains != nullptr ? GetManagedWrapper(terrains->GetActiveTerrain()) : nullptr;
}

ScriptingArrayPtr Terrain_Get_Custom_PropActiveTerrains()
{
    // The class first: a raise leaves without running destructors.
    ScriptingClassPtr klass = TerrainScriptingClassOrRaise(&TerrainScriptingClasses::terrain);
    dynamic_array<Object*> active(kMemTempAlloc);
    if (TerrainInterface* terrains = GetTerrainInterface())
        terrains->GetActiveTerrains(active);
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), active.size());
    for (size_t i = 0; i < active.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapper(active[i]));
    return array;
}

ScriptingObjectPtr Terrain_CUSTOM_CreateTerrainGameObject(ScriptingObject* assignTerrain)
{
    TerrainInterface* terrains = GetTerrainInterface();
    if (terrains == nullptr)
        return nullptr;
    return GetManagedWrapper(terrains->CreateTerrainGameObject(NativeOrNull<TerrainData>(assignTerrain)));
}

// --- Tree ---

ScriptingObjectPtr Tree_Get_Custom_PropData(Tree&)
{
    // The player keeps no tree data.
    return nullptr;
}

void Tree_Set_Custom_PropData(Tree&, ScriptingObject*)
{
    // The tree was checked by the prologue; the player keeps no tree data to set.
}

bool Tree_Get_Custom_PropHasSpeedTreeWind(Tree& self)
{
    return self.GetSpeedTreeWindAsset() != nullptr;
}
