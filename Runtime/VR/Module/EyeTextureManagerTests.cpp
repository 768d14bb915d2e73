#include "Runtime/VR/Module/EyeTextureManager.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
EyeTextureDesc Descriptor(int32_t supported, uint32_t width, uint32_t height, int32_t ringSize)
{
    EyeTextureDesc desc = {};
    desc.supportedLayouts = supported;
    desc.eyeWidth = width;
    desc.eyeHeight = height;
    desc.colorFormat = 0;
    desc.ringSize = ringSize;
    return desc;
}

std::string NameOf(const RenderTexture* texture)
{
    return texture != nullptr ? texture->GetName() : "(none)";
}

class EyeTextureManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager.Init(); }
    void TearDown() override
    {
        m_Manager.ReleaseTextures();
        m_Manager.FreeRing();
    }

    bool Allocate(int32_t requested, const EyeTextureDesc& desc, float scale = 1.0f, int32_t antiAliasing = 1)
    {
        m_Manager.Configure(requested, false, antiAliasing);
        m_Manager.SetDescriptor(desc);
        return m_Manager.AllocateEyeTextures(scale);
    }

    VRTestFixtures::ScopedEyeTextureDevice m_Graphics;
    TargetRecordingDevice& m_Device = m_Graphics.device;
    EyeTextureManager m_Manager;
};

TEST_F(EyeTextureManagerTest, TexturesTakeTheEyeSizeAtTheRenderScale)
{
    struct Case
    {
        int32_t layout;
        uint32_t eyeWidth, eyeHeight;
        bool noWidthAlignment;
        float scale;
        int width, height;
        float storedScale;
    };
    const Case cases[] = {
        {kVREyeTextureSeparate, 1512, 1680, false, 1.0f, 1512, 1680, 1.0f},
        {kVREyeTextureDoubleWide, 1512, 1680, false, 1.0f, 3072, 1680, 1.0f},
        {kVREyeTextureDoubleWide, 1512, 1680, true, 1.0f, 3024, 1680, 1.0f},
        {kVREyeTextureSeparate, 1000, 100, false, 1.33f, 1330, 133, 1.33f},
        {kVREyeTextureSeparate, 1000, 100, false, 0.005f, 10, 1, 0.01f},
        {kVREyeTextureSeparate, 100, 50, false, 12.0f, 1000, 500, 10.0f},
    };
    for (const Case& c : cases)
    {
        m_Manager.ReleaseTextures();
        EyeTextureDesc desc = Descriptor(c.layout, c.eyeWidth, c.eyeHeight, 1);
        desc.noWidthAlignment = c.noWidthAlignment ? 1 : 0;
        ASSERT_TRUE(Allocate(c.layout, desc, c.scale)) << c.eyeWidth << " at " << c.scale;
        EXPECT_FLOAT_EQ(c.storedScale, m_Manager.GetRenderScale());
        const RenderTexture* texture = m_Manager.GetRing()[0].textures[0];
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.width, texture->GetDataWidth()) << c.eyeWidth << " at " << c.scale;
        EXPECT_EQ(c.height, texture->GetDataHeight());
        EXPECT_TRUE(texture->GetEyeTexture());
        EXPECT_EQ(c.layout == kVREyeTextureSeparate ? 1 : 2, texture->GetVRUsage());
    }
}

class OddScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1001; }
    int GetHeight() const override { return 600; }
};

TEST_F(EyeTextureManagerTest, ZeroEyeSizeFollowsTheScreen)
{
    OddScreen screen;
    SetScreenManager(&screen);
    for (const EyeTextureDesc& desc : {Descriptor(1, 0, 900, 1), Descriptor(1, 700, 0, 1)})
    {
        m_Manager.SetDescriptor(desc);
        EXPECT_EQ(500u, m_Manager.GetDescriptor().eyeWidth);
        EXPECT_EQ(600u, m_Manager.GetDescriptor().eyeHeight);
    }
    SetScreenManager(nullptr);
}

TEST_F(EyeTextureManagerTest, AMaskWithDoubleWideAlignsSeparateWidths)
{
    m_Manager.SetDescriptor(Descriptor(3, 1512, 1680, 1));
    EXPECT_EQ(1536, m_Manager.GetEyeTextureWidth(kVREyeTextureSeparate | kVREyeTextureDoubleWide));
    EXPECT_EQ(1512, m_Manager.GetEyeTextureWidth(kVREyeTextureSeparate));
}

TEST_F(EyeTextureManagerTest, RingOfSeparateSetsIsNamedPerEyeAndSharesOneDepthSurfacePerEye)
{
    ASSERT_TRUE(Allocate(kVREyeTextureSeparate, Descriptor(kVREyeTextureSeparate, 64, 32, 3)));
    EXPECT_FALSE(m_Manager.IsCopyMode());
    std::vector<std::string> names;
    for (const EyeTextureSet& set : m_Manager.GetRing())
    {
        EXPECT_EQ(kVREyeTextureSeparate, set.layout);
        names.push_back(NameOf(set.textures[0]));
        names.push_back(NameOf(set.textures[1]));
    }
    EXPECT_EQ((std::vector<std::string>{"RTEyeTextureLeft0", "RTEyeTextureRight0", "RTEyeTextureLeft1",
                                        "RTEyeTextureRight1", "RTEyeTextureLeft2", "RTEyeTextureRight2"}),
              names);
    const std::vector<EyeTextureSet>& ring = m_Manager.GetRing();
    // Six colour surfaces, but one depth buffer per eye: the later sets alias the first set's.
    int colorSurfaces = 0, depthSurfaces = 0;
    for (const RecordedSurface& surface : m_Device.surfaces)
        ++(surface.color ? colorSurfaces : depthSurfaces);
    EXPECT_EQ(6, colorSurfaces);
    EXPECT_EQ(2, depthSurfaces);
    std::vector<TextureID> aliased;
    for (const auto& alias : m_Device.aliases)
        aliased.push_back(alias.sourceTexture);
    for (int eye = 0; eye < 2; ++eye)
        for (size_t set = 1; set < ring.size(); ++set)
            EXPECT_NE(nullptr, ring[set].textures[eye]->GetDepthSurfaceHandle());
    EXPECT_EQ(4u, aliased.size());
}

TEST_F(EyeTextureManagerTest, UnsupportedLayoutRendersIntoACopySet)
{
    struct Case
    {
        int32_t supported, requested;
        bool alwaysCopy;
        std::string renderSetName;
    };
    const Case cases[] = {
        {kVREyeTextureSeparate, kVREyeTextureDoubleWide, false, "RTEyeTextureDoubleWide0"},
        {kVREyeTextureSeparate, kVREyeTextureSeparate, true, "RTEyeTextureLeft0"},
    };
    for (const Case& c : cases)
    {
        m_Manager.ReleaseTextures();
        EyeTextureDesc desc = Descriptor(c.supported, 64, 32, 2);
        desc.alwaysCopy = c.alwaysCopy ? 1 : 0;
        ASSERT_TRUE(Allocate(c.requested, desc, 1.0f, 4));
        EXPECT_TRUE(m_Manager.IsCopyMode());
        ASSERT_EQ(2u, m_Manager.GetRing().size());
        for (const EyeTextureSet& set : m_Manager.GetRing())
        {
            EXPECT_EQ(kVREyeTextureSeparate, set.layout);
            for (const RenderTexture* texture : set.textures)
            {
                ASSERT_NE(nullptr, texture);
                EXPECT_EQ(0, texture->GetDepthFormat());
                EXPECT_EQ(1, texture->GetAntiAliasing());
            }
        }
        const RenderTexture* render = m_Manager.GetRenderSet().textures[0];
        ASSERT_NE(nullptr, render);
        EXPECT_EQ(c.renderSetName, NameOf(render));
        EXPECT_EQ(2, render->GetDepthFormat());
        EXPECT_EQ(4, render->GetAntiAliasing());
    }
}

TEST_F(EyeTextureManagerTest, SelectionPicksTheRingSetOfTheFrame)
{
    ASSERT_TRUE(Allocate(kVREyeTextureDoubleWide, Descriptor(kVREyeTextureDoubleWide, 64, 32, 3)));
    EXPECT_EQ(nullptr, m_Manager.GetEyeTexture(0));
    m_Manager.SelectSet(7);
    EXPECT_EQ(&m_Manager.GetRing()[1], m_Manager.GetCurrentSet());
    EXPECT_EQ(kVREyeTextureDoubleWide, m_Manager.GetCurrentLayout());
    // Both eyes render into the one double-wide texture.
    EXPECT_EQ(m_Manager.GetRing()[1].textures[0], m_Manager.GetEyeTexture(1));
    EXPECT_EQ(m_Manager.GetEyeTexture(0), m_Manager.GetEyeTexture(1));

    m_Manager.ReleaseTextures();
    ASSERT_TRUE(Allocate(kVREyeTextureDoubleWide, Descriptor(kVREyeTextureSeparate, 64, 32, 3)));
    m_Manager.SelectSet(7);
    EXPECT_EQ(&m_Manager.GetRenderSet(), m_Manager.GetCurrentSet());
    EXPECT_EQ(&m_Manager.GetRing()[1], m_Manager.GetTargetSet());
    EXPECT_EQ(kVREyeTextureSeparate, m_Manager.GetRingLayout());
}

TEST_F(EyeTextureManagerTest, SizesPastTwoGigabytesFailTheMemoryCheck)
{
    EyeTextureDesc desc = Descriptor(kVREyeTextureSeparate, 16384, 16384, 1);
    desc.colorFormat = 0;
    EXPECT_FALSE(Allocate(kVREyeTextureSeparate, desc));
    // The constructed texture stays in its set for the release, and no surface was made for it.
    const RenderTexture* texture = m_Manager.GetRing()[0].textures[0];
    ASSERT_NE(nullptr, texture);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_LT(m_Manager.EstimateTextureMemory(texture, 1.0f), 1);
    EXPECT_GT(m_Manager.EstimateTextureMemory(texture, 0.5f), 0);
    EXPECT_EQ(0, m_Manager.EstimateTextureMemory(nullptr, 1.0f));

    // Within 32 bits alone, but not once multiplied by the anti-aliasing: the product passes
    // 2^32 and would wrap to a small positive count in 32 bits.
    m_Manager.ReleaseTextures();
    desc.eyeWidth = 8192;
    desc.eyeHeight = 8193;
    EXPECT_FALSE(Allocate(kVREyeTextureSeparate, desc, 1.0f, 8));
    const RenderTexture* large = m_Manager.GetRing()[0].textures[0];
    ASSERT_NE(nullptr, large);
    EXPECT_FALSE(large->IsCreated());
    EXPECT_LT(m_Manager.EstimateTextureMemory(large, 1.0f), 1);
}

TEST_F(EyeTextureManagerTest, SurfacesAreFoundByTheRingTextureTheyBelongTo)
{
    ASSERT_TRUE(Allocate(kVREyeTextureSeparate, Descriptor(kVREyeTextureSeparate, 16, 16, 2)));
    RenderTexture* right1 = m_Manager.GetRing()[1].textures[1];
    RenderSurfaceBase surface = {};
    surface.textureID = right1->GetTextureID();
    int eye = -1, setIndex = -1;
    uint8_t alwaysCopy = 9;
    ASSERT_TRUE(m_Manager.RegisterSurface(&surface, eye, setIndex, alwaysCopy));
    EXPECT_EQ(1, eye);
    EXPECT_EQ(1, setIndex);
    EXPECT_EQ(0, alwaysCopy);

    eye = setIndex = -1;
    EXPECT_TRUE(m_Manager.FindSurface(&surface, eye, setIndex));
    EXPECT_EQ(1, eye);
    EXPECT_EQ(1, setIndex);

    RenderSurfaceBase stranger = {};
    stranger.textureID = 0xFFFFFF;
    eye = setIndex = 5;
    EXPECT_FALSE(m_Manager.RegisterSurface(&stranger, eye, setIndex, alwaysCopy));
    EXPECT_FALSE(m_Manager.FindSurface(&stranger, eye, setIndex));
    EXPECT_EQ(5, eye);
}

TEST_F(EyeTextureManagerTest, ReleaseDestroysTheTexturesAndKeepsTheSets)
{
    EXPECT_FALSE(m_Manager.ReleaseTextures());
    ASSERT_TRUE(Allocate(kVREyeTextureSeparate, Descriptor(kVREyeTextureSeparate, 16, 16, 2)));
    const int32_t id = m_Manager.GetRing()[0].textures[0]->GetInstanceID();
    EXPECT_TRUE(m_Manager.ReleaseTextures());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(id));
    ASSERT_EQ(2u, m_Manager.GetRing().size());
    EXPECT_EQ(nullptr, m_Manager.GetRing()[0].textures[0]);
    EXPECT_FALSE(m_Manager.ReleaseTextures());
}
} // namespace
