// The natives of ZanthEngine.TerrainData: the fixed limits, the scripting constructor, the user
// list, the heightmap's size, resolution and heights, the detail grid, layers and prototypes, the
// trees, the alphamaps and splat layers. Main thread, like every script call.
//
// A resolution request above the reported maximum is held to it: beyond, the sample count of the
// grid no longer fits its 32-bit count. A height block that scripts write is checked like one they
// read, and against the array that carries it: the heights are read by plain indexing. The detail
// grid is held to the published limits whoever calls: beyond them the patch list outgrows memory.
// A detail layer write reads its array only after checking its length, and a rectangle that
// starts at or past the map's far edge touches nothing.
//
// An alphamap write is checked against its array like a height block; an alpha texture index
// outside the list gives null.
//
// A raise leaves the native frames without running their destructors, so every check that can
// raise comes before a native list is made.
//
// A user argument is read straight from its wrapper: a null reference or a wrapper whose game
// object is gone is id 0, which the user list keeps like any other id.

#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Terrain/Bindings/TerrainPrototypeConversions.h"
#include "Runtime/Terrain/Bindings/TerrainScriptingClasses.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <cstring>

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

namespace
{
[[noreturn]] void RaiseHeightsOutOfBounds()
{
    RaiseArgumentException("%s", TerrainMessages::kHeightsOutOfBounds);
}

// The tests that come before the asset is needed: negative bases, sums that wrap and negative
// lengths (which would size the block beyond any array).
void CheckHeightBlockStart(int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    const auto wrappedSum = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
    if (yBase < 0 || xBase < 0 || wrappedSum(xBase, width) < 0 || wrappedSum(yBase, height) < 0 || width < 0 || height < 0)
        RaiseHeightsOutOfBounds();
}

void CheckHeightBlockEnd(const Heightmap& heightmap, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    if (xBase + width > heightmap.m_Width || yBase + height > heightmap.m_Height)
        RaiseHeightsOutOfBounds();
}

void SetHeightsChecked(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
                       ScriptingArrayPtr heights, bool delayLOD)
{
    CheckHeightBlockStart(xBase, yBase, width, height);
    if (heights == nullptr ||
        GetScriptingArraySize(heights) < static_cast<uintptr_t>(width) * static_cast<uintptr_t>(height))
        RaiseHeightsOutOfBounds();
    TerrainData& data = NativeObjectOrRaise<TerrainData>(self);
    CheckHeightBlockEnd(data.m_Heightmap, xBase, yBase, width, height);
    if (width == 0 || height == 0)
        return;
    const float* source = static_cast<const float*>(GetScriptingArrayElementPtr(heights, 0, sizeof(float)));
    HeightmapSetHeights(data.m_Heightmap, xBase, yBase, width, height, source, delayLOD);
    if (!delayLOD)
        NativeObjectOrRaise<TerrainData>(self).m_TreeDatabase.RecalculateTreePositions();
}

// A rectangle whose start lies at or past the far edge of the detail map reaches no sample.
bool StartsPastDetailMap(const DetailDatabase& details, int32_t xBase, int32_t yBase)
{
    const int64_t resolution = int64_t(details.m_PatchCount) * int64_t(details.m_PatchSamples);
    return xBase >= resolution || yBase >= resolution;
}

void CheckTreeIndex(const TreeDatabase& trees, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= trees.m_TreeInstances.size())
        RaiseIndexOutOfRangeException("%s", TerrainMessages::kIndexOutOfRange);
}

// Refuses an array with a null element before anything native is made.
void CheckNoNullElement(ScriptingArrayPtr array)
{
    const uintptr_t count = GetScriptingArraySize(array);
    for (uintptr_t i = 0; i < count; ++i)
    {
        if (GetScriptingArrayElementRef(array, i) == nullptr)
            RaiseNullReferenceException(TerrainMessages::kElementNull, static_cast<int>(i));
    }
}

int32_t HeldResolutionRequest(int32_t requested)
{
    return requested < kTerrainMaximumHeightmapResolution ? requested : kTerrainMaximumHeightmapResolution;
}
} // namespace

int32_t TerrainData_Get_Custom_PropHeightmapWidth(TerrainData& self)
{
    return self.m_Heightmap.m_Width;
}

int32_t TerrainData_Get_Custom_PropHeightmapHeight(TerrainData& self)
{
    return self.m_Heightmap.m_Height;
}

int32_t TerrainData_Get_Custom_PropInternal_heightmapResolution(TerrainData& self)
{
    return self.m_Heightmap.m_Width;
}

void TerrainData_Set_Custom_PropInternal_heightmapResolution(TerrainData& self, int32_t value)
{
    HeightmapSetResolution(self.m_Heightmap, HeldResolutionRequest(value));
}

void TerrainData_CUSTOM_INTERNAL_get_heightmapScale(TerrainData& self, Vector3f* value)
{
    *value = self.m_Heightmap.m_Scale;
}

void TerrainData_CUSTOM_INTERNAL_get_size(TerrainData& self, Vector3f* value)
{
    const Vector3f size = HeightmapGetSize(self.m_Heightmap);
    *value = size;
}

void TerrainData_CUSTOM_INTERNAL_set_size(TerrainData& self, const Vector3f* value)
{
    HeightmapSetSize(self.m_Heightmap, *value);
}

void TerrainData_CUSTOM_INTERNAL_get_bounds(TerrainData& self, AABB* value)
{
    const AABB bounds = HeightmapGetPatchBounds(self.m_Heightmap, 0, 0, self.m_Heightmap.m_Levels);
    *value = bounds;
}

float TerrainData_Get_Custom_PropThickness(TerrainData& self)
{
    return self.m_Heightmap.m_Thickness;
}

void TerrainData_Set_Custom_PropThickness(TerrainData& self, float value)
{
    HeightmapSetThickness(self.m_Heightmap, value);
}

float TerrainData_CUSTOM_GetHeight(TerrainData& self, int32_t x, int32_t y)
{
    return HeightmapGetHeight(self.m_Heightmap, x, y);
}

float TerrainData_CUSTOM_GetInterpolatedHeight(TerrainData& self, float x, float y)
{
    return HeightmapGetInterpolatedHeight(self.m_Heightmap, x, y);
}

ScriptingArrayPtr TerrainData_CUSTOM_GetHeights(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    CheckHeightBlockStart(xBase, yBase, width, height);
    CheckHeightBlockEnd(NativeObjectOrRaise<TerrainData>(self).m_Heightmap, xBase, yBase, width, height);
    ScriptingArrayPtr array = CreateScriptingArray2D(GetMonoRuntimeFunctions().mono_get_single_class(), sizeof(float),
                                                     static_cast<uintptr_t>(height), static_cast<uintptr_t>(width));
    if (array == nullptr || width == 0 || height == 0)
        return array;
    float* output = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
    HeightmapGetHeights(NativeObjectOrRaise<TerrainData>(self).m_Heightmap, xBase, yBase, width, height, output);
    return array;
}

void TerrainData_CUSTOM_Internal_SetHeights(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
                                            ScriptingArrayPtr heights)
{
    SetHeightsChecked(self, xBase, yBase, width, height, heights, false);
}

void TerrainData_CUSTOM_Internal_SetHeightsDelayLOD(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                                    int32_t height, ScriptingArrayPtr heights)
{
    SetHeightsChecked(self, xBase, yBase, width, height, heights, true);
}

float TerrainData_CUSTOM_GetSteepness(TerrainData& self, float x, float y)
{
    return HeightmapGetSteepness(self.m_Heightmap, x, y);
}

void TerrainData_CUSTOM_INTERNAL_CALL_GetInterpolatedNormal(TerrainData& self, float x, float y, Vector3f* value)
{
    const Vector3f normal = HeightmapGetInterpolatedNormal(self.m_Heightmap, x, y);
    *value = normal;
}

int32_t TerrainData_CUSTOM_GetAdjustedSize(TerrainData& self, int32_t size)
{
    (void)self;
    return HeightmapGetAdjustedSize(HeldResolutionRequest(size));
}

#define TERRAIN_WAVING_GRASS_FLOAT(Property, field)                                                     \
    float TerrainData_Get_Custom_Prop##Property(TerrainData& self) { return self.m_DetailDatabase.field; } \
    void TerrainData_Set_Custom_Prop##Property(TerrainData& self, float value) { self.m_DetailDatabase.field = value; }
TERRAIN_WAVING_GRASS_FLOAT(WavingGrassStrength, m_WavingGrassStrength)
TERRAIN_WAVING_GRASS_FLOAT(WavingGrassAmount, m_WavingGrassAmount)
TERRAIN_WAVING_GRASS_FLOAT(WavingGrassSpeed, m_WavingGrassSpeed)
#undef TERRAIN_WAVING_GRASS_FLOAT

void TerrainData_CUSTOM_INTERNAL_get_wavingGrassTint(TerrainData& self, ColorRGBA* value)
{
    *value = self.m_DetailDatabase.WavingGrassTint;
}

void TerrainData_CUSTOM_INTERNAL_set_wavingGrassTint(TerrainData& self, const ColorRGBA* value)
{
    self.m_DetailDatabase.WavingGrassTint = *value;
}

int32_t TerrainData_Get_Custom_PropDetailWidth(TerrainData& self)
{
    return self.m_DetailDatabase.m_PatchCount * self.m_DetailDatabase.m_PatchSamples;
}

int32_t TerrainData_Get_Custom_PropDetailHeight(TerrainData& self)
{
    return self.m_DetailDatabase.m_PatchCount * self.m_DetailDatabase.m_PatchSamples;
}

void TerrainData_CUSTOM_Internal_SetDetailResolution(TerrainData& self, int32_t patchCount, int32_t resolutionPerPatch)
{
    const auto held = [](int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); };
    self.m_DetailDatabase.SetDetailResolution(held(patchCount, 0, kTerrainMaximumDetailPatchCount),
                                              held(resolutionPerPatch, kTerrainMinimumDetailResolutionPerPatch,
                                                   kTerrainMaximumDetailResolutionPerPatch));
}

int32_t TerrainData_Get_Custom_PropDetailResolution(TerrainData& self)
{
    return self.m_DetailDatabase.m_PatchCount * self.m_DetailDatabase.m_PatchSamples;
}

int32_t TerrainData_Get_Custom_PropDetailResolutionPerPatch(TerrainData& self)
{
    return self.m_DetailDatabase.m_PatchSamples;
}

void TerrainData_CUSTOM_ResetDirtyDetails(TerrainData& self)
{
    self.m_DetailDatabase.ResetDirtyDetails();
}

void TerrainData_CUSTOM_RefreshPrototypes(ScriptingObject* self)
{
    NativeObjectOrRaise<TerrainData>(self).m_DetailDatabase.RefreshPrototypes();
    NativeObjectOrRaise<TerrainData>(self).m_TreeDatabase.RefreshPrototypes();
}

ScriptingArrayPtr TerrainData_Get_Custom_PropDetailPrototypes(ScriptingObject* self)
{
    ScriptingClassPtr klass = TerrainScriptingClassOrRaise(&TerrainScriptingClasses::detailPrototype);
    const dynamic_array<DetailPrototype>& prototypes = NativeObjectOrRaise<TerrainData>(self).m_DetailDatabase.m_DetailPrototypes;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), prototypes.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        ScriptingObjectPtr record = ScriptingObjectNew(klass);
        DetailPrototypeToManaged(prototypes[i], record);
        SetScriptingArrayElementRef(array, i, record);
    }
    return array;
}

void TerrainData_Set_Custom_PropDetailPrototypes(ScriptingObject* self, ScriptingArrayPtr value)
{
    CheckNoNullElement(value);
    const uintptr_t count = GetScriptingArraySize(value);
    TerrainData& data = NativeObjectOrRaise<TerrainData>(self);
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    prototypes.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
        DetailPrototypeFromManaged(GetScriptingArrayElementRef(value, i), prototypes[i]);
    data.m_DetailDatabase.SetDetailPrototypes(prototypes);
}

ScriptingArrayPtr TerrainData_CUSTOM_GetSupportedLayers(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth,
                                                        int32_t totalHeight)
{
    const int count = NativeObjectOrRaise<TerrainData>(self).m_DetailDatabase.GetSupportedLayers(xBase, yBase, totalWidth,
                                                                                                   totalHeight, nullptr);
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_int32_class(), sizeof(int32_t),
                                                   static_cast<uintptr_t>(count));
    if (array == nullptr)
        return nullptr;
    // The filling pass runs also for no layers: it reports a grid without resolution again. Nothing
    // changes between the passes, so it writes count values at most.
    int none = 0;
    int* output = count > 0 ? static_cast<int*>(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t))) : &none;
    NativeObjectOrRaise<TerrainData>(self).m_DetailDatabase.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, output);
    return array;
}

ScriptingArrayPtr TerrainData_CUSTOM_GetDetailLayer(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                                    int32_t height, int32_t layer)
{
    if (width < 0 || height < 0)
        RaiseArgumentException("%s", TerrainMessages::kDetailLayerDataShort);
    ScriptingArrayPtr array = CreateScriptingArray2D(GetMonoRuntimeFunctions().mono_get_int32_class(), sizeof(int32_t),
                                                     static_cast<uintptr_t>(height), static_cast<uintptr_t>(width));
    const DetailDatabase& details = NativeObjectOrRaise<TerrainData>(self).m_DetailDatabase;
    if (array == nullptr || width == 0 || height == 0 || StartsPastDetailMap(details, xBase, yBase))
        return array;
    details.GetLayer(xBase, yBase, width, height, layer, static_cast<int*>(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t))));
    return array;
}

void TerrainData_CUSTOM_Internal_SetDetailLayer(ScriptingObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth,
                                                int32_t totalHeight, int32_t detailIndex, ScriptingArrayPtr data)
{
    if (totalWidth < 0 || totalHeight < 0 || data == nullptr ||
        GetScriptingArraySize(data) < static_cast<uintptr_t>(totalWidth) * static_cast<uintptr_t>(totalHeight))
        RaiseArgumentException("%s", TerrainMessages::kDetailLayerDataShort);
    const int* source = static_cast<const int*>(GetScriptingArrayElementPtr(data, 0, sizeof(int32_t)));
    DetailDatabase& details = NativeObjectOrRaise<TerrainData>(self).m_DetailDatabase;
    if (StartsPastDetailMap(details, xBase, yBase) && detailIndex >= 0 &&
        static_cast<size_t>(detailIndex) < details.m_DetailPrototypes.size() && details.m_PatchCount > 0)
        return;
    details.SetLayers(xBase, yBase, totalWidth, totalHeight, detailIndex, source);
}

void TerrainData_CUSTOM_RemoveDetailPrototype(TerrainData& self, int32_t index)
{
    self.m_DetailDatabase.RemoveDetailPrototype(index);
}

ScriptingArrayPtr TerrainData_Get_Custom_PropTreeInstances(TerrainData& self)
{
    const dynamic_array<TreeInstance>& trees = self.m_TreeDatabase.m_TreeInstances;
    ScriptingArrayPtr array = CreateScriptingArray(TerrainScriptingClassOrRaise(&TerrainScriptingClasses::treeInstance), sizeof(TreeInstance), trees.size());
    if (array != nullptr && !trees.empty())
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(TreeInstance)), trees.data(), trees.size() * sizeof(TreeInstance));
    return array;
}

void TerrainData_Set_Custom_PropTreeInstances(ScriptingObject* self, ScriptingArrayPtr value)
{
    if (value == nullptr)
        RaiseNullReferenceException("%s", TerrainMessages::kNullReference);
    const uintptr_t count = GetScriptingArraySize(value);
    TreeDatabase& trees = NativeObjectOrRaise<TerrainData>(self).m_TreeDatabase;
    trees.m_TreeInstances.resize(count);
    if (count > 0)
        memcpy(trees.m_TreeInstances.data(), GetScriptingArrayElementPtr(value, 0, sizeof(TreeInstance)), count * sizeof(TreeInstance));
    NativeObjectOrRaise<TerrainData>(self).m_TreeDatabase.UpdateTreeInstances();
}

void TerrainData_CUSTOM_INTERNAL_CALL_GetTreeInstance(TerrainData& self, int32_t index, TreeInstance* value)
{
    CheckTreeIndex(self.m_TreeDatabase, index);
    *value = self.m_TreeDatabase.m_TreeInstances[static_cast<size_t>(index)];
}

void TerrainData_CUSTOM_INTERNAL_CALL_SetTreeInstance(TerrainData& self, int32_t index, const TreeInstance* instance)
{
    CheckTreeIndex(self.m_TreeDatabase, index);
    const TreeInstance& stored = self.m_TreeDatabase.m_TreeInstances[static_cast<size_t>(index)];
    if (instance->index != stored.index)
        RaiseArgumentException("%s", TerrainMessages::kCannotChangeTreePrototype);
    if (!(instance->position.x == stored.position.x) || !(instance->position.y == stored.position.y) ||
        !(instance->position.z == stored.position.z))
        RaiseArgumentException("%s", TerrainMessages::kCannotChangeTreePosition);
    self.m_TreeDatabase.SetTreeInstance(index, *instance);
}

int32_t TerrainData_Get_Custom_PropTreeInstanceCount(TerrainData& self)
{
    return static_cast<int32_t>(self.m_TreeDatabase.m_TreeInstances.size());
}

ScriptingArrayPtr TerrainData_Get_Custom_PropTreePrototypes(ScriptingObject* self)
{
    ScriptingClassPtr klass = TerrainScriptingClassOrRaise(&TerrainScriptingClasses::treePrototype);
    const dynamic_array<TreePrototype>& prototypes = NativeObjectOrRaise<TerrainData>(self).m_TreeDatabase.m_TreePrototypes;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), prototypes.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        ScriptingObjectPtr record = ScriptingObjectNew(klass);
        TreePrototypeToManaged(prototypes[i], record);
        SetScriptingArrayElementRef(array, i, record);
    }
    return array;
}

void TerrainData_Set_Custom_PropTreePrototypes(ScriptingObject* self, ScriptingArrayPtr value)
{
    CheckNoNullElement(value);
    const uintptr_t count = GetScriptingArraySize(value);
    TerrainData& data = NativeObjectOrRaise<TerrainData>(self);
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    prototypes.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
        TreePrototypeToNative(GetScriptingArrayElementRef(value, i), prototypes[i]);
    data.m_TreeDatabase.SetTreePrototypes(prototypes);
}

void TerrainData_CUSTOM_RemoveTreePrototype(TerrainData& self, int32_t index)
{
    self.m_TreeDatabase.RemoveTreePrototype(index);
}

void TerrainData_CUSTOM_RecalculateTreePositions(TerrainData& self)
{
    self.m_TreeDatabase.RecalculateTreePositions();
}

bool TerrainData_CUSTOM_NeedUpgradeScaledTreePrototypes(TerrainData& self)
{
    return self.m_TreeDatabase.NeedUpgradeScaledTreePrototypes();
}

void TerrainData_CUSTOM_UpgradeScaledTreePrototype(TerrainData& self)
{
    self.m_TreeDatabase.m_NeedUpgradeScaledTreePrototypes = false;
}

bool TerrainData_CUSTOM_AddTree(TerrainData& self, const TreeInstance* tree)
{
    return self.m_TreeDatabase.AddTree(*tree);
}

int32_t TerrainData_CUSTOM_INTERNAL_CALL_RemoveTrees(TerrainData& self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    const Vector2f point = *position;
    return self.m_TreeDatabase.RemoveTrees(point, radius, prototypeIndex);
}

int32_t TerrainData_Get_Custom_PropAlphamapLayers(TerrainData& self)
{
    return static_cast<int32_t>(self.m_SplatDatabase.m_Splats.size());
}

ScriptingArrayPtr TerrainData_CUSTOM_GetAlphamaps(ScriptingObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (y < 0 || x < 0 || height < 0 || width < 0)
        RaiseArgumentException("%s", TerrainMessages::kInvalidGetAlphamapsArgument);
    const size_t layers = NativeObjectOrRaise<TerrainData>(self).m_SplatDatabase.m_Splats.size();
    ScriptingArrayPtr array = CreateScriptingArray3D(GetMonoRuntimeFunctions().mono_get_single_class(), sizeof(float),
                                                     static_cast<uintptr_t>(height), static_cast<uintptr_t>(width), layers);
    if (array == nullptr)
        return nullptr;
    float none = 0.0f;
    float* output = GetScriptingArraySize(array) > 0 ? static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float))) : &none;
    SplatDatabaseGetAlphamaps(NativeObjectOrRaise<TerrainData>(self).m_SplatDatabase, x, y, width, height, output);
    return array;
}

int32_t TerrainData_Get_Custom_PropInternal_alphamapResolution(TerrainData& self)
{
    return self.m_SplatDatabase.m_AlphamapResolution;
}

void TerrainData_Set_Custom_PropInternal_alphamapResolution(TerrainData& self, int32_t value)
{
    SplatDatabaseSetAlphamapResolution(self.m_SplatDatabase, value);
}

int32_t TerrainData_Get_Custom_PropInternal_baseMapResolution(TerrainData& self)
{
    return self.m_SplatDatabase.m_BaseMapResolution;
}

void TerrainData_Set_Custom_PropInternal_baseMapResolution(TerrainData& self, int32_t value)
{
    SplatDatabaseSetBaseMapResolution(self.m_SplatDatabase, value);
}

void TerrainData_CUSTOM_Internal_SetAlphamaps(ScriptingObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                              ScriptingArrayPtr map)
{
    if (y < 0 || x < 0 || height < 0 || width < 0 || map == nullptr)
        RaiseArgumentException("%s", TerrainMessages::kInvalidSetAlphamapsArgument);
    TerrainData& data = NativeObjectOrRaise<TerrainData>(self);
    const uintptr_t needed = static_cast<uintptr_t>(width) * static_cast<uintptr_t>(height) * data.m_SplatDatabase.m_Splats.size();
    if (GetScriptingArraySize(map) < needed)
        RaiseArgumentException("%s", TerrainMessages::kInvalidSetAlphamapsArgument);
    float none = 0.0f;
    const float* input = needed > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(map, 0, sizeof(float))) : &none;
    SplatDatabaseSetAlphamaps(data.m_SplatDatabase, x, y, width, height, input);
}

void TerrainData_CUSTOM_RecalculateBasemapIfDirty(TerrainData& self)
{
    SplatDatabaseRecalculateBasemapIfDirty(self.m_SplatDatabase);
}

void TerrainData_CUSTOM_SetBasemapDirty(TerrainData& self, uint8_t dirty)
{
    self.m_SplatDatabase.m_BaseMapDirty = dirty != 0;
}

ScriptingObjectPtr TerrainData_CUSTOM_GetAlphamapTexture(TerrainData& self, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= self.m_SplatDatabase.m_AlphaTextures.size())
        return nullptr;
    return GetManagedWrapper(SplatDatabaseGetAlphaTexture(self.m_SplatDatabase, index));
}

int32_t TerrainData_Get_Custom_PropAlphamapTextureCount(TerrainData& self)
{
    return static_cast<int32_t>(self.m_SplatDatabase.m_AlphaTextures.size());
}

ScriptingArrayPtr TerrainData_Get_Custom_PropSplatPrototypes(ScriptingObject* self)
{
    ScriptingClassPtr klass = TerrainScriptingClassOrRaise(&TerrainScriptingClasses::splatPrototype);
    const dynamic_array<SplatPrototype>& splats = NativeObjectOrRaise<TerrainData>(self).m_SplatDatabase.m_Splats;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObjectPtr), splats.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < splats.size(); ++i)
    {
        ScriptingObjectPtr record = ScriptingObjectNew(klass);
        SplatPrototypeToScript(splats[i], record);
        SetScriptingArrayElementRef(array, i, record);
    }
    return array;
}

void TerrainData_Set_Custom_PropSplatPrototypes(ScriptingObject* self, ScriptingArrayPtr value)
{
    CheckNoNullElement(value);
    const uintptr_t count = GetScriptingArraySize(value);
    TerrainData& data = NativeObjectOrRaise<TerrainData>(self);
    dynamic_array<SplatPrototype> splats(kMemTempAlloc);
    splats.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
        SplatPrototypeFromScript(GetScriptingArrayElementRef(value, i), splats[i]);
    SplatDatabaseSetSplatPrototypes(data.m_SplatDatabase, splats);
}
