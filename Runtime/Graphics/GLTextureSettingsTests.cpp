#include "Runtime/Graphics/GLTextureSettings.h"

#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
GLTextureSettings MakeSettings(int32_t filter, int32_t aniso, float bias, int32_t wrap)
{
    GLTextureSettings settings;
    settings.m_FilterMode = filter;
    settings.m_Aniso = aniso;
    settings.m_MipBias = bias;
    settings.m_WrapMode = wrap;
    return settings;
}

// The limits are process-wide: every test puts the initial ones back.
class SamplerSettingsTest : public testing::Test
{
protected:
    void TearDown() override { SetGlobalAnisoLimits(1, 16); }
};

TEST_F(SamplerSettingsTest, ResetWritesTheDefaults)
{
    GLTextureSettings settings = MakeSettings(0, 9, 2.5f, 1);
    settings.Reset();
    EXPECT_EQ(1, settings.m_FilterMode);
    EXPECT_EQ(1, settings.m_Aniso);
    EXPECT_EQ(0.0f, settings.m_MipBias);
    EXPECT_EQ(0, settings.m_WrapMode);
}

TEST_F(SamplerSettingsTest, ConsistencyClampsFilterAndWrapOnly)
{
    struct Case
    {
        int32_t filter, wrap, expectedFilter, expectedWrap;
    };
    const Case cases[] = {{7, 5, 2, 1}, {-3, -1, 0, 0}, {1, 0, 1, 0}, {2, 1, 2, 1}, {INT32_MIN, INT32_MAX, 0, 1}};
    for (const Case& c : cases)
    {
        GLTextureSettings settings = MakeSettings(c.filter, 100, -7.25f, c.wrap);
        settings.CheckConsistency();
        EXPECT_EQ(c.expectedFilter, settings.m_FilterMode) << c.filter;
        EXPECT_EQ(c.expectedWrap, settings.m_WrapMode) << c.wrap;
        EXPECT_EQ(100, settings.m_Aniso);
        EXPECT_EQ(-7.25f, settings.m_MipBias);
    }
}

TEST_F(SamplerSettingsTest, EffectiveAnisotropyFollowsTheLimits)
{
    struct Case
    {
        int32_t minimum, maximum, filter, aniso, expected;
    };
    const Case cases[] = {
        {1, 16, 1, 0, 1}, {1, 16, 1, 1, 1}, {1, 16, 1, 8, 8}, {1, 16, 1, 20, 16}, {1, 16, 0, 8, 1},
        {9, 16, 1, 4, 9}, {9, 16, 1, 0, 1}, {9, 16, 0, 4, 1}, {1, 1, 2, 8, 1}, {1, 4, 1, 16, 4},
        // Inverted limits: the minimum is tested first.
        {8, 2, 1, 4, 8}, {8, 2, 1, 9, 2},
    };
    for (const Case& c : cases)
    {
        SetGlobalAnisoLimits(c.minimum, c.maximum);
        EXPECT_EQ(c.expected, MakeSettings(c.filter, c.aniso, 0.0f, 0).GetEffectiveAniso())
            << "limits " << c.minimum << "-" << c.maximum << " filter " << c.filter << " aniso " << c.aniso;
    }
}

TEST_F(SamplerSettingsTest, OutOfRangeLimitsAreKeptAndReportedInOrder)
{
    LogCapture log;
    SetGlobalAnisoLimits(0, 20);
    int32_t minimum = -1;
    int32_t maximum = -1;
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(20, maximum);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("gUserMinAniso < 1", entries[0].message);
    EXPECT_EQ("gUserMaxAniso > 16", entries[1].message);
    EXPECT_EQ(kLogModeError, entries[0].mode & kLogModeError);
}

TEST_F(SamplerSettingsTest, FloatFormatsFallBackToPointWhereTheDeviceCannotFilterThem)
{
    struct Case
    {
        TextureFormat format;
        bool halfFiltering, floatFiltering;
        int32_t expectedFilter;
    };
    const Case cases[] = {
        {kTexFormatRHalf, false, true, 0},     {kTexFormatRGBAHalf, false, true, 0}, {kTexFormatRGBAHalf, true, false, 2},
        {kTexFormatRFloat, true, false, 0},    {kTexFormatARGBFloat, true, false, 0}, {kTexFormatRGBAFloat, false, true, 2},
        {kTexFormatRGBA32, false, false, 2},   {kTexFormatDXT5, false, false, 2},     {kTexFormatRGBFloat, true, false, 0},
    };
    for (const Case& c : cases)
    {
        TextureCapsPreset preset;
        preset.hasHalfFloatTextureFiltering = c.halfFiltering;
        preset.hasFloatTextureFiltering = c.floatFiltering;
        RecordingTextureDevice device(preset);
        GLTextureSettings settings = MakeSettings(2, 1, 0.0f, 0);
        settings.ClampFilterForTextureFormat(c.format);
        EXPECT_EQ(c.expectedFilter, settings.m_FilterMode) << "format " << c.format;
    }
}

TEST_F(SamplerSettingsTest, RenderTextureFormatsFallBackToPointWhereTheDeviceCannotFilterThem)
{
    struct Case
    {
        int renderTextureFormat;
        bool halfFiltering, floatFiltering, depthFiltering;
        int32_t expectedFilter;
    };
    const Case cases[] = {
        {2, false, true, true, 0},  {13, false, true, true, 0}, {15, true, true, true, 1}, {11, true, false, true, 0},
        {14, true, false, true, 0}, {12, true, true, true, 1},  {1, true, true, false, 0}, {1, true, true, true, 1},
        {3, true, true, false, 1},  {0, false, false, false, 1}, {3, false, true, true, 0}, {15, false, true, true, 0},
        {12, true, false, true, 0}, {16, false, false, false, 1}, {-1, false, false, false, 1},
    };
    for (const Case& c : cases)
    {
        TextureCapsPreset preset;
        preset.hasHalfFloatTextureFiltering = c.halfFiltering;
        preset.hasFloatTextureFiltering = c.floatFiltering;
        preset.hasFilterableDepthTextures = c.depthFiltering;
        RecordingTextureDevice device(preset);
        GLTextureSettings settings = MakeSettings(1, 1, 0.0f, 0);
        settings.ClampFilterForRenderTextureFormat(c.renderTextureFormat);
        EXPECT_EQ(c.expectedFilter, settings.m_FilterMode) << "render-texture format " << c.renderTextureFormat;
    }
}

TEST_F(SamplerSettingsTest, TheDeviceReceivesClampForNonPowerOfTwo2DTexturesWithoutFullSupport)
{
    struct Case
    {
        int npotSupport, dimension;
        bool nonPowerOfTwo;
        int expectedWrap;
    };
    const Case cases[] = {
        {1, kTexDim2D, true, 1},   {0, kTexDim2D, true, 1},    {2, kTexDim2D, true, 0},       {1, kTexDim2D, false, 0},
        {1, kTexDimCube, true, 0}, {0, kTexDim3D, true, 0},    {1, kTexDimCubeArray, true, 0},
    };
    for (const Case& c : cases)
    {
        TextureCapsPreset preset;
        preset.npotSupport = c.npotSupport;
        RecordingTextureDevice device(preset);
        const GLTextureSettings settings = MakeSettings(2, 4, 0.5f, 0);
        ApplyTextureSettingsToDevice(settings, 77, c.dimension, true, 1, 2, c.nonPowerOfTwo);
        ASSERT_EQ(1u, device.params.size());
        const RecordedTextureParams& sent = device.params[0];
        EXPECT_EQ(c.expectedWrap, sent.wrapMode) << "npot " << c.npotSupport << " dimension " << c.dimension;
        EXPECT_EQ(0, settings.m_WrapMode);
        EXPECT_EQ(77u, sent.textureID);
        EXPECT_EQ(c.dimension, sent.dimension);
        EXPECT_EQ(2, sent.filterMode);
        EXPECT_EQ(4, sent.anisoLevel);
        EXPECT_EQ(0.5f, sent.mipBias);
        EXPECT_TRUE(sent.hasMipMaps);
        EXPECT_EQ(1, sent.colorSpace);
        EXPECT_EQ(2, sent.compareMode);
    }
}

TEST_F(SamplerSettingsTest, TheDeviceReceivesTheEffectiveAnisotropy)
{
    RecordingTextureDevice device;
    SetGlobalAnisoLimits(1, 4);
    ApplyTextureSettingsToDevice(MakeSettings(1, 16, 0.0f, 0), 5, kTexDim2D, false, 0, 2, false);
    ApplyTextureSettingsToDevice(MakeSettings(0, 16, 0.0f, 0), 6, kTexDim2D, false, 0, 2, false);
    SetGlobalAnisoLimits(9, 16);
    ApplyTextureSettingsToDevice(MakeSettings(1, 2, 0.0f, 0), 7, kTexDim2D, false, 0, 0, false);
    ASSERT_EQ(3u, device.params.size());
    EXPECT_EQ(4, device.params[0].anisoLevel);
    EXPECT_EQ(1, device.params[1].anisoLevel);
    EXPECT_EQ(9, device.params[2].anisoLevel);
    EXPECT_EQ(0, device.params[2].compareMode);
}

TEST_F(SamplerSettingsTest, TheNullDeviceMintsIncreasingIdsFromEleven)
{
    TextureDevice& device = GetRealTextureDevice();
    const TextureID first = device.AllocTextureID();
    const TextureID second = device.AllocTextureID();
    EXPECT_GT(first, 10u);
    EXPECT_EQ(first + 1, second);
}
}
