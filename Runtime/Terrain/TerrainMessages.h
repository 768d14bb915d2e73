#pragma once
// Every text the terrain data and its stores log, in one place: tools and tests match them exactly,
// so they are kept as written.

namespace TerrainMessages
{
// Script interface (raised as managed exceptions).
constexpr const char* kHeightsOutOfBounds = "Trying to access out-of-bounds terrain height information.";
constexpr const char* kElementNull = "Element %d is null";
// A null array given to a setter, and a record class the engine assembly lacks.
constexpr const char* kNullReference = "(null)";
constexpr const char* kDetailLayerDataShort = "Detail layer data does not cover its rectangle";
constexpr const char* kIndexOutOfRange = "index";
constexpr const char* kInvalidGetAlphamapsArgument = "Invalid argument for GetAlphaMaps";
constexpr const char* kInvalidSetAlphamapsArgument = "Invalid argument for SetAlphaMaps";
constexpr const char* kCannotChangeTreePrototype = "Cannot change the tree prototype.";
constexpr const char* kCannotChangeTreePosition = "Cannot change the tree position.";

// Terrain component.
constexpr const char* kLightmapIndexTooLarge = "Lightmap index must be less than %d";
constexpr const char* kNoValidTerrainData = "Terrain has no valid TerrainData!";

// Terrain materials.
constexpr const char* kMissingTerrainShaders =
    "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";

// Active terrain list: a neighbour whose heightmap has another level count is not linked.
constexpr const char* kLeftNeighborResolution = "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.";
constexpr const char* kTopNeighborResolution = "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring.";
constexpr const char* kRightNeighborResolution = "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.";
constexpr const char* kBottomNeighborResolution =
    "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring.";

// Heightmap.
constexpr const char* kInsufficientPhysicsMemory = "Insufficient memory for allocating terrain physics data of %lld bytes";
constexpr const char* kHeightmapUnfitForPhysics =
    "Heightmap of %d x %d samples holding %lld heights cannot be a physics height field: it needs at least 2 x 2 "
    "samples and one height for each";
constexpr const char* kHeightmapLevelsOutOfRange =
    "Heightmap has %d levels, outside 1 to 11: it is reset to 33 x 33 samples of height 0";

// Splat database.
constexpr const char* kAlphamapNull = "splatdatabase alphamap %d is null";
constexpr const char* kAlphamapSizeMismatch = "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.";
constexpr const char* kAlphamapResolutionMismatch =
    "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please resave the terrain asset.";
constexpr const char* kAlphamapInvalid = "splatdatabase alphamap %d is invalid";
constexpr const char* kUnableToCreateBaseMap = "Unable to create base map";
constexpr const char* kAlphamapResolutionOutOfRange =
    "Terrain alphamap resolution %d is outside 16 to 2048: it is set to %d";
constexpr const char* kSplatLayersOutOfRange =
    "Terrain has %lld splat layers, more than the %d its passes draw: only those are kept";
constexpr const char* kBaseMapResolutionOutOfRange = "Terrain base map resolution %d is outside 16 to 2048: it is set to %d";
constexpr const char* kMissingSplatTexture = "TerrainData is missing splat texture %d.";
constexpr const char* kFailedToGetSplatPixels = "Failed to get pixels of splat texture";
constexpr const char* kUnableToRetrieveImage = "Unable to retrieve image reference";
constexpr const char* kSplatAlphaName = "SplatAlpha %u";

// Tree database.
constexpr const char* kTreeRemovedInvalidPrototype = "Tree removed: invalid prototype %d";
constexpr const char* kCannotAddTreeInstance = "Cannot add tree instance: invalid prototype index %d";
constexpr const char* kTreePrefabMissing = "A tree couldn't be loaded because the prefab is missing.";
constexpr const char* kOnlyImplementedInEditor = "only implemented in editor";

// Tree prototype records (warnings with the prefab as context; %s is its name).
constexpr const char* kTreeHasNoMaterial = "The tree %s couldn't be instanced because it has no material.";
constexpr const char* kTreeMaterialMissing = "The tree %s couldn't be instanced because one of the materials is missing.";
constexpr const char* kTreeLODRendererType =
    "The tree %s couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and "
    "BillboardRenderer.";
constexpr const char* kTreeBillboardNotLastLOD =
    "The tree %s couldn't be instanced because billboard can only appear as the last LOD.";
constexpr const char* kTreeBoundsUndetermined = "The tree %s couldn't be instanced because bounds could not be determined.";
constexpr const char* kTreeNeedsSoftOcclusionShader =
    "The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.";
constexpr const char* kTreeNoValidMeshRenderer =
    "The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.";

// Detail database.
constexpr const char* kZeroDetailResolution = "Terrain has zero detail resolution";
constexpr const char* kDetailIndexOutOfBounds = "Detail index out of bounds in DetailDatabase.SetLayers";
constexpr const char* kDetailPatchVertexLimit =
    "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try decreasing "
    "detail density or detail resolution per patch.";
constexpr const char* kDetailRemovedInvalidLayer = "Detail removed: invalid detail layer %d";
constexpr const char* kDetailDataDamaged =
    "Detail data is damaged (%d patches for a patch count of %d, %d samples per patch): the detail resolution is set to 0";
} // namespace TerrainMessages

// Logs the formatted message as an error (or a warning) with the object's instance id as context
// (0: none).
void LogTerrainError(int contextInstanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogTerrainWarning(int contextInstanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
