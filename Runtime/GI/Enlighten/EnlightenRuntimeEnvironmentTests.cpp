// The environment cube the runtime manager sends the kit, from real render settings, on a recording
// update manager.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIEnvironment.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/Testing/RecordingUpdateManager.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/GI/Testing/RecordingRuntimeManagerTest.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const bool g_GIEnvironmentSettingsClassForTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

// sRGB to linear as written out for the test: the curve below 1, the 2.2 power above.
float ExpectedLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return v == 1.0f ? 1.0f : std::pow(v, 2.2f);
}

float Quantised(float v)
{
    const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<float>(static_cast<int>(c * 255.0f + 0.5f)) / 255.0f;
}

class EnlightenRuntimeEnvironmentTest : public RecordingRuntimeManagerTest<LightingTestFixtures::LightingTest>
{
protected:
    void SetUp() override
    {
        RecordingRuntimeManagerTest::SetUp();
        m_RenderSettings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
        m_RenderSettings->ResetToDefaults();
        SetGlobalManager(kRenderSettingsSlot, m_RenderSettings);
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        RecordingRuntimeManagerTest::TearDown();
    }
    // Every texel of the face holds {r, g, b, 1} of the linear colour.
    void ExpectFace(int face, const float rgb[3])
    {
        const int n = Kit().environmentFaceSize;
        ASSERT_EQ(static_cast<size_t>(n) * n * 6 * 4, Kit().environment.size());
        for (int t = 0; t < n * n; ++t)
        {
            const float* texel = &Kit().environment[(static_cast<size_t>(face) * n * n + t) * 4];
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(rgb[c], texel[c], 1e-6f) << "face " << face << " texel " << t << " channel " << c;
            ASSERT_EQ(1.0f, texel[3]);
        }
    }

    RenderSettings* m_RenderSettings = nullptr;
};

TEST_F(EnlightenRuntimeEnvironmentTest, ThreeColourAmbientGivesEquatorSidesSkyTopAndGroundBottom)
{
    m_RenderSettings->m_AmbientMode = 1;
    m_RenderSettings->m_AmbientSkyColor = ColorRGBA(0.8f, 0.6f, 0.4f, 1.0f);
    m_RenderSettings->m_AmbientEquatorColor = ColorRGBA(0.2f, 1.5f, 0.0f, 1.0f);
    m_RenderSettings->m_AmbientGroundColor = ColorRGBA(0.1f, 0.05f, 0.3f, 1.0f);
    m_Manager->Update(m_Settings);
    ASSERT_EQ(1, Kit().Count("SetEnvironmentCubeMap"));
    EXPECT_EQ(1, Kit().Count("EnvironmentChanged"));
    EXPECT_EQ(kGIEnvironmentDefaultResolution, Kit().environmentFaceSize);
    const ColorRGBA& sky = m_RenderSettings->m_AmbientSkyColor;
    const ColorRGBA& equator = m_RenderSettings->m_AmbientEquatorColor;
    const ColorRGBA& ground = m_RenderSettings->m_AmbientGroundColor;
    // The colours go through bytes first, so the equator's 1.5 is clamped to 1.
    const float e[3] = {ExpectedLinear(Quantised(equator.r)), 1.0f, ExpectedLinear(Quantised(equator.b))};
    const float s[3] = {ExpectedLinear(Quantised(sky.r)), ExpectedLinear(Quantised(sky.g)), ExpectedLinear(Quantised(sky.b))};
    const float g[3] = {ExpectedLinear(Quantised(ground.r)), ExpectedLinear(Quantised(ground.g)),
                        ExpectedLinear(Quantised(ground.b))};
    const float* faces[6] = {e, e, s, g, e, e};
    for (int face = 0; face < 6; ++face)
        ExpectFace(face, faces[face]);

    // The same settings again send nothing; a request sends the same cube again.
    m_Manager->Update(m_Settings);
    EXPECT_EQ(1, Kit().Count("SetEnvironmentCubeMap"));
    m_Manager->RequestEnvironmentUpdate();
    m_Manager->Update(m_Settings);
    EXPECT_EQ(2, Kit().Count("SetEnvironmentCubeMap"));
    ExpectFace(2, s);
}

TEST_F(EnlightenRuntimeEnvironmentTest, FlatAmbientAndAnUnresolvedSkyboxGiveTheSkyColourEverywhere)
{
    // Flat: no byte step, so 1.5 takes the 2.2 power.
    m_RenderSettings->m_AmbientMode = 3;
    m_RenderSettings->m_AmbientSkyColor = ColorRGBA(1.5f, 0.5f, 0.02f, 0.25f);
    m_Manager->Update(m_Settings);
    ASSERT_EQ(1, Kit().Count("SetEnvironmentCubeMap"));
    const float flat[3] = {std::pow(1.5f, 2.2f), ExpectedLinear(0.5f), 0.02f / 12.92f};
    EXPECT_NEAR(2.44f, flat[0], 1e-3f);
    const int n = Kit().environmentFaceSize;
    for (int t = 0; t < 6 * n * n; ++t)
    {
        const float* texel = &Kit().environment[static_cast<size_t>(t) * 4];
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(flat[c], texel[c], 1e-5f) << t;
        ASSERT_EQ(0.25f, texel[3]);
    }

    // Skybox mode whose material does not resolve: the same flat cube, under a new key.
    m_RenderSettings->m_AmbientMode = 0;
    m_RenderSettings->SetSkyboxMaterial(nullptr);
    m_Manager->Update(m_Settings);
    ASSERT_EQ(2, Kit().Count("SetEnvironmentCubeMap"));
    EXPECT_NEAR(flat[1], Kit().environment[5 * n * n * 4 + 1], 1e-5f);
}

TEST_F(EnlightenRuntimeEnvironmentTest, BakedEnvironmentLightingClearsTheKitsEnvironmentOnce)
{
    m_RenderSettings->m_AmbientMode = 1;
    m_Manager->Update(m_Settings);
    ASSERT_EQ(1, Kit().Count("SetEnvironmentCubeMap"));
    GIRuntimeSettings baked = m_Settings;
    baked.environmentLightingMode = 1;
    m_Manager->Update(baked);
    EXPECT_EQ(1, Kit().Count("ClearEnvironment"));
    EXPECT_EQ(2, Kit().Count("EnvironmentChanged"));
    EXPECT_EQ(Hash128(), m_Manager->GetEnvironmentKey());
    m_Manager->Update(baked);
    EXPECT_EQ(1, Kit().Count("ClearEnvironment"));
    // Without baked lightmaps the environment is real-time again whatever the mode says.
    baked.enableBakedLightmaps = false;
    m_Manager->Update(baked);
    EXPECT_EQ(2, Kit().Count("SetEnvironmentCubeMap"));
}

TEST(GIEnvironmentFace, ConvertsByteAndFloatImagesWithTheIntensityInGammaSpace)
{
    float buffer[6 * 4 * 4] = {};
    PixelImage bytes(2, 2, kTexFormatARGB32);
    bytes.Clear(ColorRGBA32(51, 102, 255, 7));
    ConvertEnvironmentFace(bytes, 1, buffer, 2.0f, true);
    const float* texel = buffer + 4 * 4;
    EXPECT_NEAR(ExpectedLinear(51.0f / 255.0f * 2.0f), texel[0], 1e-6f);
    EXPECT_NEAR(ExpectedLinear(102.0f / 255.0f * 2.0f), texel[1], 1e-6f);
    EXPECT_NEAR(ExpectedLinear(2.0f), texel[2], 1e-5f);
    EXPECT_EQ(1.0f, texel[3]);
    EXPECT_EQ(0.0f, buffer[0]);

    // Linear float texels: the scale is applied to their gamma value.
    PixelImage floats(2, 2, kTexFormatARGBFloat);
    const float linear[4] = {1.0f, 0.25f, 0.0f, 1.0f};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            std::memcpy(floats.GetRowPtr(r) + c * sizeof(linear), linear, sizeof(linear));
    ConvertEnvironmentFace(floats, 5, buffer, 0.5f, false);
    texel = buffer + 5 * 4 * 4 + 3 * 4;
    const float gamma = 1.055f * std::pow(0.25f, 1.0f / 2.4f) - 0.055f;
    EXPECT_NEAR(ExpectedLinear(gamma * 0.5f), texel[0], 1e-5f);
    EXPECT_EQ(0.0f, texel[1]);
    EXPECT_NEAR(ExpectedLinear(0.5f), texel[2], 1e-5f);
}
} // namespace
