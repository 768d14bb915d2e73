#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};
constexpr const char* kDetailFallbackShader = "Diffuse";
constexpr uint32_t kDetailMaterialHideFlags = 61;
constexpr float kDetailCutoff = 0.375f;
constexpr int kDetailBillboardMode = 0;
constexpr int kDetailVertexLitMode = 1;
constexpr uint16_t kNoDetailLightmap = 0xFFFF;

Shader* FindDetailShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? Shader::FindShaderByName(*mapper, name) : nullptr;
}

// Lengths of 0.00001 or less have no direction worth normalising.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

void DestroyOwnedMesh(DetailPatchRenderEntry& entry)
{
    ForgetDestroyedTerrainObject(entry.mesh, entry.meshID);
    if (entry.mesh != nullptr)
        DestroyObjectNow(entry.mesh);
    entry.mesh = nullptr;
    entry.meshID = 0;
}
} // namespace

DetailRenderer::DetailRenderer(int32_t terrainDataID, const Vector3f& terrainPosition)
    : m_LightmapIndex(kNoDetailLightmap), m_RealtimeLightmapIndex(kNoDetailLightmap),
      m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f), m_RealtimeLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_TerrainDataID(terrainDataID), m_TerrainSize(0.0f, 0.0f, 0.0f), m_TerrainPosition(terrainPosition),
      m_FrameCounter(0), m_WaveTime(0.0f), m_CachedPatchCount(-1), m_CachedPatchSamples(-1), m_CleanedUp(false)
{
    InitializeTerrainShaderProperties();
    bool missing = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = FindDetailShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindDetailShader(kDetailFallbackShader);
            missing = true;
        }
        Material* material = shader != nullptr ? Material::CreateMaterial(shader, kDetailMaterialHideFlags) : nullptr;
        if (material != nullptr)
            material->SetFloat(TerrainShaderProperties::cutoff.index, kDetailCutoff);
        m_Materials[mode] = material;
        m_MaterialIDs[mode] = material != nullptr ? material->GetInstanceID() : 0;
    }
    if (missing)
        EmitLogMessage(TerrainMessages::kMissingTerrainShaders, 0, "", 0, kLogModeError, 0, 0, 0);
}

DetailRenderer::~DetailRenderer()
{
    if (!m_CleanedUp)
        Cleanup();
    for (int mode = kDetailRenderModeCount - 1; mode >= 0; --mode)
        m_PatchCaches[mode].clear();
}

TerrainData* DetailRenderer::GetTerrainData() const
{
    return ResolveTerrainReferenceAs<TerrainData>(m_TerrainDataID, g_TerrainDataClassRecord);
}

void DetailRenderer::EraseEntry(PatchCache& cache, PatchCache::iterator entry)
{
    DestroyOwnedMesh(entry->second);
    cache.erase(entry);
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchCache& cache : m_PatchCaches)
        while (!cache.empty())
            EraseEntry(cache, cache.begin());
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->m_DetailDatabase;
    DropCachesOfAnotherGrid(*data);
    for (PatchCache& cache : m_PatchCaches)
    {
        for (PatchCache::iterator it = cache.begin(); it != cache.end();)
        {
            PatchCache::iterator next = std::next(it);
            if (details.IsPatchDirty(it->second.x, it->second.y))
                EraseEntry(cache, it);
            it = next;
        }
    }
}

void DetailRenderer::DropCachesOfAnotherGrid(const TerrainData& data)
{
    const DetailDatabase& details = data.m_DetailDatabase;
    if (details.m_PatchCount == m_CachedPatchCount && details.m_PatchSamples == m_CachedPatchSamples)
        return;
    ReloadAllDetails();
    m_CachedPatchCount = details.m_PatchCount;
    m_CachedPatchSamples = details.m_PatchSamples;
}

void DetailRenderer::Cleanup()
{
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        ForgetDestroyedTerrainObject(m_Materials[mode], m_MaterialIDs[mode]);
        if (m_Materials[mode] != nullptr)
            DestroyObjectNow(m_Materials[mode]);
        m_Materials[mode] = nullptr;
        m_MaterialIDs[mode] = 0;
    }
    for (PatchCache& cache : m_PatchCaches)
    {
        for (auto& node : cache)
        {
            DestroyOwnedMesh(node.second);
            node.second.generated = false;
        }
    }
    m_CleanedUp = true;
}

DetailPatchRenderEntry& DetailRenderer::GetPatchEntry(int x, int y, int renderMode, float density)
{
    TerrainData* data = GetTerrainData();
    if (data != nullptr)
        DropCachesOfAnotherGrid(*data);
    const int32_t patchCount = data != nullptr ? data->m_DetailDatabase.m_PatchCount : 0;
    const uint32_t key = static_cast<uint32_t>(x + y * patchCount);
    DetailPatchRenderEntry& entry = m_PatchCaches[renderMode].try_emplace(key, DetailPatchRenderEntry{}).first->second;
    if (!entry.generated)
    {
        entry.mesh = data != nullptr ? data->m_DetailDatabase.BuildPatchMesh(x, y, m_TerrainSize, renderMode, density) : nullptr;
        entry.meshID = entry.mesh != nullptr ? entry.mesh->GetInstanceID() : 0;
        entry.generated = true;
        entry.empty = entry.mesh == nullptr;
        entry.x = x;
        entry.y = y;
    }
    entry.lastUsedFrame = m_FrameCounter;
    return entry;
}

void DetailRenderer::Render(Camera& camera, float distance, int32_t layer, float density, bool collect)
{
    using namespace TerrainShaderProperties;
    density = density < 0.0f ? 0.0f : std::min(density, 1.0f);
    TerrainData* data = GetTerrainData();
    if (data != nullptr && GetPlayingFlag())
    {
        const TimeManager* time = GetTimeManager();
        m_WaveTime += data->m_DetailDatabase.m_WavingGrassStrength * (time != nullptr ? time->GetDeltaTime() : 0.0f) * 0.05f;
    }
    ++m_FrameCounter;
    if (data == nullptr)
        return;
    DetailDatabase& details = data->m_DetailDatabase;
    m_TerrainSize = HeightmapGetSize(data->m_Heightmap);
    const int pc = details.m_PatchCount;
    if (pc <= 0)
        return;
    DropCachesOfAnotherGrid(*data);
    details.RefreshPrototypesIfDirty();
    for (Material* material : m_Materials)
        if (material != nullptr && material->PropertySheetLookup(mainTex.index))
            material->SetTexture(mainTex.index, details.GetAtlasTexture());

    GameObject* cameraObject = camera.GetGameObject();
    Transform* cameraTransform =
        cameraObject != nullptr ? static_cast<Transform*>(cameraObject->FindComponentOfType(g_TransformClassRecord)) : nullptr;
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f R = cameraPosition - m_TerrainPosition;
    const float fpc = static_cast<float>(pc);
    const int cx = static_cast<int>(std::floor(R.x * fpc / m_TerrainSize.x + 0.5f));
    const int cz = static_cast<int>(std::floor(R.z * fpc / m_TerrainSize.z + 0.5f));
    const int rx = static_cast<int>(std::ceil(fpc * distance / m_TerrainSize.x) + 1.0f);
    const int rz = static_cast<int>(std::ceil(fpc * distance / m_TerrainSize.z) + 1.0f);
    const int minX = std::clamp(cx - rx, 0, pc - 1);
    const int maxX = std::clamp(cx + rx, 0, pc - 1);
    const int minZ = std::clamp(cz - rz, 0, pc - 1);
    const int maxZ = std::clamp(cz + rz, 0, pc - 1);
    Plane planes[6];
    PlanesFromMatrix(camera.GetWorldToClipMatrix(), planes);
    Shader* billboardShader = m_Materials[kDetailBillboardMode] != nullptr ? m_Materials[kDetailBillboardMode]->GetShaderOrErrorShader() : nullptr;
    const bool billboards = billboardShader != nullptr && billboardShader->IsSupported();

    const float distanceSqr = distance * distance;
    const auto test = [&](DetailPatchRenderEntry& entry) {
        if (entry.empty || entry.mesh == nullptr)
        {
            entry.visible = false;
            return;
        }
        const AABB& local = entry.mesh->GetLocalAABB();
        AABB world = local;
        world.m_Center += m_TerrainPosition;
        entry.visible = !(PointAABBSqrDistance(R, local) > distanceSqr) && IntersectAABBFrustum(world, planes);
    };
    const int firstZ = collect ? minZ : 0;
    const int lastZ = collect ? maxZ : pc - 1;
    const int firstX = collect ? minX : 0;
    const int lastX = collect ? maxX : pc - 1;
    for (int z = firstZ; z <= lastZ; ++z)
    {
        for (int x = firstX; x <= lastX; ++x)
        {
            if (details.IsPatchEmpty(x, z))
                continue;
            const bool outOfRange = !collect && (x > maxX || z > maxZ);
            for (int mode = billboards ? 0 : 1; mode < kDetailRenderModeCount; ++mode)
            {
                DetailPatchRenderEntry& entry = GetPatchEntry(x, z, mode, density);
                if (outOfRange)
                    entry.visible = false;
                else
                    test(entry);
            }
        }
    }

    // Billboards turn to the camera about the world's up axis as the camera sees it.
    Vector3f up(0.0f, 1.0f, 0.0f);
    Vector3f back(0.0f, 0.0f, -1.0f);
    if (cameraTransform != nullptr)
    {
        Vector3f local = cameraTransform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        local.z = 0.0f;
        up = NormalizeOrZero(cameraTransform->TransformDirection(local));
        back = cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    }
    const Vector3f right = NormalizeOrZero(Cross(back, up));
    Matrix4x4f placement;
    placement.MakeTranslation(m_TerrainPosition);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        ShaderPropertySheet sheet(kMemTerrain);
        sheet.ReserveProperties(6);
        sheet.SetFloat(maxDistanceSqr.index, distanceSqr);
        const float cameraValue[4] = {R.x, R.y, R.z, 1.0f / distanceSqr};
        sheet.SetVector(cameraPositionName.index, cameraValue);
        const float waveAmount = mode == kDetailVertexLitMode ? 0.0f : 6.0f * details.m_WavingGrassAmount;
        const float wave[4] = {m_WaveTime, 0.4f * details.m_WavingGrassSpeed, waveAmount, distanceSqr};
        sheet.SetVector(waveAndDistance.index, wave);
        const ColorRGBA& tint = details.WavingGrassTint;
        const float tintValue[4] = {tint.r, tint.g, tint.b, tint.a};
        sheet.SetVector(wavingTint.index, tintValue, ShaderPropertySheet::kColorValueFlag);
        const float rightValue[4] = {right.x, right.y, right.z, 0.0f};
        const float upValue[4] = {up.x, up.y, up.z, 0.0f};
        sheet.SetVector(cameraRight.index, rightValue);
        sheet.SetVector(cameraUp.index, upValue);
        sheet.ComputeHash();
        const int32_t material = m_Materials[mode] != nullptr ? m_Materials[mode]->GetInstanceID() : 0;
        for (auto& node : m_PatchCaches[mode])
        {
            DetailPatchRenderEntry& entry = node.second;
            if (!entry.visible || entry.mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(
                placement, entry.mesh, material, layer, 0, true, 0, &camera.GetIntermediateRenderers());
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(sheet);
            renderer->SetLightmapIndex(m_LightmapIndex == kNoDetailLightmap ? -1 : m_LightmapIndex, 0);
            renderer->SetLightmapST(m_LightmapScaleOffset, 0);
            renderer->SetLightmapIndex(m_RealtimeLightmapIndex == kNoDetailLightmap ? -1 : m_RealtimeLightmapIndex, 1);
            renderer->SetLightmapST(m_RealtimeLightmapScaleOffset, 1);
        }
    }

    if (!collect)
        return;
    for (PatchCache& cache : m_PatchCaches)
    {
        for (PatchCache::iterator it = cache.begin(); it != cache.end();)
        {
            PatchCache::iterator next = std::next(it);
            if (it->second.lastUsedFrame < m_FrameCounter)
                EraseEntry(cache, it);
            it = next;
        }
    }
}
