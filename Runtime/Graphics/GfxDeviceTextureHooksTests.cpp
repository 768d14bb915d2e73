// The texture library's part in making, tearing down and reloading the graphics device: the device
// layer reaches it only through the table the Texture class installs when it starts.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
class DeviceTextureHooksTest : public testing::Test
{
protected:
    // Making a device gives the textures its capabilities: the tests put the earlier ones back.
    void SetUp() override
    {
        m_SavedCaps = GetTextureDeviceCaps();
        SetForcedGfxDeviceType(kGfxRendererNull);
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        ResetGfxDeviceSelection();
        GetTextureDeviceCaps() = m_SavedCaps;
    }
    GfxDevice* MakeDevice()
    {
        GfxDevice* device = CreateGfxDevice(0, 4);
        EXPECT_NE(nullptr, device);
        if (device != nullptr)
        {
            EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
        }
        return device;
    }

    TextureDeviceCaps m_SavedCaps;
};

TEST_F(DeviceTextureHooksTest, TheDeviceMakesAndFreesTheRenderTextureMapAndBindsTheBackBufferThroughTheLibrary)
{
    const GfxDeviceTextureHooks* hooks = GetGfxDeviceTextureHooks();
    ASSERT_NE(nullptr, hooks);
    ASSERT_NE(nullptr, hooks->activateBackBuffer);
    EXPECT_FALSE(IsRenderTextureIdMapCreated());

    GfxDevice* device = MakeDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(IsRenderTextureIdMapCreated());
    ASSERT_NE(nullptr, device->GetBackBufferColorSurface());
    ASSERT_EQ(1, device->GetActiveRenderTargetCount());
    EXPECT_EQ(device->GetBackBufferColorSurface(), device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(device->GetBackBufferDepthSurface(), device->GetActiveRenderDepthSurface());

    // Another target bound; the library's activation puts the back buffer back.
    RenderSurfaceHandle color = device->CreateRenderColorSurface(77, 16, 16, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, color);
    RenderSurfaceHandle colors[1] = {color};
    device->SetRenderTargetSetup(BuildRenderTargetSetup(1, colors, nullptr, 0, -1, 0, false));
    ASSERT_EQ(color, device->GetActiveRenderColorSurface(0));
    hooks->activateBackBuffer();
    ASSERT_EQ(1, device->GetActiveRenderTargetCount());
    EXPECT_EQ(device->GetBackBufferColorSurface(), device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(device->GetBackBufferDepthSurface(), device->GetActiveRenderDepthSurface());
    device->DestroyRenderSurface(color);

    DestroyGfxDevice();
    EXPECT_FALSE(IsRenderTextureIdMapCreated());
    // Without a device the activation has nothing to bind.
    hooks->activateBackBuffer();
}

TEST_F(DeviceTextureHooksTest, ReloadingTheDeviceResourcesReachesEveryTextureAndRenderTexture)
{
    RecordingTextureDevice textureDevice;
    ASSERT_NE(nullptr, MakeDevice());
    TextureTestFixtures::TestTexture* texture = TextureTestFixtures::NewTestTexture();
    ASSERT_NE(nullptr, texture);
    RenderTexture* renderTexture = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_NE(nullptr, renderTexture);
    renderTexture->AfterLoad(kAfterLoadCreatedByCode);

    struct Case
    {
        int flags;
        int unloads; // of the plain texture, never forced
        int uploads;
        bool renderTextureReleased;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {kReloadRenderTextures, 0, 0, true},
        {kReloadTextures, 1, 1, false}, // render textures have no pixels to unload or upload
        {kReloadTextures | kReloadRenderTextures, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(renderTexture->EnsureCreated()) << c.flags;
        texture->unloads = 0;
        texture->uploads = 0;
        texture->lastForceUnloadAll = true;
        ReloadResources(c.flags);
        EXPECT_EQ(c.unloads, texture->unloads) << c.flags;
        EXPECT_EQ(c.uploads, texture->uploads) << c.flags;
        if (c.unloads != 0)
        {
            EXPECT_FALSE(texture->lastForceUnloadAll) << c.flags;
        }
        EXPECT_EQ(c.renderTextureReleased, !renderTexture->IsCreated()) << c.flags;
    }
    DestroyObjectNow(renderTexture);
    DestroyObjectNow(texture);
}

TEST_F(DeviceTextureHooksTest, TheTexturesTakeTheirCapabilitiesFromTheNewDeviceUnlessTheyHaveADeviceOfTheirOwn)
{
    GetTextureDeviceCaps().maxTextureSize = 3;
    GetTextureDeviceCaps().npotSupport = 7;
    GetTextureDeviceCaps().maxCubeMapSize = 5;
    GfxDevice* device = MakeDevice();
    ASSERT_NE(nullptr, device);
    const GraphicsCaps* graphics = GetGraphicsCaps();
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(graphics->maxTextureSize, GetTextureDeviceCaps().maxTextureSize);
    EXPECT_EQ(graphics->npotSupport, GetTextureDeviceCaps().npotSupport);
    EXPECT_EQ(graphics->maxCubeMapSize, GetTextureDeviceCaps().maxCubeMapSize);
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_EQ(graphics->supportsTextureFormat[format], GetTextureDeviceCaps().supportsTextureFormat[format]) << format;
    DestroyGfxDevice();

    TextureCapsPreset preset;
    preset.maxTextureSize = 3;
    RecordingTextureDevice recording(preset);
    ASSERT_NE(nullptr, MakeDevice());
    EXPECT_EQ(3, GetTextureDeviceCaps().maxTextureSize);
}
} // namespace
