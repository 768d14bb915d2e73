// Making render textures and the back buffer the current render target: which surfaces the device
// binds, the mip level it gets, the pending actions each binding takes, the viewport and the
// projection flip.
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class RenderTargetActivationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsTextureDeviceInstalled());
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetTextureDeviceCaps();
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        GetTextureDeviceCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }
    RenderTexture* Make(int width, int height, bool mips)
    {
        Object* object = Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        RenderTexture* texture = static_cast<RenderTexture*>(object);
        if (texture == nullptr)
            return nullptr;
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetMipMap(mips);
        return texture;
    }

    TargetRecordingDevice m_Device;
    TextureDeviceCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(RenderTargetActivationTest, ATextureIsCreatedAndBoundAtItsClampedMipLevel)
{
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    RenderTexture* texture = Make(64, 32, true);
    ASSERT_NE(nullptr, texture);
    ASSERT_FALSE(texture->IsCreated());
    struct Case
    {
        int requested;
        int bound;
        GfxRectInt viewport;
    };
    // A 64 x 32 chain has seven levels, 0 to 6.
    const Case cases[] = {{-1, 0, {0, 0, 64, 32}}, {2, 2, {0, 0, 16, 8}}, {6, 6, {0, 0, 1, 1}}, {20, 6, {0, 0, 1, 1}}};
    for (const Case& c : cases)
    {
        m_Device.setups.clear();
        m_Device.viewports.clear();
        RenderTexture::ActivateTarget(texture, c.requested, 3, 1, 0);
        ASSERT_TRUE(texture->IsCreated());
        ASSERT_EQ(1u, m_Device.setups.size()) << c.requested;
        const RenderTargetSetup& setup = m_Device.setups[0];
        EXPECT_EQ(1, setup.colorCount);
        EXPECT_EQ(texture->GetColorSurfaceHandle(), setup.color[0]);
        EXPECT_EQ(texture->GetDepthSurfaceHandle(), setup.depth);
        EXPECT_EQ(c.bound, setup.mipLevel) << c.requested;
        EXPECT_EQ(3, setup.cubemapFace);
        EXPECT_EQ(1, setup.depthSlice);
        ASSERT_EQ(1u, m_Device.viewports.size());
        EXPECT_EQ(c.viewport.width, m_Device.viewports[0].width) << c.requested;
        EXPECT_EQ(c.viewport.height, m_Device.viewports[0].height) << c.requested;
    }
    // Without a mip chain the level is not counted at all.
    RenderTexture* plain = Make(64, 32, false);
    RenderTexture::ActivateTarget(plain, 4, -1, 0, 0);
    EXPECT_EQ(0, m_Device.setups.back().mipLevel);
    EXPECT_EQ(64, m_Device.viewports.back().width);
}

TEST_F(RenderTargetActivationTest, NoneOrATextureThatCannotBeMadeBindsTheBackBuffer)
{
    RenderTexture* tooWide = Make(GetTextureDeviceCaps().maxRenderTextureSize * 2 + 3, 16, false);
    RenderTexture* none = nullptr;
    for (RenderTexture* texture : {none, tooWide})
    {
        m_Device.setups.clear();
        m_Device.inverts.clear();
        RenderTexture::ActivateTarget(texture, 5, -1, 0, 0);
        ASSERT_EQ(1u, m_Device.setups.size());
        EXPECT_EQ(m_Device.GetBackBufferColorSurface(), m_Device.setups[0].color[0]);
        EXPECT_EQ(m_Device.GetBackBufferDepthSurface(), m_Device.setups[0].depth);
        EXPECT_EQ(0, m_Device.setups[0].mipLevel);
        ASSERT_EQ(1u, m_Device.inverts.size());
        EXPECT_FALSE(m_Device.inverts[0]);
    }
    EXPECT_FALSE(tooWide->IsCreated());
}

TEST_F(RenderTargetActivationTest, PendingActionsApplyToTheNextBindingOnlyAndTheViewportCanBeKept)
{
    RenderTexture* texture = Make(32, 32, false);
    ASSERT_TRUE(texture->EnsureCreated());
    texture->GetColorSurfaceHandle()->loadAction = 2;
    texture->GetColorSurfaceHandle()->storeHint = 1;
    texture->GetDepthSurfaceHandle()->loadAction = 1;
    RenderTexture::ActivateTarget(texture, 0, -1, 0, kActivateKeepViewport);
    ASSERT_EQ(1u, m_Device.setups.size());
    EXPECT_EQ(2, m_Device.setups[0].colorLoadAction[0]);
    EXPECT_EQ(1, m_Device.setups[0].colorStoreHint[0]);
    EXPECT_EQ(1, m_Device.setups[0].depthLoadAction);
    EXPECT_TRUE(m_Device.viewports.empty());
    RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
    ASSERT_EQ(2u, m_Device.setups.size());
    EXPECT_EQ(0, m_Device.setups[1].colorLoadAction[0]);
    EXPECT_EQ(0, m_Device.setups[1].colorStoreHint[0]);
    EXPECT_EQ(0, m_Device.setups[1].depthLoadAction);
    EXPECT_EQ(1u, m_Device.viewports.size());
}

TEST_F(RenderTargetActivationTest, ATextureFlipsTheProjectionAsItAsksAndTheBackBufferNever)
{
    RenderTexture* texture = Make(32, 32, false);
    ASSERT_NE(nullptr, texture);
    struct Case
    {
        bool flipProjection;
        bool openGLCoordinates;
        bool inverted;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        texture->SetFlipProjection(c.flipProjection);
        GetTextureDeviceCaps().usesOpenGLTextureCoords = c.openGLCoordinates;
        RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
        EXPECT_EQ(c.inverted, m_Device.inverts.back()) << c.flipProjection << c.openGLCoordinates;
    }
    // A setup whose first surface is the back buffer never flips, whatever texture is named.
    texture->SetFlipProjection(true);
    GetTextureDeviceCaps().usesOpenGLTextureCoords = false;
    RenderSurfaceHandle color = m_Device.GetBackBufferColorSurface();
    const RenderTargetSetup setup = BuildRenderTargetSetup(1, &color, m_Device.GetBackBufferDepthSurface(), 0, -1, 0, false);
    RenderTexture::ActivateSetup(setup, &texture, 0);
    EXPECT_FALSE(m_Device.inverts.back());
}
} // namespace
