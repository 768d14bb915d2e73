// The patch meshes of a terrain's detail objects: one mesh per patch and render mode, every object
// placed from the generator seeded by its patch, layer and cell alone, so that a patch is rebuilt
// the same whenever its entry is dropped.

#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/VertexChannels.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kPatchMeshHideFlags = 61;
constexpr int kBillboardMode = 0;
constexpr int kVertexLitMode = 1;

// Ordered dither, indexed [column mod 8][row mod 8]: a density below 1 thins a field of equal
// counts evenly instead of in clumps.
constexpr uint8_t kDetailDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},  {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24}, {3, 51, 15, 63, 2, 50, 14, 62},  {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54},  {43, 27, 39, 23, 42, 26, 38, 22},
};

int DetailPatchOwnerID(const TerrainData* owner)
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

// The objects a cell of count c gets under the cap, thinned by density and the cell's dither.
int DetailObjectsOfCell(int count, int cap, float density, int x, int y)
{
    const float dither = (static_cast<float>(kDetailDither[x & 7][y & 7]) - 0.5f) * 0.015625f;
    return static_cast<int>(static_cast<float>(std::min(count, cap)) * density + dither);
}

// The prototype a patch layer names, or null for one beyond the prototype list (left behind by a
// shorter list) or of another render mode.
const DetailPrototype* DetailLayerPrototype(const dynamic_array<DetailPrototype>& prototypes, uint8_t index, int renderMode)
{
    if (index >= prototypes.size())
        return nullptr;
    const DetailPrototype& prototype = prototypes[index];
    return prototype.renderMode == renderMode && !prototype.vertices.empty() ? &prototype : nullptr;
}

uint8_t DetailColourByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

float DetailRandom::NextUnit()
{
    // The float nearest to 1 / 8388607, as its bits.
    constexpr uint32_t kScaleBits = 0x34000001u;
    float scale;
    memcpy(&scale, &kScaleBits, sizeof(scale));
    return static_cast<float>(Next() & 0x7FFFFFu) * scale;
}

DetailPatchTotals DetailDatabase::CountPatchGeometry(const DetailPatch& patch, int renderMode, float density) const
{
    DetailPatchTotals totals;
    const int res = m_PatchSamples;
    if (res <= 0)
        return totals;
    const size_t cells = size_t(res) * size_t(res);
    for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
    {
        const DetailPrototype* prototype = DetailLayerPrototype(m_DetailPrototypes, patch.layerIndices[layer], renderMode);
        if (prototype == nullptr || patch.numberOfObjects.size() < (layer + 1) * cells)
            continue;
        const uint8_t* counts = patch.numberOfObjects.data() + layer * cells;
        uint32_t sum = 0;
        for (int y = 0; y < res; ++y)
        {
            for (int x = 0; x < res; ++x)
            {
                const int count = counts[size_t(y) * size_t(res) + size_t(x)];
                if (count == 0)
                    continue;
                const int objects = DetailObjectsOfCell(count, count, density, x, y);
                if (objects > 0)
                    sum += static_cast<uint32_t>(objects);
            }
        }
        const uint32_t vertexCount = static_cast<uint32_t>(prototype->vertices.size());
        const uint32_t cap = (kMaxDetailPatchVertices - totals.vertices) / vertexCount;
        if (cap < sum)
        {
            LogTerrainWarning(DetailPatchOwnerID(m_TerrainData), "%s", TerrainMessages::kDetailPatchVertexLimit);
            sum = cap;
        }
        totals.indices += sum * static_cast<uint32_t>(prototype->triangles.size());
        totals.vertices += sum * vertexCount;
    }
    return totals;
}

Mesh* DetailDatabase::BuildPatchMesh(int px, int py, const Vector3f& size, int renderMode, float density)
{
    if (px < 0 || py < 0 || px >= m_PatchCount || py >= m_PatchCount ||
        m_Patches.size() < size_t(m_PatchCount) * size_t(m_PatchCount))
        return nullptr;
    const DetailPatch& patch = m_Patches[size_t(py) * size_t(m_PatchCount) + size_t(px)];
    const DetailPatchTotals totals = CountPatchGeometry(patch, renderMode, density);
    if (totals.vertices == 0 || totals.indices == 0)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->AfterLoad(kAfterLoadCreatedByCode);
    mesh->SetHideFlags(kPatchMeshHideFlags);
    const Vector3f terrainSize = size;
    FillPatchMesh(*mesh, px, py, terrainSize, renderMode, density, totals);
    return mesh;
}

void DetailDatabase::FillPatchMesh(Mesh& mesh, int px, int py, const Vector3f& size, int renderMode, float density,
                                   const DetailPatchTotals& totals)
{
    const int res = m_PatchSamples;
    const int pc = m_PatchCount;
    if (m_TerrainData == nullptr || res <= 0 || pc <= 0 || px < 0 || py < 0 || px >= pc || py >= pc ||
        m_Patches.size() < size_t(pc) * size_t(pc))
        return;
    const Heightmap& heightmap = m_TerrainData->m_Heightmap;
    const DetailPatch& patch = m_Patches[size_t(py) * size_t(pc) + size_t(px)];
    const bool billboards = renderMode == kBillboardMode;
    const uint32_t V = totals.vertices;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    dynamic_array<Vector2f> terrainUVs(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colours(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    positions.resize_uninitialized(V);
    uvs.resize_uninitialized(V);
    terrainUVs.resize_uninitialized(V);
    if (billboards)
        tangents.resize_uninitialized(V);
    colours.resize_uninitialized(V);
    normals.resize_uninitialized(V);
    indices.resize_uninitialized(totals.indices);

    uint32_t n = 0;
    uint32_t k = 0;
    float maxHalfWidth = 0.0f;
    float maxHeight = 0.0f;
    // The positions' box, gathered as they are made: the mesh need not read them back for it.
    MinMaxAABB box;
    const float cell = 1.0f / static_cast<float>(res * pc);
    const size_t cells = size_t(res) * size_t(res);
    for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
    {
        const DetailPrototype* prototype = DetailLayerPrototype(m_DetailPrototypes, patch.layerIndices[layer], renderMode);
        if (prototype == nullptr || patch.numberOfObjects.size() < (layer + 1) * cells)
            continue;
        const DetailPrototype& p = *prototype;
        const uint32_t vc = static_cast<uint32_t>(p.vertices.size());
        const uint32_t ic = static_cast<uint32_t>(p.triangles.size());
        const bool prototypeNormals = p.normals.size() >= vc;
        const uint8_t* counts = patch.numberOfObjects.data() + layer * cells;
        for (int y = 0; y < res; ++y)
        {
            for (int x = 0; x < res; ++x)
            {
                const int count = counts[size_t(y) * size_t(res) + size_t(x)];
                if (count == 0)
                    continue;
                const float cu = static_cast<float>(px) / static_cast<float>(pc) + static_cast<float>(x) / static_cast<float>(res * pc);
                const float cv = static_cast<float>(py) / static_cast<float>(pc) + static_cast<float>(y) / static_cast<float>(res * pc);
                m_Random.Seed(static_cast<uint32_t>((px * pc + py) * 1013) +
                              static_cast<uint32_t>(layer * cells + size_t(y) * size_t(res) + size_t(x)));
                const int cap = static_cast<int>(kMaxDetailPatchVertices - n) / static_cast<int>(vc);
                int objects = DetailObjectsOfCell(count, cap, density, x, y);
                // The counting pass capped whole layers after density; what it counted bounds the
                // buffers, whatever the per-cell cap would allow.
                objects = std::min<int>(objects, static_cast<int>((V - n) / vc));
                if (ic > 0)
                    objects = std::min<int>(objects, static_cast<int>((totals.indices - k) / ic));
                for (int object = 0; object < objects; ++object)
                {
                    const float u = cu + m_Random.NextUnit() * cell;
                    const float v = cv + m_Random.NextUnit() * cell;
                    const Vector3f ground(u * size.x, HeightmapGetInterpolatedHeight(heightmap, u, v), v * size.z);
                    const float t = (PerlinNoise2D(ground.x * p.noiseSpread, ground.z * p.noiseSpread) + 0.69f) / 1.483f;
                    const ColorRGBA32 colour(DetailColourByte(p.healthyColor.r * t + p.dryColor.r * (1.0f - t)),
                                             DetailColourByte(p.healthyColor.g * t + p.dryColor.g * (1.0f - t)),
                                             DetailColourByte(p.healthyColor.b * t + p.dryColor.b * (1.0f - t)),
                                             DetailColourByte(p.healthyColor.a * t + p.dryColor.a * (1.0f - t)));
                    for (uint32_t i = 0; i < vc; ++i)
                        terrainUVs[n + i] = Vector2f(u, v);
                    TintVertexColors(p.colors.data(), colours.data(), colour, n, std::min<size_t>(vc, p.colors.size()));
                    for (uint32_t i = static_cast<uint32_t>(std::min<size_t>(vc, p.colors.size())); i < vc; ++i)
                        colours[n + i] = colour;
                    if (billboards)
                    {
                        const float halfWidth = 0.5f * p.minWidth + 0.5f * (p.maxWidth - p.minWidth) * t;
                        const float height = p.minHeight + (p.maxHeight - p.minHeight) * t;
                        maxHalfWidth = std::max(maxHalfWidth, halfWidth);
                        maxHeight = std::max(maxHeight, height);
                        const Vector2f corners[4] = {Vector2f(-halfWidth, 0.0f), Vector2f(-halfWidth, height),
                                                     Vector2f(halfWidth, height), Vector2f(halfWidth, 0.0f)};
                        const Vector3f normal = HeightmapGetInterpolatedNormal(heightmap, u, v);
                        box.Encapsulate(ground);
                        for (uint32_t i = 0; i < vc; ++i)
                        {
                            positions[n + i] = ground;
                            uvs[n + i] = p.uvs.size() > i ? p.uvs[i] : Vector2f(0.0f, 0.0f);
                            // A billboard prototype beyond four vertices has no corner for the rest.
                            tangents[n + i] = i < 4 ? Vector4f(corners[i].x, corners[i].y, 0.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
                            normals[n + i] = normal;
                        }
                    }
                    else
                    {
                        const float angle = m_Random.NextUnit() * 6.283185f;
                        const Quaternionf turn(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
                        const float width = p.minWidth * (1.0f - t) + p.maxWidth * t;
                        const float height = p.minHeight * (1.0f - t) + p.maxHeight * t;
                        Matrix4x4f placement;
                        placement.MakeTRS(ground, turn, Vector3f(width, height, width));
                        // A texture prototype has no normals of its own: it takes the terrain's, as waving grass does.
                        const bool turnedNormals = renderMode == kVertexLitMode && prototypeNormals;
                        Matrix4x4f rotation;
                        Vector3f terrainNormal(0.0f, 1.0f, 0.0f);
                        if (turnedNormals)
                            rotation.MakeTranslationRotation(Vector3f(0.0f, 0.0f, 0.0f), turn);
                        else
                            terrainNormal = HeightmapGetInterpolatedNormal(heightmap, u, v);
                        for (uint32_t i = 0; i < vc; ++i)
                        {
                            const Vector3f position = placement.MultiplyPoint3(p.vertices[i]);
                            positions[n + i] = position;
                            box.Encapsulate(position);
                            uvs[n + i] = p.uvs.size() > i ? p.uvs[i] : Vector2f(0.0f, 0.0f);
                            normals[n + i] = turnedNormals ? rotation.MultiplyVector3(p.normals[i]) : terrainNormal;
                        }
                    }
                    for (uint32_t i = 0; i < ic; ++i)
                        indices[k + i] = static_cast<uint16_t>(n + p.triangles[i]);
                    k += ic;
                    n += vc;
                }
            }
        }
    }

    mesh.Clear(false);
    uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) | (1u << kVertexChannelColor) |
                        (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelTexCoord1);
    if (billboards)
        channels |= 1u << kVertexChannelTangent;
    mesh.ResizeVertices(n, channels);
    if (n > 0)
    {
        mesh.SetVertices(positions.data(), n);
        mesh.SetNormals(normals.data(), n);
        mesh.SetColors32(reinterpret_cast<const uint8_t*>(colours.data()), n);
        // The device's byte order, marked so that the mesh knows its colours are swapped.
        mesh.SetColorSwizzle(true);
        mesh.SetUVs(0, &uvs.data()->x, 2, n);
        mesh.SetUVs(1, &terrainUVs.data()->x, 2, n);
        if (billboards)
            mesh.SetTangents(tangents.data(), n);
    }
    mesh.SetIndices(indices.data(), k, 0, kTopologyTriangles, kMeshIndices16Bit | kMeshKeepSubMeshBounds);
    AABB bounds = n > 0 ? AABB(box) : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Every vertex is indexed: the submesh's box is the mesh's.
    mesh.SetSubMeshBounds(0, bounds);
    if (billboards)
    {
        // The positions are the ground points alone; the quads rise by up to maxHeight above them
        // and reach sideways by their half width, or by their height once turned to the camera.
        bounds.m_Center.y += maxHeight / 2.0f;
        const float reach = std::max(maxHeight, maxHalfWidth);
        bounds.m_Extent.x += reach;
        bounds.m_Extent.z += reach;
        bounds.m_Extent.y += maxHeight / 2.0f;
    }
    mesh.SetBounds(bounds);
}
