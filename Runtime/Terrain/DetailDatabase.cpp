#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/VertexChannels.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <set>
#include <type_traits>

namespace
{
const int kMaxAtlasSize = 2048;
const uint32_t kAtlasHideFlags = 61;
const int kAtlasClampWrapMode = 1;

int DetailOwnerID(const TerrainData* owner)
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

inline int ClampDetailInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// A patch index compared unsigned against the array: negative coordinates land outside too.
inline const DetailPatch* PatchAt(const dynamic_array<DetailPatch>& patches, int patchCount, int x, int y)
{
    const size_t index = static_cast<size_t>(static_cast<int64_t>(y) * patchCount + x);
    return index < patches.size() ? &patches[index] : nullptr;
}

size_t SlotSize(int samples)
{
    return samples > 0 ? static_cast<size_t>(samples) * static_cast<size_t>(samples) : 0;
}

// The object under the id, looked up under the object lock without loading; null when it is no
// Texture2D.
Texture2D* FindLoadedTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceIDLocked(instanceID, true) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

int AtlasColorSpace(Texture2D* const* textures, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != 0)
            return 1;
    }
    return 0;
}

void ClearGeometry(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// The cache from the prototype's game object: its first renderer with exactly one material, its
// mesh filter's mesh. Null texture and false when any part is missing.
bool PrepareMeshGeometry(DetailPrototype& prototype, GameObject& gameObject, Texture2D*& texture)
{
    Component* rendererComponent = gameObject.FindComponentOfType(g_RendererClassRecord);
    if (rendererComponent == nullptr)
        return false;
    Renderer* renderer = static_cast<Renderer*>(rendererComponent);
    if (renderer->GetMaterialCount() != 1)
        return false;
    Object* materialObject = Object::FindByInstanceID(renderer->GetMaterial(0));
    if (materialObject == nullptr || !materialObject->IsDerivedFrom(g_MaterialClassRecord))
        return false;
    Component* filterComponent = gameObject.FindComponentOfType(g_MeshFilterClassRecord);
    if (filterComponent == nullptr)
        return false;
    Object* meshObject = Object::FindByInstanceID(static_cast<MeshFilter*>(filterComponent)->GetMeshReference());
    if (meshObject == nullptr || !meshObject->IsDerivedFrom(g_MeshClassRecord))
        return false;
    Mesh& mesh = *static_cast<Mesh*>(meshObject);
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    const VertexData& vertexData = mesh.GetVertexData();
    if (!vertexData.HasChannel(kVertexChannelTexCoord0))
        return false;
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetTrianglesAllSubMeshes(indices);
    if (indices.empty())
        return false;

    prototype.vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(prototype.vertices.data());
    prototype.colors.resize_uninitialized(vertexCount);
    if (vertexData.HasChannel(kVertexChannelColor))
        mesh.ExtractColors32(reinterpret_cast<uint8_t*>(prototype.colors.data()));
    else
        for (ColorRGBA32& color : prototype.colors)
            color = ColorRGBA32(255, 255, 255, 255);
    prototype.normals.resize_uninitialized(vertexCount);
    if (vertexData.HasChannel(kVertexChannelNormal))
        mesh.GetNormals(prototype.normals.data());
    else
        for (Vector3f& normal : prototype.normals)
            normal = Vector3f(0.0f, 1.0f, 0.0f);
    prototype.uvs.resize_uninitialized(vertexCount);
    mesh.GetUVs(0, reinterpret_cast<float*>(prototype.uvs.data()), 2);
    prototype.triangles.resize_uninitialized(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        prototype.triangles[i] = static_cast<uint16_t>(indices[i]);

    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    Texture* main = static_cast<Material*>(materialObject)->GetTexture(mainTexture.index);
    texture = main != nullptr && main->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(main) : nullptr;
    return true;
}

void PrepareQuadGeometry(DetailPrototype& prototype)
{
    const Vector3f vertices[4] = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.0f),
                                  Vector3f(0.5f, 0.0f, 0.0f)};
    // Alpha 0 at the foot, 255 at the top.
    const ColorRGBA32 colors[4] = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                                   ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
    const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f)};
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    prototype.vertices.assign(vertices, vertices + 4);
    prototype.colors.assign(colors, colors + 4);
    prototype.uvs.assign(uvs, uvs + 4);
    prototype.triangles.assign(triangles, triangles + 6);
}

// A new Texture2D without an instance id (only its type is set).
Texture2D* NewUnregisteredTexture()
{
    Object* object = ObjectFactory<Texture2D>(kMemBaseObject, kCreateUnregistered);
    if (object != nullptr)
        object->SetRuntimeType();
    return static_cast<Texture2D*>(object);
}
} // namespace

void DetailRandom::Seed(uint32_t seed)
{
    x = seed;
    y = x * 1812433253u + 1u;
    z = y * 1812433253u + 1u;
    w = z * 1812433253u + 1u;
}

uint32_t DetailRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    transfer.Transfer(numberOfObjects, "numberOfObjects");
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        // Version 1 had no mesh switch: a prototype with a resolvable game object used its mesh.
        if (transfer.IsStoredVersion(1))
            usePrototypeMesh = prototype.instanceID != 0 && Object::InstanceIDExists(prototype.instanceID) ? 1 : 0;
    }
}

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_TreeDatabase->Transfer(transfer);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}

ZANTH_INSTANTIATE_TRANSFER(DetailDatabase);
template void DetailDatabase::Transfer<PPtrRemapper>(PPtrRemapper&);

DetailDatabase::DetailDatabase(TerrainData* terrainData, TreeDatabase* treeDatabase)
    : m_PrototypesDirty(true), m_Patches(kMemTerrain), m_DetailPrototypes(kMemTerrain), m_TerrainData(terrainData),
      m_TreeDatabase(treeDatabase), m_PatchCount(0), m_PatchSamples(8), m_RandomRotations(kMemTerrain),
      m_AtlasTexture(nullptr), m_AtlasTextureID(0), WavingGrassTint(0.7f, 0.6f, 0.5f, 0.0f), m_WavingGrassStrength(0.5f),
      m_WavingGrassAmount(0.5f), m_WavingGrassSpeed(0.5f), m_PreloadTextureAtlasData(kMemTerrain),
      m_PreloadedAtlasRects(nullptr)
{
    m_Random.Seed(0);
}

DetailDatabase::~DetailDatabase()
{
    FreePreloadedRects();
}

template<class Visit>
void DetailDatabase::VisitPatches(int xBase, int yBase, int totalWidth, int totalHeight, const Visit& visit) const
{
    const int res = m_PatchSamples;
    const int pc = m_PatchCount;
    if (res <= 0 || pc <= 0)
        return;
    const int64_t xEnd = static_cast<int64_t>(xBase) + totalWidth;
    const int64_t yEnd = static_cast<int64_t>(yBase) + totalHeight;
    const int pxFirst = ClampDetailInt(xBase / res, 0, pc - 1);
    const int pxLast = ClampDetailInt(static_cast<int>(xEnd / res), 0, pc - 1);
    const int pyFirst = ClampDetailInt(yBase / res, 0, pc - 1);
    const int pyLast = ClampDetailInt(static_cast<int>(yEnd / res), 0, pc - 1);
    for (int py = pyFirst; py <= pyLast; ++py)
    {
        for (int px = pxFirst; px <= pxLast; ++px)
        {
            const size_t index = static_cast<size_t>(py) * static_cast<size_t>(pc) + static_cast<size_t>(px);
            if (index >= m_Patches.size())
                continue;
            const int startX = ClampDetailInt(xBase - px * res, 0, res - 1);
            const int endX = static_cast<int>(std::min<int64_t>(std::max<int64_t>(xEnd - int64_t(px) * res, 0), res));
            const int startY = ClampDetailInt(yBase - py * res, 0, res - 1);
            const int endY = static_cast<int>(std::min<int64_t>(std::max<int64_t>(yEnd - int64_t(py) * res, 0), res));
            if (startX >= endX || startY >= endY)
                continue;
            visit(index, px, py, startX, endX, startY, endY);
        }
    }
}

int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight, int* out) const
{
    if (m_PatchCount <= 0)
    {
        LogTerrainError(DetailOwnerID(m_TerrainData), "%s", TerrainMessages::kZeroDetailResolution);
        return 0;
    }
    const size_t prototypeCount = m_DetailPrototypes.size();
    dynamic_array<uint8_t> present(prototypeCount, uint8_t(0), kMemTempAlloc);
    VisitPatches(xBase, yBase, totalWidth, totalHeight, [&](size_t index, int, int, int, int, int, int) {
        for (uint8_t layer : m_Patches[index].layerIndices)
        {
            // Patches may still name prototypes a shorter prototype list dropped.
            if (layer < prototypeCount)
                present[layer] = 1;
        }
    });
    int count = 0;
    for (size_t layer = 0; layer < prototypeCount; ++layer)
    {
        if (!present[layer])
            continue;
        if (out != nullptr)
            out[count] = static_cast<int>(layer);
        ++count;
    }
    return count;
}

void DetailDatabase::GetLayer(int xBase, int yBase, int totalWidth, int totalHeight, int layer, int* map) const
{
    if (m_PatchCount <= 0)
    {
        LogTerrainError(DetailOwnerID(m_TerrainData), "%s", TerrainMessages::kZeroDetailResolution);
        return;
    }
    const int res = m_PatchSamples;
    const size_t slotSize = SlotSize(res);
    VisitPatches(xBase, yBase, totalWidth, totalHeight, [&](size_t index, int px, int py, int startX, int endX, int startY, int endY) {
        const DetailPatch& patch = m_Patches[index];
        for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
        {
            if (patch.layerIndices[slot] != layer)
                continue;
            for (int ly = startY; ly < endY; ++ly)
            {
                for (int lx = startX; lx < endX; ++lx)
                {
                    const size_t count = slot * slotSize + static_cast<size_t>(ly) * res + lx;
                    if (count >= patch.numberOfObjects.size())
                        continue;
                    const int64_t element = (static_cast<int64_t>(py) * res + ly - yBase) * totalWidth +
                                            (static_cast<int64_t>(px) * res + lx - xBase);
                    map[element] = patch.numberOfObjects[count];
                }
            }
        }
    });
}

int DetailDatabase::AddLayerIndex(int layer, DetailPatch& patch)
{
    for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
    {
        if (patch.layerIndices[slot] == layer)
            return static_cast<int>(slot);
    }
    patch.layerIndices.push_back(static_cast<uint8_t>(layer));
    patch.numberOfObjects.resize(patch.numberOfObjects.size() + SlotSize(m_PatchSamples), uint8_t(0));
    return static_cast<int>(patch.layerIndices.size() - 1);
}

void DetailDatabase::SetLayers(int xBase, int yBase, int totalWidth, int totalHeight, int layer, const int* map)
{
    // Slots hold 8-bit layer numbers: a prototype beyond the 256th cannot be placed.
    if (layer < 0 || layer >= static_cast<int>(m_DetailPrototypes.size()) || layer > 255)
    {
        LogTerrainError(DetailOwnerID(m_TerrainData), "%s", TerrainMessages::kDetailIndexOutOfBounds);
        return;
    }
    if (m_PatchCount <= 0)
    {
        LogTerrainError(DetailOwnerID(m_TerrainData), "%s", TerrainMessages::kZeroDetailResolution);
        return;
    }
    const int res = m_PatchSamples;
    const size_t slotSize = SlotSize(res);
    VisitPatches(xBase, yBase, totalWidth, totalHeight, [&](size_t index, int px, int py, int startX, int endX, int startY, int endY) {
        DetailPatch& patch = m_Patches[index];
        const int slot = AddLayerIndex(layer, patch);
        for (int ly = startY; ly < endY; ++ly)
        {
            for (int lx = startX; lx < endX; ++lx)
            {
                const size_t count = static_cast<size_t>(slot) * slotSize + static_cast<size_t>(ly) * res + lx;
                if (count >= patch.numberOfObjects.size())
                    continue;
                const int64_t element = (static_cast<int64_t>(py) * res + ly - yBase) * totalWidth +
                                        (static_cast<int64_t>(px) * res + lx - xBase);
                const uint8_t value = static_cast<uint8_t>(ClampDetailInt(map[element], 0, 255));
                if (patch.numberOfObjects[count] != value)
                {
                    patch.numberOfObjects[count] = value;
                    patch.dirty = true;
                }
            }
        }
        uint32_t sum = 0;
        const size_t first = static_cast<size_t>(slot) * slotSize;
        for (size_t i = first; i < first + slotSize && i < patch.numberOfObjects.size(); ++i)
            sum += patch.numberOfObjects[i];
        if (sum == 0)
            RemoveLayerFromPatch(slot, patch);
    });
    if (m_TerrainData != nullptr)
        TerrainDataNotifyUsers(*m_TerrainData, 16);
    ResetDirtyDetails();
}

void DetailDatabase::SetDetailResolution(int patchCount, int samplesPerPatch)
{
    m_PatchCount = patchCount;
    m_PatchSamples = samplesPerPatch;
    m_Patches.free_memory();
    if (patchCount > 0)
        m_Patches.resize(static_cast<size_t>(patchCount) * static_cast<size_t>(patchCount));
}

void DetailDatabase::SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes)
{
    m_DetailPrototypes.assign(prototypes.begin(), prototypes.end());
    RefreshPrototypes();
    if (m_TerrainData != nullptr)
        TerrainDataNotifyUsers(*m_TerrainData, 8);
}

void DetailDatabase::RefreshPrototypes()
{
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    PreparePrototypeGeometry(textures);
    ForgetDestroyedTerrainObject(m_AtlasTexture, m_AtlasTextureID);
    if (m_AtlasTexture == nullptr)
    {
        Object* object = Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        if (object == nullptr)
            return;
        m_AtlasTexture = static_cast<Texture2D*>(object);
        m_AtlasTextureID = object->GetInstanceID();
        m_AtlasTexture->ResetToDefaults();
        m_AtlasTexture->AfterLoad(kAfterLoadCreatedByCode);
        m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, kTexCreateMipMaps, 1, -1, 0);
        m_AtlasTexture->SetHideFlags(kAtlasHideFlags);
        m_AtlasTexture->SetWrapMode(kAtlasClampWrapMode);
    }
    else if (m_AtlasTexture->GetInstanceID() == 0)
    {
        // Built while loading: registered here, its rectangles applied, then uploaded.
        Object::AssignInstanceID(m_AtlasTexture);
        m_AtlasTextureID = m_AtlasTexture->GetInstanceID();
        m_AtlasTexture->SetWrapMode(kAtlasClampWrapMode);
        if (m_PreloadedAtlasRects != nullptr)
            RemapPrototypeUVs(m_PreloadedAtlasRects, m_PreloadTextureAtlasData.size());
        FreePreloadedRects();
        m_AtlasTexture->Apply(true, false);
        m_PrototypesDirty = false;
        return;
    }
    m_AtlasTexture->SetStoredColorSpace(AtlasColorSpace(textures.data(), textures.size()));
    dynamic_array<Rectf> rects(textures.size(), Rectf(0.0f, 0.0f, 0.0f, 0.0f), kMemTempAlloc);
    m_AtlasTexture->PackTextures(kMaxAtlasSize, static_cast<int>(textures.size()), textures.data(), rects.data(), 0, true,
                                 false);
    RemapPrototypeUVs(rects.data(), rects.size());
    m_PrototypesDirty = false;
}

void DetailDatabase::RefreshPrototypesIfDirty()
{
    if (m_PrototypesDirty)
        RefreshPrototypes();
}

void DetailDatabase::PreparePrototypeGeometry(dynamic_array<Texture2D*>& textures)
{
    textures.resize(m_DetailPrototypes.size(), nullptr);
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        Texture2D* texture = nullptr;
        bool prepared = false;
        if (prototype.usePrototypeMesh != 0)
        {
            Object* object = prototype.prototype.instanceID != 0 ? Object::FindByInstanceID(prototype.prototype.instanceID) : nullptr;
            if (object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord))
                prepared = PrepareMeshGeometry(prototype, *static_cast<GameObject*>(object), texture);
        }
        else
        {
            Object* object = prototype.prototypeTexture.instanceID != 0
                                 ? Object::FindByInstanceID(prototype.prototypeTexture.instanceID)
                                 : nullptr;
            if (object != nullptr)
            {
                PrepareQuadGeometry(prototype);
                texture = object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object) : nullptr;
                prepared = true;
            }
        }
        if (!prepared)
        {
            ClearGeometry(prototype);
            texture = nullptr;
        }
        textures[i] = texture;
    }
}

void DetailDatabase::RemapPrototypeUVs(const Rectf* rects, size_t count)
{
    for (size_t i = 0; i < m_DetailPrototypes.size() && i < count; ++i)
    {
        const Rectf& rect = rects[i];
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
            uv = Vector2f(uv.x * rect.width + rect.x, uv.y * rect.height + rect.y);
    }
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

void DetailDatabase::RemoveDetailPrototype(int index)
{
    (void)index;
    LogTerrainError(0, "%s", TerrainMessages::kOnlyImplementedInEditor);
}

bool DetailDatabase::IsPatchEmpty(int x, int y) const
{
    const DetailPatch* patch = PatchAt(m_Patches, m_PatchCount, x, y);
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int y) const
{
    const DetailPatch* patch = PatchAt(m_Patches, m_PatchCount, x, y);
    return patch != nullptr && patch->dirty;
}

void DetailDatabase::RemoveLayerFromPatch(int slot, DetailPatch& patch)
{
    if (slot < 0)
        return;
    const size_t slotSize = SlotSize(m_PatchSamples);
    const size_t first = static_cast<size_t>(slot) * slotSize;
    const size_t size = patch.numberOfObjects.size();
    if (first < size)
    {
        const size_t last = first + slotSize < size ? first + slotSize : size;
        patch.numberOfObjects.erase(patch.numberOfObjects.begin() + first, patch.numberOfObjects.begin() + last);
    }
    if (static_cast<size_t>(slot) < patch.layerIndices.size())
        patch.layerIndices.erase(patch.layerIndices.begin() + slot);
}

void DetailDatabase::PreloadAtlas()
{
    m_PrototypesDirty = true;
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0 || m_AtlasTexture != nullptr)
        return;
    dynamic_array<Texture2D*> textures(count, nullptr, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        textures[i] = FindLoadedTexture(m_PreloadTextureAtlasData[i].instanceID);
        // A texture not read yet: the after-load refresh packs the atlas instead.
        if (textures[i] == nullptr)
            return;
    }
    Texture2D* atlas = NewUnregisteredTexture();
    if (atlas == nullptr)
        return;
    atlas->ResetToDefaults();
    atlas->AfterLoadThreaded();
    atlas->SetHideFlags(kAtlasHideFlags);
    m_AtlasTexture = atlas;
    FreePreloadedRects();
    m_PreloadedAtlasRects = static_cast<Rectf*>(ZANTH_MALLOC(kMemGfxThread, count * sizeof(Rectf)));
    if (m_PreloadedAtlasRects == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        m_PreloadedAtlasRects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    atlas->SetStoredColorSpace(AtlasColorSpace(textures.data(), count));
    atlas->PackTextures(kMaxAtlasSize, static_cast<int>(count), textures.data(), m_PreloadedAtlasRects, 0, false, false);
}

bool DetailDatabase::PatchDataFits() const
{
    if (m_PatchCount < 0)
        return false;
    if (m_Patches.size() != static_cast<size_t>(m_PatchCount) * static_cast<size_t>(m_PatchCount))
        return false;
    if (m_PatchCount == 0)
        return true;
    if (m_PatchSamples <= 0)
        return false;
    const size_t slotSize = SlotSize(m_PatchSamples);
    for (const DetailPatch& patch : m_Patches)
    {
        if (patch.numberOfObjects.size() != patch.layerIndices.size() * slotSize)
            return false;
    }
    return true;
}

void DetailDatabase::RemoveInvalidLayers()
{
    if (!PatchDataFits())
    {
        // Layer reads and writes index the counts by slot and sample: damaged stored data would send
        // them past the arrays, so the details are dropped.
        LogTerrainError(DetailOwnerID(m_TerrainData), TerrainMessages::kDetailDataDamaged, static_cast<int>(m_Patches.size()),
                        m_PatchCount, m_PatchSamples);
        m_PatchCount = 0;
        m_Patches.free_memory();
    }
    const size_t prototypeCount = m_DetailPrototypes.size();
    std::set<int> removed;
    for (DetailPatch& patch : m_Patches)
    {
        for (size_t slot = 0; slot < patch.layerIndices.size();)
        {
            const int layer = patch.layerIndices[slot];
            if (static_cast<size_t>(layer) < prototypeCount)
            {
                ++slot;
                continue;
            }
            removed.insert(layer);
            RemoveLayerFromPatch(static_cast<int>(slot), patch);
        }
    }
    for (int layer : removed)
        LogTerrainError(DetailOwnerID(m_TerrainData), TerrainMessages::kDetailRemovedInvalidLayer, layer);
}

void DetailDatabase::DestroyAtlas()
{
    ForgetDestroyedTerrainObject(m_AtlasTexture, m_AtlasTextureID);
    m_AtlasTextureID = 0;
    if (m_AtlasTexture == nullptr)
        return;
    if (m_AtlasTexture->GetInstanceID() != 0)
        DestroyObjectNow(m_AtlasTexture);
    else
        DeleteUnregisteredObject(m_AtlasTexture);
    m_AtlasTexture = nullptr;
}

void DetailDatabase::FreePreloadedRects()
{
    if (m_PreloadedAtlasRects != nullptr)
        ZANTH_FREE(kMemGfxThread, m_PreloadedAtlasRects);
    m_PreloadedAtlasRects = nullptr;
}

void TintVertexColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, size_t offset, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ColorRGBA32 c = source[i];
        destination[offset + i] = ColorRGBA32(static_cast<uint8_t>((c.r * (tint.r + 1)) >> 8),
                                              static_cast<uint8_t>((c.g * (tint.g + 1)) >> 8),
                                              static_cast<uint8_t>((c.b * (tint.b + 1)) >> 8),
                                              static_cast<uint8_t>((c.a * (tint.a + 1)) >> 8));
    }
}
