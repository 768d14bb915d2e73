#include "Runtime/VR/Module/EyeTextureManager.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
TEST(EyeTextureFitRects, CropsTheSourceToTheTargetAspectAndScalesOnlyTheSource)
{
    struct Case
    {
        float scale;
        Vector2f sourceMin, sourceMax;
    };
    // 1512 x 1680 eyes onto 1920 x 1080: ratio 0.9 / 1.7778 = 0.50625 of the source height stays.
    const Case cases[] = {
        {1.0f, {0.0f, 0.246875f}, {1.0f, 0.753125f}},
        {0.8f, {0.0f, 0.1975f}, {0.8f, 0.6025f}},
    };
    for (const Case& c : cases)
    {
        Vector2f smin, smax, tmin, tmax;
        EyeTextureManager::FitRects(Vector2f(1512, 1680), Rectf(0, 0, 1, 1), Vector2f(1920, 1080), Rectf(0, 0, 1, 1), true,
                                    c.scale, smin, smax, tmin, tmax);
        EXPECT_NEAR(c.sourceMin.x, smin.x, 1e-6f);
        EXPECT_NEAR(c.sourceMin.y, smin.y, 1e-6f);
        EXPECT_NEAR(c.sourceMax.x, smax.x, 1e-6f);
        EXPECT_NEAR(c.sourceMax.y, smax.y, 1e-6f);
        EXPECT_EQ(0.0f, tmin.x);
        EXPECT_EQ(0.0f, tmin.y);
        EXPECT_EQ(1.0f, tmax.x);
        EXPECT_EQ(1.0f, tmax.y);
    }

    // Without crop the target narrows instead, about its centre.
    Vector2f smin, smax, tmin, tmax;
    EyeTextureManager::FitRects(Vector2f(1000, 1000), Rectf(0, 0, 1, 1), Vector2f(2000, 1000), Rectf(0, 0, 1, 1), false, 1.0f,
                                smin, smax, tmin, tmax);
    EXPECT_FLOAT_EQ(0.25f, tmin.x);
    EXPECT_FLOAT_EQ(0.75f, tmax.x);
    EXPECT_FLOAT_EQ(0.0f, smin.y);
    EXPECT_FLOAT_EQ(1.0f, smax.y);
}

class EyeTextureResolveTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager.Init(); }
    void TearDown() override
    {
        m_Manager.ReleaseTextures();
        m_Manager.FreeRing();
    }

    void Allocate(int32_t supported, int32_t requested, uint32_t eyeWidth)
    {
        EyeTextureDesc desc = {};
        desc.supportedLayouts = supported;
        desc.eyeWidth = eyeWidth;
        desc.eyeHeight = 16;
        desc.ringSize = 1;
        desc.noWidthAlignment = 1;
        m_Manager.Configure(requested, false, 1);
        m_Manager.SetDescriptor(desc);
        ASSERT_TRUE(m_Manager.AllocateEyeTextures(1.0f));
        m_Manager.SelectSet(0);
        m_Device.copies.clear();
    }

    VRTestFixtures::ScopedEyeTextureDevice m_Graphics;
    TargetRecordingDevice& m_Device = m_Graphics.device;
    EyeTextureManager m_Manager;
};

TEST_F(EyeTextureResolveTest, DoubleWideRenderSetSplitsIntoTheArraySlices)
{
    Allocate(kVREyeTextureArray, kVREyeTextureDoubleWide, 1536);
    ASSERT_TRUE(m_Manager.IsCopyMode());
    m_Manager.ResolveToTarget(1.0f);
    const TextureID source = m_Manager.GetRenderSet().textures[0]->GetTextureID();
    const TextureID target = m_Manager.GetRing()[0].textures[0]->GetTextureID();
    ASSERT_EQ(2u, m_Device.copies.size());
    for (int slice = 0; slice < 2; ++slice)
    {
        const RecordedCopy& copy = m_Device.copies[static_cast<size_t>(slice)];
        EXPECT_EQ(2, copy.kind);
        EXPECT_EQ(source, copy.source);
        EXPECT_EQ(1536 * slice, copy.sourceX);
        EXPECT_EQ(1536, copy.width);
        EXPECT_EQ(16, copy.height);
        EXPECT_EQ(target, copy.destination);
        EXPECT_EQ(slice, copy.destinationElement);
        EXPECT_EQ(0, copy.destinationX);
    }
}

TEST_F(EyeTextureResolveTest, SeparateRenderSetCopiesEachEyeWhole)
{
    struct Case
    {
        int32_t ringLayout;
        int kind;
        bool intoSlices;
    };
    const Case cases[] = {{kVREyeTextureSeparate, 0, false}, {kVREyeTextureArray, 1, true}};
    for (const Case& c : cases)
    {
        m_Manager.ReleaseTextures();
        EyeTextureDesc desc = {};
        Allocate(c.ringLayout, kVREyeTextureSeparate, 32);
        if (c.ringLayout == kVREyeTextureSeparate)
        {
            // The requested layout is supported: copy mode only when the plug-in asks for it.
            m_Manager.ReleaseTextures();
            desc.supportedLayouts = kVREyeTextureSeparate;
            desc.eyeWidth = 32;
            desc.eyeHeight = 16;
            desc.ringSize = 1;
            desc.alwaysCopy = 1;
            m_Manager.SetDescriptor(desc);
            ASSERT_TRUE(m_Manager.AllocateEyeTextures(1.0f));
            m_Manager.SelectSet(0);
            m_Device.copies.clear();
        }
        ASSERT_TRUE(m_Manager.IsCopyMode());
        m_Manager.ResolveToTarget(1.0f);
        ASSERT_EQ(2u, m_Device.copies.size());
        for (int eye = 0; eye < 2; ++eye)
        {
            const RecordedCopy& copy = m_Device.copies[static_cast<size_t>(eye)];
            EXPECT_EQ(c.kind, copy.kind);
            EXPECT_EQ(m_Manager.GetRenderSet().textures[eye]->GetTextureID(), copy.source);
            const RenderTexture* destination = m_Manager.GetRing()[0].textures[c.intoSlices ? 0 : eye];
            EXPECT_EQ(destination->GetTextureID(), copy.destination);
            EXPECT_EQ(c.intoSlices ? eye : 0, copy.destinationElement);
        }
    }
}

// An array render set copies each of its slices into that eye's own texture of a separate ring.
TEST_F(EyeTextureResolveTest, ArrayRenderSetCopiesEachSliceIntoItsEyesTexture)
{
    Allocate(kVREyeTextureSeparate, kVREyeTextureArray, 32);
    ASSERT_TRUE(m_Manager.IsCopyMode());
    m_Manager.ResolveToTarget(1.0f);
    const TextureID source = m_Manager.GetRenderSet().textures[0]->GetTextureID();
    ASSERT_EQ(2u, m_Device.copies.size());
    for (int eye = 0; eye < 2; ++eye)
    {
        const RecordedCopy& copy = m_Device.copies[static_cast<size_t>(eye)];
        EXPECT_EQ(1, copy.kind);
        EXPECT_EQ(source, copy.source);
        EXPECT_EQ(eye, copy.sourceElement);
        EXPECT_EQ(m_Manager.GetRing()[0].textures[eye]->GetTextureID(), copy.destination);
        EXPECT_EQ(0, copy.destinationElement);
    }
}

TEST_F(EyeTextureResolveTest, DirectModeResolvesNothing)
{
    Allocate(kVREyeTextureSeparate, kVREyeTextureSeparate, 32);
    ASSERT_FALSE(m_Manager.IsCopyMode());
    m_Manager.ResolveToTarget(1.0f);
    EXPECT_TRUE(m_Device.copies.empty());
}

const bool g_ShaderClassesForMirrorTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

// The null device with every immediate quad kept as its corners (u, v, x, y), making render
// targets of any size.
class MirrorQuadDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(int, const void*) override { quads.emplace_back(); }
    void ImmediateTexCoordAll(float x, float y, float) override
    {
        m_U = x;
        m_V = y;
    }
    void ImmediateVertex(float x, float y, float) override
    {
        if (!quads.empty())
            quads.back().push_back({m_U, m_V, x, y});
    }
    bool IsRenderTargetSizeSupported(int, int) const override { return true; }

    std::vector<std::vector<std::array<float, 4>>> quads;

private:
    float m_U = 0.0f;
    float m_V = 0.0f;
};

// A 64 x 32 screen: the eyes' 2 : 1 aspect, so the mirror takes the whole eye onto the whole screen.
class MirrorScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 32; }
};

// The mirror through the blit copy shader onto the screen, on the quad-recording device.
class EyeTextureMirrorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_ShaderClassesForMirrorTests;
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        GetTextureDeviceCaps().npotRenderTextureSupport = 1;
        SetGfxDevice(&m_Device);
        InitRenderSurfaceOwnerMap();
        SetScreenManager(&m_Screen);
        m_OwnsContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateShaderPassContext(false);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        for (const char* name : {"Hidden/BlitCopy", "Hidden/BlitCopyDepth"})
        {
            m_Shaders.push_back(NewTwoStageShader(name, 1));
            m_Mapper->GetShaders().Add(*m_Shaders.back());
        }
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Manager.Init();
    }
    void TearDown() override
    {
        m_Manager.ReleaseTextures();
        m_Manager.FreeRing();
        for (Material* copy : {GetBlitCopyMaterial(), GetBlitCopyDepthMaterial()})
            if (copy != nullptr)
                DestroyObjectNow(copy);
        ForgetBlitMaterials(nullptr);
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        if (m_OwnsContext)
            DestroyShaderPassContext();
        SetScreenManager(nullptr);
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        *GetGraphicsCaps() = m_SavedCaps;
    }

    MirrorQuadDevice m_Device;
    MirrorScreen m_Screen;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Shader*> m_Shaders;
    bool m_OwnsContext = false;
    EyeTextureManager m_Manager;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
};

// The left eye's mirror samples the eye bottom up, or top down where the headset renders its eyes
// unflipped.
TEST_F(EyeTextureMirrorTest, TheMirrorSamplesTheEyeUpsideDownOnlyWhereTheHeadsetRendersUnflipped)
{
    for (const uint8_t unflipped : {uint8_t(0), uint8_t(1)})
    {
        m_Manager.ReleaseTextures();
        EyeTextureDesc desc = {};
        desc.supportedLayouts = kVREyeTextureSeparate;
        desc.eyeWidth = 32;
        desc.eyeHeight = 16;
        desc.ringSize = 1;
        desc.renderUnflipped = unflipped;
        m_Manager.Configure(kVREyeTextureSeparate, false, 1);
        m_Manager.SetDescriptor(desc);
        ASSERT_TRUE(m_Manager.AllocateEyeTextures(1.0f));
        m_Manager.SelectSet(0);
        m_Device.quads.clear();
        m_Manager.DrawMirror(1, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
        ASSERT_EQ(1u, m_Device.quads.size()) << int(unflipped);
        const float top = unflipped != 0 ? 0.0f : 1.0f;
        const std::vector<std::array<float, 4>> expected = {
            {0.0f, 1.0f - top, 0.0f, 0.0f}, {0.0f, top, 0.0f, 1.0f}, {1.0f, top, 1.0f, 1.0f}, {1.0f, 1.0f - top, 1.0f, 0.0f}};
        EXPECT_EQ(expected, m_Device.quads[0]) << int(unflipped);
    }
}

// Side by side, each eye fills its own half of the target, the left one first.
TEST_F(EyeTextureMirrorTest, SideBySideDrawsEachEyeOverItsOwnHalf)
{
    m_Device.quads.clear();
    EyeTextureManager::DrawSideBySide(nullptr, nullptr, nullptr);
    ASSERT_EQ(2u, m_Device.quads.size());
    const std::vector<std::array<float, 4>> left = {
        {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.5f, 0.0f}};
    const std::vector<std::array<float, 4>> right = {
        {0.0f, 0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0.0f}};
    EXPECT_EQ(left, m_Device.quads[0]);
    EXPECT_EQ(right, m_Device.quads[1]);
}
} // namespace
