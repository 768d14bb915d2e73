#include "Runtime/Camera/Culling/ShadowParameters.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
enum : uint32_t
{
    D = 1u << 0, // SHADOWS_DEPTH
    S = 1u << 1, // SHADOWS_SCREEN
    C = 1u << 2, // SHADOWS_CUBE
    F = 1u << 3, // SHADOWS_SOFT
    P = 1u << 4, // SHADOWS_SPLIT_SPHERES
};

uint32_t ShadowBits(const ShaderKeywordSet& keywords)
{
    uint32_t bits = 0;
    const int order[] = {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft,
                         kKeywordShadowsSplitSpheres};
    for (int i = 0; i < 5; ++i)
        if (keywords.IsEnabled(order[i]))
            bits |= 1u << i;
    return bits;
}

TEST(ShadowKeywords, EachLightShadowAndCollectionCaseSetsItsKeywordsWhateverWasSetBefore)
{
    struct Case
    {
        int32_t lightType;
        int32_t shadowType;
        int32_t projection;
        bool screen;
        bool soft;
        uint32_t expected;
    };
    const Case cases[] = {
        {kLightDirectional, kShadowsHard, 0, true, true, S},
        {kLightDirectional, kShadowsHard, 1, true, true, S | P},
        {kLightDirectional, kShadowsSoft, 1, true, true, S | F | P},
        // Soft shadows not allowed still sample with split spheres.
        {kLightDirectional, kShadowsSoft, 1, false, false, D | P},
        {kLightDirectional, kShadowsNone, 1, false, true, D},
        {kLightPoint, kShadowsSoft, 1, false, true, C | F},
        {kLightPoint, kShadowsHard, 0, true, true, S},
        {kLightSpot, kShadowsHard, 1, false, true, D},
        {kLightSpot, kShadowsSoft, 0, false, true, D | F},
    };
    for (const Case& c : cases)
        for (const bool startFull : {false, true})
        {
            ShaderKeywordSet keywords;
            if (startFull)
                for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
                    keywords.Enable(k);
            SetShadowKeywords(keywords, c.lightType, c.shadowType, c.projection, c.screen, c.soft);
            EXPECT_EQ(c.expected, ShadowBits(keywords))
                << c.lightType << " " << c.shadowType << " " << c.projection << " " << c.screen << " " << c.soft;
            EXPECT_EQ(startFull, keywords.IsEnabled(kKeywordShadowsSingleCascade));
            ClearShadowKeywords(keywords);
            EXPECT_TRUE(keywords.IsEmpty());
        }
}

TEST(ShadowKeywords, CollectionNeverSelectsTheCubeKeywords)
{
    ShaderKeywordSet keywords;
    keywords.Enable(kKeywordShadowsCube);
    SetShadowCollectKeywords(keywords, kShadowsSoft, 1, false, false);
    EXPECT_EQ(D | P, ShadowBits(keywords));
    SetShadowCollectKeywords(keywords, kShadowsSoft, 1, true, true);
    EXPECT_EQ(S | F | P, ShadowBits(keywords));
}

TEST(CascadeShaderParams, SplitsSpheresAndScalesReachTheDevice)
{
    NullGfxDevice device;
    ShaderKeywordSet keywords;
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
    {
        matrices[i].MakeScale(Vector3f(1.0f / static_cast<float>(1 << i), 1.0f, 1.0f));
        matrices[i].Get(0, 3) = static_cast<float>(i);
    }
    const float distances[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12),
                                 Vector4f(13, 14, 15, 16)};
    SetCascadeShaderParams(device, keywords, matrices, 4, distances, spheres);
    for (int i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(i), device.GetBuiltinMatrix(kBuiltinMatrixWorldToShadowFirst + i).Get(0, 3));
    EXPECT_EQ(Vector4f(0.3f, 5, 10, 20), device.GetBuiltinVector(kBuiltinVectorLightSplitsNear));
    EXPECT_EQ(Vector4f(5, 10, 20, 40), device.GetBuiltinVector(kBuiltinVectorLightSplitsFar));
    EXPECT_EQ(Vector4f(9, 10, 11, 12), device.GetBuiltinVector(kBuiltinVectorShadowSplitSpheresFirst + 2));
    EXPECT_EQ(Vector4f(4, 8, 12, 16), device.GetBuiltinVector(kBuiltinVectorShadowSplitSqRadii));
    const Vector4f scales = device.GetBuiltinVector(kBuiltinVectorShadowCascadeScales);
    EXPECT_FLOAT_EQ(1.0f, scales.x);
    EXPECT_FLOAT_EQ((1.0f + 1e-6f) / (0.5f + 1e-6f), scales.y);
    EXPECT_FLOAT_EQ((1.0f + 1e-6f) / (0.125f + 1e-6f), scales.w);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
}

TEST(CascadeShaderParams, OneCascadeOfZeroMatricesSetsTheSingleCascadeKeywordAndUnitScale)
{
    NullGfxDevice device;
    ShaderKeywordSet keywords;
    Matrix4x4f matrices[4];
    for (Matrix4x4f& m : matrices)
        for (float& e : m.m_Data)
            e = 0.0f;
    const float distances[5] = {0.3f, 15, 15.15f, 15.3f, 15.45f};
    const Vector4f spheres[4] = {};
    SetCascadeShaderParams(device, keywords, matrices, 1, distances, spheres);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), device.GetBuiltinVector(kBuiltinVectorShadowCascadeScales));
}

TEST(ShadowFade, FadeDataFollowsTheRadiusAndAZeroRadiusNeverFades)
{
    const Vector4f none = ComputeShadowFadeData(100.0f, 0.75f, 40.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, none.x);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), none.y);
    EXPECT_EQ(0.0f, none.z);
    EXPECT_EQ(1.0f, none.w);
    // Fading starts at 40 - 8 = 32 and ends at the radius.
    const Vector4f fade = ComputeShadowFadeData(100.0f, 1.0f, 40.0f, 40.0f);
    EXPECT_FLOAT_EQ(0.0f, fade.x);
    EXPECT_FLOAT_EQ(2.5f, fade.y);
    EXPECT_FLOAT_EQ(1.0f / 8.0f, fade.z);
    EXPECT_FLOAT_EQ(-32.0f / 8.0f, fade.w);
    EXPECT_FLOAT_EQ(0.0f, 32.0f * fade.z + fade.w);
    EXPECT_FLOAT_EQ(1.0f, 40.0f * fade.z + fade.w);
}

TEST(ShadowSupport, DeviceSupportNeedsShadowsCubeTargetsAndNonPowerOfTwoTargets)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.hasShadows = true;
    caps.hasRenderToCubemap = true;
    caps.npotRenderTextureSupport = 1;
    EXPECT_TRUE(DeviceSupportsShadows());
    caps.npotRenderTextureSupport = 0;
    EXPECT_FALSE(DeviceSupportsShadows());
    caps.npotRenderTextureSupport = 2;
    caps.hasRenderToCubemap = false;
    EXPECT_FALSE(DeviceSupportsShadows());
    caps.hasRenderToCubemap = true;
    caps.hasShadows = false;
    EXPECT_FALSE(DeviceSupportsShadows());
    EXPECT_FALSE(ShadowsEnabled(false));
    caps = saved;
}

// Shadows asked for with a distance need one past zero; without the distance the quality level's
// shadows alone decide.
TEST(ShadowSupport, ShadowsThatNeedADistanceNeedOnePastZero)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.hasShadows = true;
    caps.hasRenderToCubemap = true;
    caps.npotRenderTextureSupport = 1;
    Object* previous = GetGlobalManagerOrNull(kQualitySettingsSlot);
    QualitySettings* quality = TransformTestFixtures::NewObject<QualitySettings>();
    quality->ResetToDefaults();
    SetGlobalManager(kQualitySettingsSlot, quality);
    struct Case
    {
        int32_t shadows;
        float distance;
        bool withDistance;
        bool withoutDistance;
    } cases[] = {{2, 0.0f, false, true}, {2, 0.01f, true, true}, {0, 40.0f, false, false}};
    for (const Case& c : cases)
    {
        quality->SetShadows(c.shadows);
        quality->SetShadowDistance(c.distance);
        ASSERT_EQ(c.distance, quality->GetCurrent().shadowDistance);
        EXPECT_EQ(c.withDistance, ShadowsEnabled(true)) << c.shadows << " " << c.distance;
        EXPECT_EQ(c.withoutDistance, ShadowsEnabled(false)) << c.shadows << " " << c.distance;
    }
    SetGlobalManager(kQualitySettingsSlot, previous);
    DestroyObjectNow(quality);
    caps = saved;
}

TEST(ShadowSupport, SoftCascadesNeedSoftQualityAndADistance)
{
    EXPECT_TRUE(SoftCascadedShadowsAllowed(2, 40.0f));
    EXPECT_FALSE(SoftCascadedShadowsAllowed(1, 40.0f));
    EXPECT_FALSE(SoftCascadedShadowsAllowed(2, 0.0f));
}

TEST(ShadowMatrices, NegatingTheZRowFlipsElements2_6_10_14Only)
{
    Matrix4x4f source;
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<float>(i + 1);
    Matrix4x4f same;
    CopyMatrixNegateZRow(false, source, same);
    EXPECT_EQ(0, memcmp(&source, &same, sizeof(source)));
    Matrix4x4f flipped;
    CopyMatrixNegateZRow(true, source, flipped);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 4 == 2 ? -source[i] : source[i], flipped[i]) << i;
    CopyMatrixNegateZRow(true, flipped, flipped);
    EXPECT_EQ(0, memcmp(&source, &flipped, sizeof(source)));
}

TEST(ShadowCullSphere, StableFitMovesTheSphereForwardAndCloseFitLeavesItUnbounded)
{
    struct Case
    {
        bool orthographic;
        float fov;
        int32_t projection;
        bool valid;
        float centreZ;
        float radius;
    };
    // Camera at (0, 0, 1) looking down -z, shadow distance 50.
    const Case cases[] = {
        {true, 60.0f, 1, true, 1.0f - 20.0f, 30.0f},
        {false, 90.0f, 1, true, 1.0f - 10.0f, 40.0f},
        {false, 200.0f, 1, true, 1.0f, 50.0f},
        {false, 60.0f, 0, false, 0.0f, 1e15f},
    };
    for (const Case& c : cases)
    {
        Vector3f centre;
        float radius = 0.0f;
        EXPECT_EQ(c.valid, ComputeShadowCullSphere(Vector3f(0, 0, 1), Vector3f(0, 0, -1), c.orthographic, c.fov, 50.0f,
                                                   c.projection, centre, radius));
        EXPECT_FLOAT_EQ(c.centreZ, centre.z) << c.fov;
        EXPECT_FLOAT_EQ(c.radius, radius) << c.fov;
    }
    EXPECT_FLOAT_EQ(0.4f, ShadowSphereForwardFraction(true, 170.0f));
    EXPECT_FLOAT_EQ(0.4f * (1.0f - 60.0f / 180.0f), ShadowSphereForwardFraction(false, 60.0f));
    EXPECT_FLOAT_EQ(0.0f, ShadowSphereForwardFraction(false, 190.0f));
}
} // namespace
