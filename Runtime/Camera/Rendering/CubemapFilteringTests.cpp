// Cubemap blending and filtering on a recording device: the draws per level and face, the sampled
// levels of the convolution, the quad depths, the filter modes left behind and the refusals; a
// probe capture's filtering.
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

const bool g_CubeTextureClasses = (AddCoreClassHookInstallerForTests(&InstallTextureClassHooks), true);

struct CubeDraw
{
    float z;
    float level;
    int face;
    int mip;
    RenderSurfaceBase* target;
    std::array<float, 3> firstDirection;
};

// Keeps one record per face quad: its depth, the sampled level and the bound face and mip.
class CubeRecordingDevice : public RecordingPassDevice
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        FastPropertyName level;
        level.Init("_Level");
        const int index = sheet.Find(kShaderPropertyFloat, level.index);
        m_Level = index >= 0 ? sheet.GetFloatAt(index) : NAN;
    }
    void ImmediateBegin(int, const void*) override { m_Vertices = 0; }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        if (m_Vertices == 0)
            m_Direction = {x, y, z};
    }
    void ImmediateVertex(float, float, float z) override
    {
        if (m_Vertices++ == 0)
            m_Z = z;
    }
    void ImmediateEnd() override
    {
        draws.push_back(CubeDraw{m_Z, m_Level, boundFace, boundMip, boundColor, m_Direction});
    }
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override
    {
        boundFace = setup.cubemapFace;
        boundColor = setup.color[0];
        boundMip = setup.mipLevel;
        RecordingPassDevice::SetRenderTargetsPlatform(setup);
    }
    std::vector<CubeDraw> draws;
    int boundFace = -1;
    int boundMip = 0;
    RenderSurfaceBase* boundColor = nullptr;

private:
    float m_Level = NAN;
    float m_Z = 0.0f;
    int m_Vertices = 0;
    std::array<float, 3> m_Direction{};
};

class CubemapFilteringTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        for (TextureDeviceCaps* caps : {&GetTextureDeviceCaps()})
        {
            caps->maxTextureSize = 4096;
            caps->maxRenderTextureSize = 4096;
            caps->maxCubeMapSize = 4096;
            caps->hasRenderToMipmaps = true;
        }
        GetGraphicsCaps()->maxTextureSize = 4096;
        GetGraphicsCaps()->maxRenderTextureSize = 4096;
        GetGraphicsCaps()->maxCubeMapSize = 4096;
        GetGraphicsCaps()->hasRenderToMipmaps = true;
        SetGfxDevice(&Device());
        SetRealGfxDevice(&Device());
        Device().draws.clear();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        // The filters keep the materials they made for the process; each test starts without them.
        ForgetCubemapFilterMaterials(true);
        SetGlobalManager(kScriptMapperSlot, nullptr);
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        ParsedShaderFixture::TearDown();
    }
    // The hidden shaders outlive every test, and so does the device they were loaded on.
    static CubeRecordingDevice& Device()
    {
        static CubeRecordingDevice* device = new CubeRecordingDevice();
        return *device;
    }
    // Installs a mapper with the three hidden shaders (made once) or, with `shaders` false, none.
    void InstallShaders(bool shaders)
    {
        ScriptMapper* mapper =
            static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(mapper);
        SetGlobalManager(kScriptMapperSlot, mapper);
        if (!shaders)
            return;
        // Made once for the process, like the device, and held to its end: a list that static
        // destruction emptied would leave the shaders unreachable before the leak check runs.
        static std::vector<Shader*>& hidden = *new std::vector<Shader*>();
        if (hidden.empty())
        {
            for (const char* name : {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
            {
                hidden.push_back(LoadShader(name, {StoredSubShader({StoredPass("Face", nullptr)})}));
                Forget(hidden.back());
            }
        }
        for (Shader* shader : hidden)
            mapper->GetShaders().Add(*shader);
    }
    RenderTexture* NewCube(int size, bool mips = true)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(4);
        texture->SetMipMap(mips);
        texture->SetAutoGenerateMips(false);
        m_Objects.push_back(texture);
        return texture;
    }
    std::vector<CubeDraw>& Draws() { return Device().draws; }
    std::vector<float> LevelsOfFace(int face, RenderTexture* target)
    {
        std::vector<float> levels;
        for (const CubeDraw& draw : Draws())
            if (draw.face == face && draw.target == target->GetColorSurfaceHandle())
                levels.push_back(draw.level);
        return levels;
    }

    std::vector<Object*> m_Objects;
    TextureDeviceCaps m_SavedTextureCaps;
};

TEST_F(CubemapFilteringTest, WithoutTheHiddenShadersNothingIsMadeOrDrawn)
{
    ASSERT_EQ(nullptr, GetCubeBlendMaterial());
    InstallShaders(false);
    RenderTexture* cube = NewCube(64);
    RenderTexture* scratch = NewCube(64);
    cube->SetFilterMode(1);
    EXPECT_EQ(-1, FilterCubemap(cube, scratch, true, 63, 1, 0xFFFFFFFFu, true));
    EXPECT_FALSE(BlendCubemap(cube, cube, 1.0f, scratch));
    EXPECT_EQ(nullptr, GetCubeBlendMaterial());
    EXPECT_EQ(1, cube->GetFilterMode());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(CubemapFilteringTest, TheConvolutionLevelsFollowTheRoughnessSteps)
{
    struct Case
    {
        int width;
        std::vector<float> levels;
    };
    const Case cases[] = {
        {128, {2.0633f, 3.9842f, 5.0718f, 5.8513f, 6.4144f, 7.0f, 7.0f}},
        {256, {3.0633f, 4.9842f, 6.0718f, 6.8513f, 7.4144f, 8.0f, 8.6806f, 7.0f}},
        {8, {-1.0f, -0.0158f, 7.0f}},
    };
    for (const Case& c : cases)
    {
        float r = 1.0f / 6.0f;
        for (size_t i = 0; i < c.levels.size(); ++i)
        {
            const int size = c.width >> (i + 1);
            EXPECT_NEAR(c.levels[i], CalculateConvolutionLevel(r, c.width, size), 1e-4f) << c.width << " level " << i + 1;
            r = r + 1.0f / 6.0f;
        }
    }
}

TEST_F(CubemapFilteringTest, AConvolvedFilteringOf128PixelsDrawsTheChainThenSamplesTheScratch)
{
    InstallShaders(true);
    RenderTexture* cube = NewCube(128);
    RenderTexture* scratch = NewCube(128);
    EXPECT_EQ(1, FilterCubemap(cube, scratch, true, 63, 1, 0xFFFFFFFFu, true));
    // 7 blurred levels, the scratch completed at 0, 2, 4, 6, then 7 convolved levels; six faces each.
    ASSERT_EQ(size_t((7 + 4 + 7) * 6), Draws().size());
    for (size_t n = 0; n < Draws().size(); ++n)
        ASSERT_EQ(1.0f - static_cast<float>(n + 1) / 65536.0f, Draws()[n].z) << "quad " << n;
    std::vector<float> convolved;
    for (size_t n = (7 + 4) * 6; n < Draws().size(); n += 6)
        convolved.push_back(Draws()[n].level);
    const float expected[] = {2.0633f, 3.9842f, 5.0718f, 5.8513f, 6.4144f, 7.0f, 7.0f};
    ASSERT_EQ(7u, convolved.size());
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(expected[i], convolved[i], 1e-4f);
    // The blur reads the level above the one it writes, from the other cubemap.
    EXPECT_EQ(0.0f, Draws()[0].level);
    EXPECT_EQ(scratch->GetColorSurfaceHandle(), Draws()[0].target);
    EXPECT_EQ(1, Draws()[0].mip);
    EXPECT_EQ(cube->GetColorSurfaceHandle(), Draws()[6].target);
    EXPECT_EQ(2, cube->GetFilterMode());
    EXPECT_EQ(2, scratch->GetFilterMode());
    EXPECT_EQ(Device().GetBackBufferColorSurface(), Device().boundColor);
}

TEST_F(CubemapFilteringTest, BlurOnlyRangesCopyOddLevelsBack)
{
    InstallShaders(true);
    RenderTexture* cube = NewCube(128);
    RenderTexture* scratch = NewCube(128);
    // Level 3 only: blurred into the scratch from the cube's level 2, then copied back.
    EXPECT_EQ(0, FilterCubemap(cube, scratch, true, 63, 3, 3, false));
    ASSERT_EQ(12u, Draws().size());
    EXPECT_EQ(scratch->GetColorSurfaceHandle(), Draws()[0].target);
    EXPECT_EQ(2.0f, Draws()[0].level);
    EXPECT_EQ(cube->GetColorSurfaceHandle(), Draws()[6].target);
    EXPECT_EQ(3.0f, Draws()[6].level);
    EXPECT_EQ(0, cube->GetFilterMode());

    // Level 7 of 128 is its 1x1 level: with face 5 in the mask the cube ends fully filtered.
    Draws().clear();
    EXPECT_EQ(1, FilterCubemap(cube, scratch, true, 63, 7, 7, false));
    EXPECT_EQ(2, cube->GetFilterMode());
    // A 256-pixel cube's 1x1 level is even and never copied back.
    RenderTexture* big = NewCube(256);
    RenderTexture* bigScratch = NewCube(256);
    EXPECT_EQ(0, FilterCubemap(big, bigScratch, true, 63, 1, 0xFFFFFFFFu, false));
    EXPECT_EQ(0, big->GetFilterMode());

    // Without skipping the pre-copy, level 1 goes to the scratch before level 2 is blurred from it.
    Draws().clear();
    EXPECT_EQ(0, FilterCubemap(cube, scratch, false, 1, 2, 2, false));
    ASSERT_EQ(2u, Draws().size());
    EXPECT_EQ(scratch->GetColorSurfaceHandle(), Draws()[0].target);
    EXPECT_EQ(1, Draws()[0].mip);
    EXPECT_EQ(cube->GetColorSurfaceHandle(), Draws()[1].target);
    EXPECT_EQ(2, Draws()[1].mip);
}

TEST_F(CubemapFilteringTest, BadCubemapsChangeNothing)
{
    InstallShaders(true);
    RenderTexture* cube = NewCube(64);
    RenderTexture* scratch = NewCube(64);
    cube->SetFilterMode(1);
    RenderTexture* flat = NewCube(64);
    flat->SetDimension(2);
    RenderTexture* smaller = NewCube(32);
    struct Case
    {
        const char* what;
        RenderTexture* cube;
        RenderTexture* scratch;
    };
    const Case cases[] = {
        {"no scratch", cube, nullptr},
        {"no cube", nullptr, scratch},
        {"a scratch that is no cube", cube, flat},
        {"widths that differ", cube, smaller},
    };
    for (const Case& c : cases)
        EXPECT_EQ(-1, FilterCubemap(c.cube, c.scratch, true, 63, 1, 0xFFFFFFFFu, true)) << c.what;
    EXPECT_EQ(1, cube->GetFilterMode());
    EXPECT_FALSE(BlendCubemap(cube, cube, 1.0f, nullptr));
    EXPECT_FALSE(BlendCubemap(cube, cube, 1.0f, flat));
    EXPECT_TRUE(Draws().empty());

    // A 1-pixel cube: nothing drawn, point-filtered.
    RenderTexture* tiny = NewCube(1);
    RenderTexture* tinyScratch = NewCube(1);
    EXPECT_EQ(0, FilterCubemap(tiny, tinyScratch, true, 63, 1, 0xFFFFFFFFu, true));
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(0, tiny->GetFilterMode());
}

TEST_F(CubemapFilteringTest, BlendingDrawsEveryFaceAndLevelWithTheClampedFactor)
{
    InstallShaders(true);
    RenderTexture* source = NewCube(16);
    RenderTexture* target = NewCube(16);
    ASSERT_TRUE(BlendCubemap(source, source, 2.0f, target));
    // 16, 8, 4, 2, 1: five levels of six faces, all at the first depth.
    ASSERT_EQ(30u, Draws().size());
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3, 4}), LevelsOfFace(2, target));
    for (const CubeDraw& draw : Draws())
        EXPECT_EQ(kCubemapQuadDepth, draw.z);
    // Face 2 (+Y) starts at the direction (-1, 1, -1).
    EXPECT_EQ((std::array<float, 3>{-1.0f, 1.0f, -1.0f}), Draws()[2].firstDirection);
    FastPropertyName value;
    value.Init("_value");
    ASSERT_NE(nullptr, GetCubeBlendMaterial());
    EXPECT_EQ(1.0f, GetCubeBlendMaterial()->GetFloat(value.index));

    // Without mips only level 0 is drawn.
    Draws().clear();
    RenderTexture* plain = NewCube(16, false);
    ASSERT_TRUE(BlendCubemap(source, source, -0.5f, plain));
    EXPECT_EQ(6u, Draws().size());
    EXPECT_EQ(0.0f, GetCubeBlendMaterial()->GetFloat(value.index));
}
// A capture with levels is filtered from its capture texture into its filtered one with the
// arguments given; one without levels, or without a capture texture, draws nothing.
TEST_F(CubemapFilteringTest, AProbeCaptureIsFilteredOnlyWhenItHasLevels)
{
    InstallShaders(true);
    ReflectionProbeCaptureState state;
    state.captureTexture = NewCube(128);
    state.filteredTexture = NewCube(128);
    EXPECT_EQ(0, FilterReflectionProbeMips(state, true, 63, 3, 3, false));
    ASSERT_EQ(12u, Draws().size());
    EXPECT_EQ(state.filteredTexture->GetColorSurfaceHandle(), Draws()[0].target);
    EXPECT_EQ(state.captureTexture->GetColorSurfaceHandle(), Draws()[6].target);

    Draws().clear();
    state.captureTexture = NewCube(128, false);
    EXPECT_EQ(-1, FilterReflectionProbeMips(state, true, 63, 1, 0xFFFFFFFFu, true));
    state.captureTexture = nullptr;
    EXPECT_EQ(-1, FilterReflectionProbeMips(state, true, 63, 1, 0xFFFFFFFFu, true));
    EXPECT_TRUE(Draws().empty());
}
} // namespace
