#pragma once
// SplatDatabase: the texture layers of one TerrainData. Each splat prototype is a layer; alphamap
// texture i weighs layers 4i .. 4i + 3 in its r, g, b, a channels. From layers and alphamaps it
// generates a pre-blended base map for distant patches and a smaller specular-metallic map, and
// regenerates them when layers, alphamaps, resolutions or the colour space change.
//
// Main thread, except the generation that the owner's after-read step starts, which may run on
// the loading thread: it looks objects up under the object lock, builds the two maps without
// instance ids and leaves their registration and upload to the main thread's after-load.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class TerrainData;
class Texture2D;

struct SplatPrototype
{
    TextureReference texture;
    TextureReference normalMap;
    Vector2f tileSize = Vector2f(15.0f, 15.0f);
    Vector2f tileOffset = Vector2f(0.0f, 0.0f);
    // r, g, b: the specular colour; a: the metallic value. Stored as a "Vector4f".
    ColorRGBA specularMetallic = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    float smoothness = 0.0f;

    static const char* GetTypeName() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SplatPrototype) == 11 * sizeof(uint32_t), "the scripting layer copies prototypes as eleven words");

// The most layers a stored terrain keeps: those the eight passes of its materials draw, four each
// (SplatMaterials::kMaxPasses). A script may set more.
constexpr size_t kSplatDatabaseMaximumStoredLayers = 32;

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeName() { return "SplatDatabase"; }

    dynamic_array<SplatPrototype> m_Splats;
    dynamic_array<TextureReference> m_AlphaTextures;
    Texture2D* m_BaseMap;
    Texture2D* m_SpecularMetallicMap;
    // The two maps' instance ids once registered (0 before): shutdown may destroy a registered map
    // before its owner, and the pointers above are only followed while their ids still find them.
    int32_t m_BaseMapID;
    int32_t m_SpecularMetallicMapID;
    TerrainData* m_Owner;
    int32_t m_AlphamapResolution;
    int32_t m_BaseMapResolution;
    int32_t m_ColorSpace;
    bool m_MaterialRequiresMetallic;
    bool m_MaterialRequiresSmoothness;
    bool m_BaseMapDirty;
};

void SplatDatabaseDestroyBasemaps(SplatDatabase& splats);
// output: height x width x L floats, layer fastest.
void SplatDatabaseGetAlphamaps(SplatDatabase& splats, int x, int y, int width, int height, float* output);
void SplatDatabaseSetAlphamaps(SplatDatabase& splats, int x, int y, int width, int height, const float* input);
// The caller keeps the index below the number of alpha textures; null for none.
Texture2D* SplatDatabaseGetAlphaTexture(SplatDatabase& splats, int index);
// Every alphamap takes the size with the whole terrain on layer 0; the maps are regenerated.
void SplatDatabaseSetAlphamapResolution(SplatDatabase& splats, int resolution);
void SplatDatabaseSetBaseMapResolution(SplatDatabase& splats, int resolution);
// One alphamap per four layers, made or destroyed; the maps are regenerated.
void SplatDatabaseSetSplatPrototypes(SplatDatabase& splats, const dynamic_array<SplatPrototype>& prototypes);
// threaded: running where the owner is read (object lookups under the lock, no registration).
void SplatDatabaseRecalculateBasemap(SplatDatabase& splats, bool threaded);
void SplatDatabaseRecalculateBasemapIfDirty(SplatDatabase& splats);
void SplatDatabaseRecalculateBasemapThreaded(SplatDatabase& splats);
bool SplatDatabaseTexturesLoaded(const SplatDatabase& splats);
Texture2D* SplatDatabaseGetBasemap(SplatDatabase& splats);
Texture2D* SplatDatabaseGetSpecularMetallicMap(SplatDatabase& splats);
void SplatDatabaseSetMaterialRequiresMetallic(SplatDatabase& splats, bool required);
void SplatDatabaseSetMaterialRequiresSmoothness(SplatDatabase& splats, bool required);
void SplatDatabaseAfterLoad(SplatDatabase& splats);
// Makes an alphamap for every layer quartet that has none (missing entries are appended).
void SplatDatabaseEnsureAlphaTextures(SplatDatabase& splats);
// The alphamaps as R x R x L bytes, layer fastest; lock: lookups under the object lock.
void SplatDatabaseGetAlphamapBytes(SplatDatabase& splats, dynamic_array<uint8_t>& output, bool lock);
void SplatDatabaseRegisterBasemaps(SplatDatabase& splats);
