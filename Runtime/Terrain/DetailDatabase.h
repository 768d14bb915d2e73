#pragma once
// DetailDatabase: the detail objects of one TerrainData (grass and small meshes). The terrain is a
// square grid of patches, patch (x, y) at index y x m_PatchCount + x; every patch keeps, per detail
// layer placed in it (a slot), m_PatchSamples^2 object counts of 0 to 255. A layer is a detail
// prototype: a textured quad or a mesh from a game object. The prototype textures are packed into
// one atlas texture owned by the database. The tree store's stored lists travel inside this
// database's transfer.
//
// Main thread, except PreloadAtlas, which runs where the owner is read (possibly the loading
// thread): it looks textures up under the object lock, gives the atlas no instance id and uploads
// nothing.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Mesh;
class TerrainData;
class Texture2D;
class TreeDatabase;

// A patch mesh never holds more vertices, so that its 16-bit indices always fit.
constexpr uint32_t kMaxDetailPatchVertices = 65000;

// The xorshift128 generator the patch mesh builder draws from.
struct DetailRandom
{
    uint32_t x, y, z, w;

    // x = seed, every next word = previous x 1812433253 + 1 (32-bit wrap-around).
    void Seed(uint32_t seed);
    uint32_t Next();
    // A step's low 23 bits scaled into [0, 1].
    float NextUnit();
};

// What a patch mesh of one render mode needs, from the counting pass.
struct DetailPatchTotals
{
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

// A byte array stored with its "Array" node aligned: zero padding follows the bytes.
struct DetailByteArray : dynamic_array<uint8_t>
{
    DetailByteArray() : dynamic_array<uint8_t>(kMemTerrain) {}
};

template<>
struct SerializeTraits<DetailByteArray>
{
    static const char* GetTypeName() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(DetailByteArray& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<dynamic_array<uint8_t>&>(data));
        transfer.Align();
    }
};

struct DetailPatch
{
    AABB bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Set when a layer write changes a count; not stored.
    bool dirty = false;
    // One entry per slot: the prototype placed there.
    DetailByteArray layerIndices;
    // Slot after slot, samples^2 counts each: slot s at (x, y) is s x r^2 + y x r + x.
    DetailByteArray numberOfObjects;

    static const char* GetTypeName() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct DetailPrototype
{
    GameObjectReference prototype;
    TextureReference prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBA healthyColor = ColorRGBA(67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f);
    ColorRGBA dryColor = ColorRGBA(205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f);
    float lightmapFactor = 1.0f;
    // 0 camera-facing billboards, 1 vertex-lit meshes, 2 waving grass.
    int32_t renderMode = 2;
    // 1: geometry from the prototype game object; 0: a unit quad with the prototype texture.
    int32_t usePrototypeMesh = 0;

    // The cached geometry, rebuilt by RefreshPrototypes and never stored; uvs lie in the atlas once
    // it is built.
    dynamic_array<Vector3f> vertices{kMemTerrain};
    dynamic_array<Vector3f> normals{kMemTerrain};
    dynamic_array<Vector2f> uvs{kMemTerrain};
    dynamic_array<ColorRGBA32> colors{kMemTerrain};
    dynamic_array<uint16_t> triangles{kMemTerrain};

    static const char* GetTypeName() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* terrainData, TreeDatabase* treeDatabase);
    // Frees the arrays; the atlas is the owner's to destroy (DestroyAtlas).
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    // Rectangles are in cells (xBase, yBase, totalWidth, totalHeight); maps are row-major.
    // The distinct layers present in the patches the rectangle touches, ascending, into out when
    // given; their number.
    int GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight, int* out) const;
    void GetLayer(int xBase, int yBase, int totalWidth, int totalHeight, int layer, int* map) const;
    // Writes the layer's clamped counts, drops the layer from patches left empty, tells the users
    // (16) and clears the dirty flags.
    void SetLayers(int xBase, int yBase, int totalWidth, int totalHeight, int layer, const int* map);
    void SetDetailResolution(int patchCount, int samplesPerPatch);
    // Copies the prototypes, refreshes, tells the users (8).
    void SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes);
    // Rebuilds the cached geometry and the atlas.
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    void ResetDirtyDetails();
    void SetDetailPrototypesDirty() { m_PrototypesDirty = true; }
    // Only logs: the player cannot remove prototypes.
    void RemoveDetailPrototype(int index);

    // Patches outside the grid count as empty and clean.
    bool IsPatchEmpty(int x, int y) const;
    bool IsPatchDirty(int x, int y) const;
    // Erases the slot's counts and its layer entry; dirty flag and bounds stay.
    void RemoveLayerFromPatch(int slot, DetailPatch& patch);

    // Load time: the atlas image from the preload list, without instance id or upload.
    void PreloadAtlas();
    // Removes slots naming prototypes that do not exist (reported once per index); stored patch
    // data of the wrong shape first sets the detail resolution to 0 (reported).
    void RemoveInvalidLayers();
    void DestroyAtlas();

    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }

    // The patch's objects of one render mode as one mesh (16-bit indices, one triangle submesh):
    // every object placed, sized and coloured from the generator seeded per cell, so that a rebuild
    // gives the same mesh. Null when the patch has nothing for the mode. size is the terrain's.
    Mesh* BuildPatchMesh(int px, int py, const Vector3f& size, int renderMode, float density);
    // The vertex and index totals of the patch's objects of the mode, each layer capped so that
    // the mesh stays within kMaxDetailPatchVertices (logging the warning when it caps).
    DetailPatchTotals CountPatchGeometry(const DetailPatch& patch, int renderMode, float density) const;
    // Generates into mesh, never past the counted totals.
    void FillPatchMesh(Mesh& mesh, int px, int py, const Vector3f& size, int renderMode, float density,
                       const DetailPatchTotals& totals);

    // Version 2: patches, prototypes, counts, rotations, the waving grass, the tree store's lists,
    // the preload list.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeName() { return "DetailDatabase"; }

    bool m_PrototypesDirty;
    dynamic_array<DetailPatch> m_Patches;
    dynamic_array<DetailPrototype> m_DetailPrototypes;
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
    int32_t m_PatchCount;
    int32_t m_PatchSamples;
    dynamic_array<Vector3f> m_RandomRotations;
    Texture2D* m_AtlasTexture;
    // The atlas's instance id once registered (0 before): shutdown may destroy it before its owner.
    int32_t m_AtlasTextureID;
    ColorRGBA WavingGrassTint;
    float m_WavingGrassStrength;
    float m_WavingGrassAmount;
    float m_WavingGrassSpeed;
    DetailRandom m_Random;
    dynamic_array<TextureReference> m_PreloadTextureAtlasData;
    // One rectangle per preload entry, between PreloadAtlas and the next refresh.
    Rectf* m_PreloadedAtlasRects;

private:
    // Patch index range and per-patch local rectangles of a cell rectangle.
    template<class Visit>
    void VisitPatches(int xBase, int yBase, int totalWidth, int totalHeight, const Visit& visit) const;
    int AddLayerIndex(int layer, DetailPatch& patch);
    bool PatchDataFits() const;
    void PreparePrototypeGeometry(dynamic_array<Texture2D*>& textures);
    void RemapPrototypeUVs(const Rectf* rects, size_t count);
    void FreePreloadedRects();
};

// destination[offset + i] = source[i] with each channel c turned into (c x (t + 1)) >> 8, t the
// tint's channel.
void TintVertexColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, size_t offset, size_t count);
