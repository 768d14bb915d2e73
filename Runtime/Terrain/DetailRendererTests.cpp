// The detail renderer: its materials and the missing-shader error, the patches fetched around the
// camera with and without collecting, the draws' per-mode properties, reloads of dirty patches and
// of a changed grid, and the clean-up.
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace TerrainTestSupport;
using namespace GameObjectTestFixtures;

namespace
{
const bool g_DetailRendererCameraClass = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

const char* const kDetailShaders[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                       "Hidden/TerrainEngine/Details/Vertexlit",
                                       "Hidden/TerrainEngine/Details/WavingDoublePass"};

// A terrain 1000 units a side at (-500, -1, -500), so that the camera at the origin stands over
// its centre, with 64 x 64 detail patches of 8 x 8 cells and one texture prototype per mode.
class DetailRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        InitializeTerrainShaderProperties();
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->activeTier = 2;
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Camera->SetCullingMask(~0u);
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        m_Data->m_Heightmap.m_Scale = Vector3f(1000.0f / 32.0f, 10.0f, 1000.0f / 32.0f);
        m_Texture = NewSolidTexture(8, ColorRGBA32(255, 255, 255, 255));
        dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
        prototypes.resize(3);
        for (int mode = 0; mode < 3; ++mode)
        {
            prototypes[mode].prototypeTexture.instanceID = m_Texture->GetInstanceID();
            prototypes[mode].renderMode = mode;
        }
        DetailDatabase& details = m_Data->m_DetailDatabase;
        details.SetDetailPrototypes(prototypes);
        details.SetDetailResolution(64, 8);
        details.m_WavingGrassAmount = 0.25f;
        details.m_WavingGrassSpeed = 0.5f;
    }
    void TearDown() override
    {
        m_Camera->ClearIntermediateRenderers();
        m_Renderer.reset();
        DestroyObjectNow(m_Camera);
        DestroyObjectNow(m_Data);
        DestroyObjectNow(m_Texture);
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        DestroyObjectNow(m_Mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
    }
    // A shader the null device accepts, with _MainTex and _Cutoff.
    void AddShader(const char* name)
    {
        m_Shaders.push_back(
            NewOnePassShader(*m_Mapper, name, {{"_MainTex", kSerializedPropertyTexture}, {"_Cutoff", kSerializedPropertyFloat}}));
        m_Mapper->GetShaders().RebuildNameIndex();
    }
    void AddDetailShaders()
    {
        for (const char* name : kDetailShaders)
            AddShader(name);
    }
    // Every cell of the terrain holds count objects of each of the three layers.
    void FillAllLayers(int count)
    {
        std::vector<int> map(512 * 512, count);
        for (int layer = 0; layer < 3; ++layer)
            m_Data->m_DetailDatabase.SetLayers(0, 0, 512, 512, layer, map.data());
    }
    void Make() { m_Renderer.reset(new DetailRenderer(m_Data->GetInstanceID(), Vector3f(-500.0f, -1.0f, -500.0f))); }
    std::set<uint32_t> Keys(int mode) const
    {
        std::set<uint32_t> keys;
        for (const auto& node : m_Renderer->GetPatchCache(mode))
            keys.insert(node.first);
        return keys;
    }
    static std::vector<float> VectorOf(const ShaderPropertySheet& sheet, const FastPropertyName& name)
    {
        const int index = sheet.Find(kShaderPropertyVector, name.index);
        if (index < 0)
            return {};
        std::vector<float> value(4);
        memcpy(value.data(), sheet.GetValueAddress(index), sizeof(float) * 4);
        return value;
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    MessageTableScope m_Messages;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Camera* m_Camera = nullptr;
    TerrainData* m_Data = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<Shader*> m_Shaders;
    std::unique_ptr<DetailRenderer> m_Renderer;
};

TEST_F(DetailRendererTest, MaterialsComeFromTheDetailShadersOrDiffuseWithTheErrorOnce)
{
    AddShader("Diffuse");
    {
        LogCapture log;
        Make();
        EXPECT_EQ(1, log.Count(TerrainMessages::kMissingTerrainShaders));
        for (int mode = 0; mode < 3; ++mode)
        {
            ASSERT_NE(nullptr, m_Renderer->GetMaterial(mode));
            EXPECT_STREQ("Diffuse", m_Renderer->GetMaterial(mode)->GetShader()->GetName());
        }
    }
    AddDetailShaders();
    LogCapture log;
    Make();
    EXPECT_EQ(0, log.Count(TerrainMessages::kMissingTerrainShaders));
    for (int mode = 0; mode < 3; ++mode)
    {
        Material* material = m_Renderer->GetMaterial(mode);
        ASSERT_NE(nullptr, material);
        EXPECT_STREQ(kDetailShaders[mode], material->GetShader()->GetName());
        EXPECT_EQ(61u, material->GetHideFlags());
        EXPECT_FLOAT_EQ(0.375f, material->GetFloat(TerrainShaderProperties::cutoff.index));
    }
    const int32_t firstMaterial = m_Renderer->GetMaterial(0)->GetInstanceID();
    m_Renderer->Cleanup();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(firstMaterial));
}

// Distance 10 over 1000 units and 64 patches reaches two patches each way: collecting fetches the
// 5 x 5 around the camera's patch per mode and drops what the camera left; without collecting
// every non-empty patch is kept, the far ones invisible.
TEST_F(DetailRendererTest, CollectingFetchesOnlyThePatchesAroundTheCamera)
{
    AddDetailShaders();
    FillAllLayers(1);
    Make();
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, true);
    std::set<uint32_t> around;
    for (int z = 30; z <= 34; ++z)
        for (int x = 30; x <= 34; ++x)
            around.insert(uint32_t(x + z * 64));
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(around, Keys(mode)) << mode;
    EXPECT_EQ(1, m_Renderer->GetFrameCounter());
    EXPECT_EQ(0.0f, m_Renderer->GetWaveTime()) << "the world is not playing";

    // From far outside, only the border patches nearest the camera stay.
    m_Camera->ClearIntermediateRenderers();
    m_Renderer.reset(new DetailRenderer(m_Data->GetInstanceID(), Vector3f(5000.0f, -1.0f, -500.0f)));
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, true);
    std::set<uint32_t> border;
    for (int z = 30; z <= 34; ++z)
        border.insert(uint32_t(0 + z * 64));
    EXPECT_EQ(border, Keys(2));

    // Without collecting, every patch of every mode on the first frame.
    m_Renderer.reset(new DetailRenderer(m_Data->GetInstanceID(), Vector3f(-500.0f, -1.0f, -500.0f)));
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, false);
    EXPECT_EQ(64u * 64u, m_Renderer->GetPatchCache(1).size());
    size_t visible = 0;
    for (const auto& node : m_Renderer->GetPatchCache(1))
    {
        const DetailPatchRenderEntry& entry = node.second;
        EXPECT_TRUE(entry.generated);
        visible += entry.visible ? 1 : 0;
        const bool far = entry.x > 34 || entry.y > 34 || entry.x < 28 || entry.y < 28;
        EXPECT_FALSE(far && entry.visible) << entry.x << "," << entry.y;
    }
    EXPECT_GT(visible, 0u);
}

TEST_F(DetailRendererTest, TheDensityIsHeldToZeroToOneBeforeThePatchesAreBuilt)
{
    // The patch under the camera, mode 1, at each density: above 1 builds what 1 builds, below 0
    // what 0 builds (nothing), and a density inside the range thins the patch.
    AddDetailShaders();
    FillAllLayers(4);
    const uint32_t key = 32 + 32 * 64;
    auto verticesAt = [&](float density) {
        m_Camera->ClearIntermediateRenderers();
        Make();
        m_Renderer->Render(*m_Camera, 10.0f, 0, density, true);
        const auto found = m_Renderer->GetPatchCache(1).find(key);
        if (found == m_Renderer->GetPatchCache(1).end() || found->second.mesh == nullptr)
            return 0u;
        return uint32_t(found->second.mesh->GetVertexCount());
    };
    const uint32_t full = verticesAt(1.0f);
    ASSERT_GT(full, 0u);
    EXPECT_EQ(full, verticesAt(2.0f));
    EXPECT_EQ(verticesAt(0.0f), verticesAt(-1.0f));
    EXPECT_LT(verticesAt(0.5f), full);
}

// Each visible patch is drawn as a one-frame mesh renderer of its mode's material with that mode's
// properties: mode 1 does not wave.
TEST_F(DetailRendererTest, VisiblePatchesAreDrawnWithTheirModesPropertiesAndTheLightmaps)
{
    using namespace TerrainShaderProperties;
    AddDetailShaders();
    FillAllLayers(1);
    Make();
    m_Renderer->m_LightmapIndex = 3;
    m_Renderer->m_LightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    m_Renderer->Render(*m_Camera, 10.0f, 4, 1.0f, true);
    IntermediateRendererList& list = m_Camera->GetIntermediateRenderers();
    ASSERT_GT(list.GetCount(), 0u);
    std::set<int32_t> materials;
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        MeshIntermediateRenderer* renderer = static_cast<MeshIntermediateRenderer*>(list.GetNodes()[i].renderer);
        const int32_t material = renderer->GetMaterial(0);
        materials.insert(material);
        int mode = -1;
        for (int m = 0; m < 3; ++m)
            if (m_Renderer->GetMaterial(m)->GetInstanceID() == material)
                mode = m;
        ASSERT_GE(mode, 0);
        EXPECT_EQ(4, renderer->GetLayer());
        EXPECT_EQ(3, renderer->GetLightmapIndex(0));
        EXPECT_EQ(-1, renderer->GetLightmapIndex(1));
        ASSERT_NE(nullptr, renderer->GetOwnProperties());
        const ShaderPropertySheet& sheet = *renderer->GetOwnProperties();
        EXPECT_EQ((std::vector<float>{0.0f, 0.2f, mode == 1 ? 0.0f : 1.5f, 100.0f}), VectorOf(sheet, waveAndDistance)) << mode;
        EXPECT_EQ((std::vector<float>{500.0f, 1.0f, 500.0f, 0.01f}), VectorOf(sheet, cameraPositionName));
        EXPECT_EQ(m_Data->m_DetailDatabase.GetAtlasTexture(), m_Renderer->GetMaterial(mode)->GetTexture(mainTex.index));
    }
    EXPECT_EQ(3u, materials.size()) << "every mode draws";
}

TEST_F(DetailRendererTest, ReloadsDropDirtyPatchesOrAllAndAChangedGridDropsEverything)
{
    AddDetailShaders();
    FillAllLayers(1);
    Make();
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, true);
    ASSERT_EQ(25u, m_Renderer->GetPatchCache(2).size());
    const uint32_t dirtyKey = 31 + 32 * 64;
    Mesh* dirtyMesh = m_Renderer->GetPatchCache(2).at(dirtyKey).mesh;
    const int32_t dirtyMeshID = dirtyMesh->GetInstanceID();
    m_Data->m_DetailDatabase.m_Patches[dirtyKey].dirty = true;
    m_Renderer->ReloadDirtyDetails();
    m_Data->m_DetailDatabase.m_Patches[dirtyKey].dirty = false;
    for (int mode = 0; mode < 3; ++mode)
    {
        EXPECT_EQ(24u, m_Renderer->GetPatchCache(mode).size()) << mode;
        EXPECT_EQ(0u, m_Renderer->GetPatchCache(mode).count(dirtyKey));
    }
    EXPECT_EQ(nullptr, Object::FindByInstanceID(dirtyMeshID)) << "an erased entry's mesh is destroyed";
    m_Renderer->GetPatchEntry(31, 32, 2, 1.0f);
    EXPECT_NE(nullptr, m_Renderer->GetPatchCache(2).at(dirtyKey).mesh) << "rebuilt on its next fetch";

    m_Renderer->ReloadAllDetails();
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_TRUE(m_Renderer->GetPatchCache(mode).empty());

    // A coarser grid: entries keyed by the old grid's patch numbers are not drawn as its own.
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, false);
    ASSERT_EQ(64u * 64u, m_Renderer->GetPatchCache(2).size());
    m_Data->m_DetailDatabase.SetDetailResolution(16, 8);
    m_Renderer->ReloadDirtyDetails();
    EXPECT_TRUE(m_Renderer->GetPatchCache(2).empty());
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, false);
    EXPECT_TRUE(m_Renderer->GetPatchCache(2).empty()) << "the new grid's patches are empty";
}

// The smallest grids, seen from over the terrain's centre with a distance that reaches every
// patch: none fetches and draws nothing, a single patch covering the whole terrain is fetched and
// drawn in every mode, and two by two are all fetched.
TEST_F(DetailRendererTest, TheSmallestDetailGridsAreFetchedWholeAndDrawn)
{
    AddDetailShaders();
    for (int patchCount : {0, 1, 2})
    {
        m_Camera->ClearIntermediateRenderers();
        m_Data->m_DetailDatabase.SetDetailResolution(patchCount, 8);
        if (patchCount > 0)
            FillAllLayers(1);
        Make();
        m_Renderer->Render(*m_Camera, 2000.0f, 0, 1.0f, true);
        std::set<uint32_t> every;
        for (int key = 0; key < patchCount * patchCount; ++key)
            every.insert(uint32_t(key));
        size_t visible = 0;
        for (int mode = 0; mode < 3; ++mode)
        {
            EXPECT_EQ(every, Keys(mode)) << patchCount << " mode " << mode;
            for (const auto& node : m_Renderer->GetPatchCache(mode))
                visible += node.second.visible ? 1 : 0;
        }
        IntermediateRendererList& list = m_Camera->GetIntermediateRenderers();
        EXPECT_EQ(visible, list.GetCount()) << patchCount;
        std::set<int32_t> materials;
        for (size_t i = 0; i < list.GetCount(); ++i)
            materials.insert(static_cast<MeshIntermediateRenderer*>(list.GetNodes()[i].renderer)->GetMaterial(0));
        EXPECT_EQ(patchCount > 0 ? 3u : 0u, materials.size()) << patchCount;
    }
}

TEST_F(DetailRendererTest, ATerrainWithoutPatchesOnlyCountsTheFrame)
{
    AddDetailShaders();
    m_Data->m_DetailDatabase.SetDetailResolution(0, 8);
    Make();
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, true);
    m_Renderer->Render(*m_Camera, 10.0f, 0, 1.0f, true);
    EXPECT_EQ(2, m_Renderer->GetFrameCounter());
    EXPECT_EQ(0u, m_Camera->GetIntermediateRenderers().GetCount());
}
} // namespace
