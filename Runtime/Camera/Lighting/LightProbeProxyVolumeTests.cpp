// Light probe proxy volumes: the grid from density and custom resolutions, the box without
// renderers, the setters' change test, and the manager's pass (binding indices, the coefficient
// texture's size and texels in both packings, a texture that cannot be sized); and the list of
// enabled light probe groups.
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
const bool g_VolumeClassForTests = AddCoreClassHookInstallerForTests(&LightProbeProxyVolume::InstallClassHooks);
const bool g_GroupClassForTests = AddCoreClassHookInstallerForTests(&LightProbeGroup::InstallClassHooks);
const bool g_VolumeProbesClassForTests = AddCoreClassHookInstallerForTests(&LightProbes::InstallClassHooks);
const bool g_VolumeSettingsClassForTests = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);

TEST(ProbeVolumeGrid, DensityRoundsToTheNearestPowerOfTwoAndClamps)
{
    struct Case
    {
        float size;
        float density;
        uint32_t resolution;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {10.0f, 0.25f, 4},  {18.0f, 0.25f, 4},  {300.0f, 0.25f, 32}, {20.0f, 0.25f, 4}, {0.0f, 0.25f, 1},
        {1e30f, 1.0f, 32},  {nan, 0.25f, 1},    {4294967296.0f, 1.0f, 32}, {-5.0f, 1.0f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.resolution, ProbeVolumeResolutionFromDensity(c.size, c.density)) << c.size;
    EXPECT_EQ(1u, GetProbeVolumeFillJobCount(16));
    EXPECT_EQ(2u, GetProbeVolumeFillJobCount(128));
    EXPECT_EQ(3u, GetProbeVolumeFillJobCount(129));
    EXPECT_EQ(512u, GetProbeVolumeFillJobCount(32768));
}

class ProbeVolumeTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        ProbeVolumeManager::Initialize();
    }
    void TearDown() override
    {
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        LightingTest::TearDown();
        ProbeVolumeManager::Cleanup();
    }
    LightProbeProxyVolume* NewVolume(GameObject*& host, const Vector3f& position = Vector3f(0, 0, 0))
    {
        host = NewGameObject(position);
        LightProbeProxyVolume* volume =
            static_cast<LightProbeProxyVolume*>(AddComponentTo(*host, g_LightProbeProxyVolumeClassRecord));
        volume->AfterLoad(0);
        return volume;
    }
    // Four probes and one cell whose zero matrix puts every position on corner 3; every probe
    // carries red (1, 2, 3, 4, 0, 0, 5, 0, 0) and green and blue all 1.
    void InstallProbes()
    {
        LightmapSettings* settings = static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
        SetGlobalManager(kLightmapSettingsSlot, settings);
        LightProbes* probes = static_cast<LightProbes*>(NewObjectOf(g_LightProbesClassRecord));
        LightProbeData data;
        for (int i = 0; i < 4; ++i)
            data.m_Positions.push_back(Vector3f(static_cast<float>(i), 0, 0));
        Tetrahedron cell;
        std::memset(&cell, 0, sizeof(cell));
        const int32_t indices[4] = {0, 1, 2, 3};
        std::memcpy(cell.indices, indices, sizeof(indices));
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        probes->SetData(data);
        SphericalHarmonicsL2 sh[4];
        const float red[9] = {1, 2, 3, 4, 0, 0, 5, 0, 0};
        for (SphericalHarmonicsL2& probe : sh)
        {
            for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
                probe.sh[k] = k < 9 ? red[k] : 1.0f;
        }
        probes->SetBakedCoefficients(sh, 4);
        settings->SetLightProbes(probes);
    }
    void SupportVolumes(bool nativeFloatFormat)
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.has3DTextures = true;
        caps.shaderCaps = 50;
        caps.supportsTextureFormat[6] = nativeFloatFormat ? 1 : 0;
        caps.supportsTextureFormat[20] = 1;
    }
    static void UseCustomGrid(LightProbeProxyVolume& volume, uint32_t x, uint32_t y, uint32_t z)
    {
        volume.SetBoundingBoxMode(kCustomBox);
        volume.SetSizeCustom(Vector3f(4, 2, 2));
        volume.SetResolutionMode(1);
        volume.SetGridResolution(0, x);
        volume.SetGridResolution(1, y);
        volume.SetGridResolution(2, z);
    }

    GraphicsCaps m_SavedCaps;
};

TEST_F(ProbeVolumeTest, ScaledAndCustomGridsAndTheUnitBoxWithoutRenderers)
{
    GameObject* host = nullptr;
    LightProbeProxyVolume* volume = NewVolume(host);
    // No renderer asks for the volume: the fitted custom box is the unit box.
    volume->SetBoundingBoxMode(kCustomBox);
    volume->ComputeBounds();
    EXPECT_EQ(1.0f, volume->GetSizeCustom().x);
    EXPECT_EQ(0.0f, volume->GetOriginCustom().z);
    EXPECT_FLOAT_EQ(0.5f, volume->GetWorldBoundsExtent().y);

    // A 10-unit box under a local scale of -2 is 20 long: n = 5, resolution 4.
    static_cast<Transform*>(host->GetTransformComponent())->SetLocalScale(Vector3f(-2, 1, 1));
    volume->SetSizeCustom(Vector3f(10, 18, 300));
    volume->ComputeBounds();
    volume->ComputeResolution();
    EXPECT_EQ(4u, volume->GetEffectiveResolution(0));
    EXPECT_EQ(4u, volume->GetEffectiveResolution(1));
    EXPECT_EQ(32u, volume->GetEffectiveResolution(2));

    volume->SetResolutionMode(1);
    volume->SetGridResolution(0, 0);
    volume->SetGridResolution(1, 7);
    volume->SetGridResolution(2, 64);
    volume->ComputeResolution();
    EXPECT_EQ(1u, volume->GetEffectiveResolution(0));
    EXPECT_EQ(7u, volume->GetEffectiveResolution(1));
    EXPECT_EQ(32u, volume->GetEffectiveResolution(2));
    // The stored values stay as set; only the consistency check clamps them.
    EXPECT_EQ(64u, volume->GetGridResolution(2));
    volume->CheckConsistency();
    EXPECT_EQ(1u, volume->GetGridResolution(0));
    EXPECT_EQ(32u, volume->GetGridResolution(2));
}

// A renderer asking for the volume fits the custom box around all eight corners of its bounds:
// centre (2, 0, 0) and half sizes (1, 2, 3) give a box of 2 x 4 x 6 about (2, 0, 0).
TEST_F(ProbeVolumeTest, TheFittedCustomBoxHoldsEveryCornerOfACountingRenderer)
{
    GameObject* host = nullptr;
    LightProbeProxyVolume* volume = NewVolume(host);
    TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
    renderer->localBounds = AABB(Vector3f(2, 0, 0), Vector3f(1, 2, 3));
    renderer->GetRendererData().lightProbeUsage = kLightProbeUsageProxyVolume;
    host->AppendComponentPair(*renderer);
    volume->SetBoundingBoxMode(kCustomBox);
    volume->ComputeBounds();
    EXPECT_EQ(Vector3f(2, 4, 6), volume->GetSizeCustom());
    EXPECT_EQ(Vector3f(2, 0, 0), volume->GetOriginCustom());
}

// A renderer without a volume of its own whose override names no game object (none, or an object of
// another class) is bound to no volume.
TEST_F(ProbeVolumeTest, AnOverrideNamingNoGameObjectBindsNoVolume)
{
    GameObject* owner = NewGameObject();
    TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
    renderer->GetRendererData().lightProbeUsage = kLightProbeUsageProxyVolume;
    owner->AppendComponentPair(*renderer);
    ProbeVolumeBindingArray bindings;
    bindings.enabled = 1;
    for (const int32_t overrideID : {0, renderer->GetInstanceID()})
    {
        renderer->SetLightProbeVolumeOverride(overrideID);
        EXPECT_EQ(-1, GetProbeVolumeIndex(bindings, *renderer)) << overrideID;
    }
}

TEST_F(ProbeVolumeTest, SettersFlagOnlyChangesAndNaNAlways)
{
    GameObject* host = nullptr;
    LightProbeProxyVolume* volume = NewVolume(host);
    EXPECT_TRUE(volume->IsDirty());
    volume->ClearDirty();
    volume->SetProbeDensity(0.25f);
    volume->SetRefreshMode(kRefreshOnChange);
    volume->SetOriginCustom(Vector3f(0, 0, 0));
    EXPECT_FALSE(volume->IsDirty());
    for (int pass = 0; pass < 2; ++pass)
    {
        volume->SetProbeDensity(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(volume->IsDirty()) << pass;
        volume->ClearDirty();
    }
    volume->SetOriginCustom(Vector3f(0, 0, 1));
    EXPECT_TRUE(volume->IsDirty());
    EXPECT_EQ(1.0f, volume->GetOriginCustom().z);
}

TEST_F(ProbeVolumeTest, TheManagerFillsTheCoefficientTextureInTheDevicesPacking)
{
    InstallProbes();
    for (bool native : {true, false})
    {
        SupportVolumes(native);
        GameObject* host = nullptr;
        LightProbeProxyVolume* volume = NewVolume(host);
        UseCustomGrid(*volume, 4, 2, 2);
        GetProbeVolumeManager()->Update();
        EXPECT_FALSE(volume->IsDirty());
        Texture3D* texture = volume->GetCurrentTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(16, texture->GetDataWidth());
        EXPECT_EQ(2, texture->GetDataHeight());
        EXPECT_EQ(2, texture->GetDepth());
        EXPECT_STREQ("LPPV_SHCoefficients", texture->GetName());
        const float* texels = reinterpret_cast<const float*>(texture->GetPixelData());
        ASSERT_NE(nullptr, texels);
        // Probe (3, 1, 1): red at 3 + 16 (1 + 2), green 4 columns on, blue 8.
        const float* red = texels + 4 * 51;
        const float* green = texels + 4 * 55;
        const float nativeRed[4] = {4, 2, 3, -4};
        const float otherRed[4] = {-4, 4, 2, 3};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(native ? nativeRed[i] : otherRed[i], red[i]) << native << " " << i;
        // Green is 1 in every coefficient: its folded constant 1 - 1 is 0.
        EXPECT_EQ(0.0f, native ? green[3] : green[0]);
        EXPECT_EQ(1.0f, native ? green[0] : green[1]);
        // Columns 12-15 are never written.
        uint32_t untouched;
        std::memcpy(&untouched, texels + 4 * 12, sizeof(untouched));
        EXPECT_EQ(0xCDCDCDCDu, untouched);

        const ProbeVolumeBinding& binding = GetProbeVolumeManager()->GetBindings().bindings[volume->GetBindingIndex()];
        EXPECT_EQ(texture->GetTextureID(), binding.shTexture);
        EXPECT_EQ(1.0f / 16.0f, binding.paramsZ);
        EXPECT_EQ(2.0f, binding.boundsExtent.x);
        EXPECT_EQ(1, binding.localSpace);
        volume->SetEnabled(false);
    }
}

TEST_F(ProbeVolumeTest, ADisabledVolumeLeavesItsIndexToTheNextAndUnsizableTexturesAreNotWritten)
{
    InstallProbes();
    SupportVolumes(true);
    GameObject* first = nullptr;
    GameObject* second = nullptr;
    LightProbeProxyVolume* a = NewVolume(first);
    LightProbeProxyVolume* b = NewVolume(second);
    UseCustomGrid(*a, 2, 2, 2);
    UseCustomGrid(*b, 2, 2, 2);
    GetProbeVolumeManager()->Update();
    EXPECT_EQ(0, a->GetBindingIndex());
    EXPECT_EQ(1, b->GetBindingIndex());
    a->SetEnabled(false);
    GetProbeVolumeManager()->Update();
    EXPECT_EQ(-1, a->GetBindingIndex());
    EXPECT_EQ(0, b->GetBindingIndex());
    EXPECT_EQ(1u, GetProbeVolumeManager()->GetBindings().bindings.size());

    // Three columns of probes make a 12-texel-wide texture, which a volume texture cannot be.
    UseCustomGrid(*b, 3, 2, 2);
    LogCapture log;
    GetProbeVolumeManager()->Update();
    EXPECT_EQ(2, log.Count("Texture3D has non-power of two size (12x2x2)"));
    EXPECT_FALSE(b->IsDirty());
    ProbeVolumeBinding defaults;
    defaults.InitDefault();
    const ProbeVolumeBinding& binding = GetProbeVolumeManager()->GetBindings().bindings[0];
    EXPECT_EQ(defaults.shTexture, binding.shTexture);
    EXPECT_TRUE(std::isinf(binding.boundsExtent.x));
}

TEST_F(ProbeVolumeTest, WithoutLightProbesNothingIsFilledAndVolumesStayDirty)
{
    SupportVolumes(true);
    GameObject* host = nullptr;
    LightProbeProxyVolume* volume = NewVolume(host);
    UseCustomGrid(*volume, 2, 2, 2);
    GetProbeVolumeManager()->Update();
    EXPECT_EQ(0, GetProbeVolumeManager()->GetBindings().enabled);
    EXPECT_TRUE(volume->IsDirty());
    EXPECT_EQ(nullptr, volume->GetCurrentTexture());
    InstallProbes();
    GetProbeVolumeManager()->Update();
    EXPECT_FALSE(volume->IsDirty());
    EXPECT_NE(nullptr, volume->GetCurrentTexture());
    // A change of the probe data marks refresh-on-change volumes only.
    volume->SetRefreshMode(kRefreshOnRequest);
    volume->ClearDirty();
    GetLightProbes()->ClearBakedCoefficients();
    EXPECT_FALSE(volume->IsDirty());
    volume->SetRefreshMode(kRefreshOnChange);
    volume->ClearDirty();
    GetLightProbes()->ClearBakedCoefficients();
    EXPECT_TRUE(volume->IsDirty());
}

TEST_F(ProbeVolumeTest, EnabledGroupsAreListedInTheOrderTheyWereEnabled)
{
    std::vector<LightProbeGroup*> groups;
    for (int i = 0; i < 3; ++i)
    {
        GameObject* host = NewGameObject();
        LightProbeGroup* group = static_cast<LightProbeGroup*>(AddComponentTo(*host, g_LightProbeGroupClassRecord));
        group->AfterLoad(0);
        groups.push_back(group);
    }
    auto walk = [] {
        std::vector<LightProbeGroup*> order;
        const LightProbeGroupNode& head = GetLightProbeGroupList();
        for (const LightProbeGroupNode* node = head.next; node != &head; node = node->next)
            order.push_back(node->owner);
        return order;
    };
    EXPECT_EQ((std::vector<LightProbeGroup*>{groups[0], groups[1], groups[2]}), walk());
    groups[1]->SetEnabled(false);
    EXPECT_FALSE(groups[1]->GetListNode().IsLinked());
    groups[1]->SetEnabled(false);
    groups[1]->SetEnabled(true);
    EXPECT_EQ((std::vector<LightProbeGroup*>{groups[0], groups[2], groups[1]}), walk());
    for (LightProbeGroup* group : groups)
        group->SetEnabled(false);
    EXPECT_TRUE(walk().empty());
}
} // namespace
