// The terrain's per-camera renderer sets: made on request for cameras that draw its layer, kept
// while asked for within 100 frames, dropped on a data change or flag 8, and handed the lightmap
// indices, scale-offsets and property block as they change.
#include "Runtime/Terrain/Terrain.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
const bool g_TerrainSetCameraClass = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

class TerrainRendererSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        m_PreviousTime = GetGlobalManagerOrNull(kTimeManagerSlot);
        m_Time = static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->AfterLoad(kAfterLoadCreatedByCode);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        m_Terrain = static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        m_Terrain->SetTerrainData(m_Data->GetInstanceID());
        for (Camera*& camera : m_Cameras)
        {
            camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            ASSERT_NE(nullptr, camera);
            camera->SetCullingMask(~0u);
        }
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Terrain);
        DestroyObjectNow(m_Data);
        for (Camera* camera : m_Cameras)
            DestroyObjectNow(camera);
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        DestroyObjectNow(m_Time);
    }
    void AdvanceTo(int frame)
    {
        while (m_Time->GetFrameCount() < frame)
            m_Time->Update();
        ASSERT_EQ(frame, m_Time->GetFrameCount());
    }

    Object* m_PreviousTime = nullptr;
    TimeManager* m_Time = nullptr;
    Terrain* m_Terrain = nullptr;
    TerrainData* m_Data = nullptr;
    Camera* m_Cameras[2] = {};
};

TEST_F(TerrainRendererSetTest, ASetAskedForInFrameTenLastsThroughFrameOneHundredTen)
{
    AdvanceTo(10);
    TerrainRendererSet* set = m_Terrain->GetRenderersForCamera(*m_Cameras[0], true);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(m_Cameras[0], set->camera);
    EXPECT_NE(nullptr, set->terrainRenderer);
    ASSERT_NE(nullptr, set->treeRenderer);
    EXPECT_TRUE(set->treeRenderer->IsInert()) << "data without tree prototypes draws no trees";
    EXPECT_NE(nullptr, set->detailRenderer);
    EXPECT_EQ(10u, set->lastUsedFrame);
    EXPECT_EQ(set, m_Terrain->GetRenderersForCamera(*m_Cameras[0], false)) << "found again, not made twice";

    AdvanceTo(60);
    ASSERT_NE(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[1], true));
    EXPECT_EQ(2u, m_Terrain->m_RendererSets.size());
    AdvanceTo(110);
    m_Terrain->CleanupUnusedRenderers();
    EXPECT_EQ(2u, m_Terrain->m_RendererSets.size());
    AdvanceTo(111);
    m_Terrain->CleanupUnusedRenderers();
    ASSERT_EQ(1u, m_Terrain->m_RendererSets.size());
    EXPECT_EQ(m_Cameras[1], m_Terrain->m_RendererSets[0].camera) << "the later set moved down";
    AdvanceTo(161);
    m_Terrain->CleanupUnusedRenderers();
    EXPECT_TRUE(m_Terrain->m_RendererSets.empty());
}

TEST_F(TerrainRendererSetTest, NoSetForACameraWithoutTheLayerOrWithoutDataOrWhenNotAsked)
{
    m_Cameras[0]->SetCullingMask(~1u);
    EXPECT_EQ(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[0], true)) << "layer 0 is not drawn";
    EXPECT_EQ(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[1], false));
    EXPECT_TRUE(m_Terrain->m_RendererSets.empty());
    m_Terrain->SetTerrainData(0);
    EXPECT_EQ(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[1], true));
    EXPECT_TRUE(m_Terrain->m_RendererSets.empty());
}

TEST_F(TerrainRendererSetTest, DataChangesDropOrWaitForTheNextPass)
{
    ASSERT_NE(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[0], true));
    m_Terrain->SetTerrainData(m_Data->GetInstanceID());
    EXPECT_EQ(1u, m_Terrain->m_RendererSets.size()) << "the same reference flushes nothing";
    m_Terrain->OnTerrainDataChanged(kTerrainChangedHeightmap | kTerrainChangedDelayedHeightmapUpdate);
    EXPECT_EQ(1u, m_Terrain->m_RendererSets.size());
    EXPECT_EQ(5, m_Terrain->m_PendingChangeFlags);
    // A resolution change read at the next pass rebuilds the nodes for the new level count.
    HeightmapSetResolution(m_Data->m_Heightmap, 65);
    m_Terrain->ApplyPendingChanges();
    EXPECT_EQ(0, m_Terrain->m_PendingChangeFlags);
    ASSERT_EQ(1u, m_Terrain->m_RendererSets.size());
    EXPECT_EQ(2, m_Terrain->m_RendererSets[0].terrainRenderer->m_LevelCount);
    EXPECT_EQ(size_t(16 + 4 + 1), m_Terrain->m_RendererSets[0].terrainRenderer->GetNodeCount());

    m_Terrain->OnTerrainDataChanged(kTerrainChangedFlushEverythingImmediately);
    EXPECT_TRUE(m_Terrain->m_RendererSets.empty());
    EXPECT_EQ(0, m_Terrain->m_PendingChangeFlags) << "8 is not recorded";

    ASSERT_NE(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[0], true));
    TerrainData* other = NewTerrainData();
    m_Terrain->SetTerrainData(other->GetInstanceID());
    EXPECT_TRUE(m_Terrain->m_RendererSets.empty());
    ASSERT_NE(nullptr, m_Terrain->GetRenderersForCamera(*m_Cameras[0], true));
    DestroyObjectNow(other);
    m_Terrain->ApplyPendingChanges();
    EXPECT_TRUE(m_Terrain->m_RendererSets.empty()) << "data that went away flushes the sets";
}

TEST_F(TerrainRendererSetTest, LightmapSettingsReachTheHeightmapAndDetailRenderers)
{
    m_Terrain->SetLightmapIndices(0x00030002u);
    m_Terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 1);
    m_Terrain->m_DynamicUVST = Vector4f(2.0f, 2.0f, 0.1f, 0.1f);
    TerrainRendererSet* set = m_Terrain->GetRenderersForCamera(*m_Cameras[0], true);
    ASSERT_NE(nullptr, set);
    const TerrainRenderer& renderer = *set->terrainRenderer;
    EXPECT_EQ(2, renderer.m_BakedLightmapIndex);
    EXPECT_EQ(3, renderer.m_RealtimeLightmapIndex);
    EXPECT_FLOAT_EQ(1.0f, renderer.m_RealtimeLightmapScaleOffset.x);
    EXPECT_FLOAT_EQ(1.0f, renderer.m_RealtimeLightmapScaleOffset.y);
    EXPECT_FLOAT_EQ(0.3f, renderer.m_RealtimeLightmapScaleOffset.z);
    EXPECT_FLOAT_EQ(0.05f, renderer.m_RealtimeLightmapScaleOffset.w);

    m_Terrain->SetLightmapIndex(-1, 1);
    EXPECT_EQ(-1, renderer.m_RealtimeLightmapIndex);
    EXPECT_EQ(2, renderer.m_BakedLightmapIndex);
    m_Terrain->SetLightmapScaleOffset(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), 0);
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), renderer.m_BakedLightmapScaleOffset);
    m_Terrain->SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(Vector4f(2.0f, 2.0f, 0.1f, 0.1f), renderer.m_RealtimeLightmapScaleOffset);

    // The detail renderer keeps the same pair and scale-offsets, the realtime index none now.
    ASSERT_NE(nullptr, set->detailRenderer);
    const DetailRenderer& details = *set->detailRenderer;
    EXPECT_EQ(2, details.m_LightmapIndex);
    EXPECT_EQ(0xFFFF, details.m_RealtimeLightmapIndex);
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), details.m_LightmapScaleOffset);
    EXPECT_EQ(Vector4f(2.0f, 2.0f, 0.1f, 0.1f), details.m_RealtimeLightmapScaleOffset);
    TerrainRendererSet* other = m_Terrain->GetRenderersForCamera(*m_Cameras[1], true);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(2, other->detailRenderer->m_LightmapIndex) << "a new set starts from the terrain's settings";
    EXPECT_EQ(Vector4f(2.0f, 2.0f, 0.1f, 0.1f), other->detailRenderer->m_RealtimeLightmapScaleOffset);
}

// A patch mesh keeps the density it was built with: a new density and a heightmap change drop the
// detail renderers' entries; a patch's changed counts drop that patch's.
TEST_F(TerrainRendererSetTest, DensityHeightmapAndDetailLayerChangesReachTheDetailRenderers)
{
    DetailDatabase& grass = m_Data->m_DetailDatabase;
    grass.SetDetailResolution(2, 8);
    TerrainRendererSet* set = m_Terrain->GetRenderersForCamera(*m_Cameras[0], true);
    ASSERT_NE(nullptr, set);
    DetailRenderer& details = *set->detailRenderer;
    const auto entries = [&details] { return details.GetPatchCache(2).size(); };
    const auto fetchAll = [&details] {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                details.GetPatchEntry(x, y, 2, 1.0f);
    };
    fetchAll();
    ASSERT_EQ(4u, entries());
    m_Terrain->SetDetailObjectDensity(0.5f);
    EXPECT_EQ(0u, entries());
    fetchAll();
    m_Terrain->SetDetailObjectDensity(2.0f);
    EXPECT_EQ(0u, entries()) << "held to 1, still a change";
    fetchAll();
    m_Terrain->SetDetailObjectDensity(7.0f);
    EXPECT_EQ(4u, entries()) << "1 again: no change";

    grass.m_Patches[3].dirty = true;
    m_Terrain->OnTerrainDataChanged(kTerrainChangedRemoveDirtyDetailsImmediately);
    grass.m_Patches[3].dirty = false;
    EXPECT_EQ(3u, entries()) << "only the dirty patch, at once";

    m_Terrain->OnTerrainDataChanged(kTerrainChangedHeightmap);
    EXPECT_EQ(3u, entries()) << "waits for the next pass";
    m_Terrain->ApplyPendingChanges();
    EXPECT_EQ(0u, entries());
}
TEST_F(TerrainRendererSetTest, TheSplatBlockIsTheTerrainsOwnCopyHandedToItsRenderers)
{
    FastPropertyName tint;
    tint.Init("_TerrainTint");
    ShaderPropertySheet* block = ShaderPropertySheet::Create(kMemShader);
    block->SetFloat(tint.index, 2.0f);
    TerrainRendererSet* set = m_Terrain->GetRenderersForCamera(*m_Cameras[0], true);
    ASSERT_NE(nullptr, set);

    m_Terrain->SetSplatMaterialPropertyBlock(block);
    ShaderPropertySheet* own = m_Terrain->m_SplatMaterialPropertyBlock;
    ASSERT_NE(nullptr, own);
    EXPECT_NE(block, own) << "a copy, not the caller's sheet";
    EXPECT_EQ(own, set->terrainRenderer->m_SplatPropertyBlock);
    EXPECT_EQ(1, own->GetRefCount()) << "the renderers hold no reference";

    block->SetFloat(tint.index, 3.0f);
    m_Terrain->SetSplatMaterialPropertyBlock(block);
    EXPECT_EQ(own, m_Terrain->m_SplatMaterialPropertyBlock) << "the sole holder copies in place";

    own->AddRef(); // a patch drawn this frame still holds it
    block->SetFloat(tint.index, 4.0f);
    m_Terrain->SetSplatMaterialPropertyBlock(block);
    EXPECT_NE(own, m_Terrain->m_SplatMaterialPropertyBlock);
    EXPECT_EQ(m_Terrain->m_SplatMaterialPropertyBlock, set->terrainRenderer->m_SplatPropertyBlock);
    EXPECT_EQ(1, own->GetRefCount()) << "the terrain let go of the old sheet";
    own->Release();

    ShaderPropertySheet* out = ShaderPropertySheet::Create(kMemShader);
    m_Terrain->GetSplatMaterialPropertyBlock(*out);
    EXPECT_TRUE(out->HasProperty(tint.index));
    m_Terrain->SetSplatMaterialPropertyBlock(nullptr);
    EXPECT_EQ(nullptr, m_Terrain->m_SplatMaterialPropertyBlock);
    EXPECT_EQ(nullptr, set->terrainRenderer->m_SplatPropertyBlock);
    m_Terrain->GetSplatMaterialPropertyBlock(*out);
    EXPECT_FALSE(out->HasProperty(tint.index)) << "emptied without a block";
    out->Release();
    block->Release();
}
TEST_F(TerrainRendererSetTest, ADelayedHeightEditReachesTheRenderersWhenApplied)
{
    TerrainRendererSet* set = m_Terrain->GetRenderersForCamera(*m_Cameras[0], true);
    ASSERT_NE(nullptr, set);
    TerrainRenderer& renderer = *set->terrainRenderer;
    const float before = renderer.GetRoot().m_WorldBounds.GetMax().y;
    std::vector<float> raised(33 * 33, 1.0f);
    m_Data->m_Heightmap.m_Scale = Vector3f(1.0f, 10.0f, 1.0f);
    HeightmapSetHeights(m_Data->m_Heightmap, 0, 0, 33, 33, raised.data(), true);
    // What the data's users hear; this terrain has no game object to be one.
    m_Terrain->OnTerrainDataChanged(kTerrainChangedDelayedHeightmapUpdate);
    m_Terrain->ApplyPendingChanges();
    EXPECT_TRUE(std::isinf(renderer.GetRoot().m_MaxError)) << "the delayed patches wait with an infinite error";
    EXPECT_EQ(before, renderer.GetRoot().m_WorldBounds.GetMax().y);

    m_Terrain->ApplyDelayedHeightmapModification();
    EXPECT_FALSE(std::isinf(renderer.GetRoot().m_MaxError));
    EXPECT_NEAR(10.0f, renderer.GetRoot().m_WorldBounds.GetMax().y, 0.001f) << "the bounds follow the new heights";
    EXPECT_NE(0, renderer.GetRoot().flags & kPatchVerticesDirty);
}
} // namespace
