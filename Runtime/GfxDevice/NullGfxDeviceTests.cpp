#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class NullDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        ConsoleCapture capture;
        m_Device = CreateNullGfxDevice();
        m_Console = capture.Output();
    }
    void TearDown() override
    {
        m_Device->~NullGfxDevice();
        FreeWithLabel(m_Device, kMemGfxDevice);
        *GetGraphicsCaps() = m_SavedCaps;
    }

    GraphicsCaps m_SavedCaps;
    NullGfxDevice* m_Device = nullptr;
    std::string m_Console;
};

TEST_F(NullDeviceTest, ReportsItsFixedCapsAndPrintsThem)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    EXPECT_EQ("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Zanth Technologies\n",
              m_Console);
    EXPECT_STREQ("1.0", caps.driverVersionString.c_str());
    EXPECT_STREQ("(null)", caps.driverLibraryString.c_str());
    EXPECT_EQ(128.0f, caps.videoMemoryMB);
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_EQ(0, caps.maxAnisoLevel);
    EXPECT_EQ(8, caps.maxTexImageUnits);
    EXPECT_EQ(16, caps.maxTexUnits);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(512, caps.maxCubeMapSize);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(format == 0, caps.supportsRenderTextureFormat[format] != 0) << format;
    EXPECT_EQ(1, caps.npotSupport);
    EXPECT_EQ(1, caps.npotRenderTextureSupport);
    EXPECT_FALSE(caps.hasRenderToCubemap);
    EXPECT_FALSE(caps.hasNativeShadowMap);
    EXPECT_TRUE(caps.hasSeparateMRTBlend);
    EXPECT_TRUE(caps.unnamedFlagsAfterMultiSample[3]);
    EXPECT_FALSE(caps.unnamedFlagsAfterMultiSample[0]);
    // Fields the null device does not write keep their defaults.
    EXPECT_EQ(1, caps.maxMRTs);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_TRUE(caps.hasShadows);
}

// The caps record outlives devices: a null device made after another one overwrites every value it
// owns, whatever the earlier device left there.
TEST_F(NullDeviceTest, OverwritesTheCapsAnEarlierDeviceLeft)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.vendorID = 0x10DE;
    caps.rendererID = 7;
    caps.shaderCaps = 50;
    caps.videoMemoryMB = 2048.0f;
    caps.maxAnisoLevel = 16;
    caps.maxTexImageUnits = 32;
    caps.maxTexUnits = 32;
    caps.maxTextureSize = 16384;
    caps.maxCubeMapSize = 16384;
    caps.maxRenderTextureSize = 16384;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.supportsTextureFormat[5] = 0;
    caps.supportsRenderTextureFormat[1] = 1;
    bool GraphicsCaps::* const flags[] = {
        &GraphicsCaps::hasAnisoFilter,       &GraphicsCaps::has3DTextures,        &GraphicsCaps::hasRenderToCubemap,
        &GraphicsCaps::hasBGRAVertexColors,  &GraphicsCaps::hasMipLevelBias,      &GraphicsCaps::hasMultiSample,
        &GraphicsCaps::hasNativeDepthTexture, &GraphicsCaps::hasStencilInDepthTexture,
        &GraphicsCaps::hasNativeShadowMap,   &GraphicsCaps::hasAutoMipMapGeneration,
    };
    for (bool GraphicsCaps::* flag : flags)
        caps.*flag = true;
    caps.hasSeparateMRTBlend = false;
    caps.unnamedFlagsAfterMultiSample[3] = false;

    NullGfxDevice* second = nullptr;
    {
        ConsoleCapture capture;
        second = CreateNullGfxDevice();
    }
    EXPECT_EQ(0, caps.vendorID);
    EXPECT_EQ(0, caps.rendererID);
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(128.0f, caps.videoMemoryMB);
    EXPECT_EQ(0, caps.maxAnisoLevel);
    EXPECT_EQ(8, caps.maxTexImageUnits);
    EXPECT_EQ(16, caps.maxTexUnits);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(512, caps.maxCubeMapSize);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    EXPECT_EQ(1, caps.npotSupport);
    EXPECT_EQ(1, caps.npotRenderTextureSupport);
    EXPECT_EQ(1, caps.supportsTextureFormat[5]);
    EXPECT_EQ(0, caps.supportsRenderTextureFormat[1]);
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
        EXPECT_FALSE(caps.*flags[i]) << "flag " << i;
    EXPECT_TRUE(caps.hasSeparateMRTBlend);
    EXPECT_TRUE(caps.unnamedFlagsAfterMultiSample[3]);

    second->~NullGfxDevice();
    FreeWithLabel(second, kMemGfxDevice);
}

TEST_F(NullDeviceTest, BoundTargetsFallBackToTheBackBuffer)
{
    NullGfxDevice& device = *m_Device;
    RenderSurfaceHandle backColor = device.GetActiveRenderColorSurface(0);
    ASSERT_NE(nullptr, backColor);
    EXPECT_EQ(device.GetBackBufferColorSurface(), backColor);
    EXPECT_EQ(1, backColor->backBuffer);
    EXPECT_EQ(1, backColor->colorSurface);
    EXPECT_EQ(1, backColor->samples);
    EXPECT_EQ(kTexDim2D, backColor->dim);
    RenderSurfaceHandle backDepth = device.GetActiveRenderDepthSurface();
    EXPECT_EQ(device.GetBackBufferDepthSurface(), backDepth);
    EXPECT_EQ(0, backDepth->colorSurface);
    EXPECT_EQ(1, backDepth->backBuffer);
    EXPECT_EQ(1, device.GetActiveRenderTargetCount());

    RenderSurfaceBase surfaces[9] = {};
    RenderTargetSetup setup = {};
    for (int i = 0; i < 8; ++i)
        setup.color[i] = &surfaces[i];
    setup.colorCount = 8;
    setup.depth = &surfaces[8];
    device.SetRenderTargetsPlatform(setup);
    EXPECT_EQ(&surfaces[0], device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(&surfaces[7], device.GetActiveRenderColorSurface(7));
    EXPECT_EQ(backColor, device.GetActiveRenderColorSurface(-1));
    EXPECT_EQ(&surfaces[8], device.GetActiveRenderDepthSurface());

    // A count of 2 clears handles 2 to 7 even when the setup still carries them.
    setup.colorCount = 2;
    device.SetRenderTargetsPlatform(setup);
    EXPECT_EQ(2, device.GetActiveRenderTargetCount());
    EXPECT_EQ(&surfaces[1], device.GetActiveRenderColorSurface(1));
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(backColor, device.GetActiveRenderColorSurface(i)) << i;
    EXPECT_EQ(backColor, device.GetActiveRenderColorSurface(8));
    EXPECT_EQ(backColor, device.GetActiveRenderColorSurface(-1));
}

TEST_F(NullDeviceTest, ReadBackSucceedsAndLeavesTheDestination)
{
    NullGfxDevice& device = *m_Device;
    uint8_t pixels[16];
    memset(pixels, 0x5A, sizeof(pixels));
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, 2, 2, pixels));
    for (uint8_t byte : pixels)
        EXPECT_EQ(0x5A, byte);

    device.SetViewport(GfxRectInt{10, 20, 300, 400});
    device.SetScissorRect(GfxRectInt{1, 2, 3, 4});
    const GfxRectInt viewport = device.GetViewport();
    const GfxRectInt scissor = device.GetScissorRect();
    for (const GfxRectInt& rect : {viewport, scissor})
    {
        EXPECT_EQ(0, rect.x);
        EXPECT_EQ(0, rect.y);
        EXPECT_EQ(1, rect.width);
        EXPECT_EQ(1, rect.height);
    }
    EXPECT_FALSE(device.IsScissorEnabled());
}

TEST_F(NullDeviceTest, StateHandlesAndBuffersNeverFail)
{
    NullGfxDevice& device = *m_Device;
    GfxBlendState opaque;
    GfxBlendState additive;
    additive.renderTarget[0].dstBlend = 1;
    DeviceBlendState* first = device.CreateBlendState(opaque);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(first, device.CreateBlendState(additive));
    EXPECT_NE(nullptr, device.CreateDepthState(GfxDepthState()));
    EXPECT_NE(nullptr, device.CreateStencilState(GfxStencilState()));
    EXPECT_NE(nullptr, device.CreateRasterState(GfxRasterState()));

    for (GfxBuffer* buffer : {device.CreateVertexBuffer(), device.CreateIndexBuffer()})
    {
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(1u, buffer->m_Kind);
        EXPECT_EQ(0u, buffer->m_Size);
        EXPECT_EQ(0u, buffer->m_Usage);
        EXPECT_EQ(nullptr, device.BeginBufferWrite(buffer, 0, 4));
        device.DeleteBuffer(buffer);
    }
    device.DeleteBuffer(nullptr);

    EXPECT_EQ(32, device.RenderSurfaceStructSize(true));
    EXPECT_EQ(0, device.IsThreadedDevice());
    EXPECT_TRUE(device.IsValidState());
    EXPECT_FALSE(device.IsInsideFrame());
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());

    // Matrix setters do nothing; the getters answer identity.
    Matrix4x4f scaled = Matrix4x4f::kIdentity;
    scaled[0] = 3.0f;
    device.SetWorldMatrix(scaled);
    device.SetProjectionMatrix(scaled);
    for (const Matrix4x4f* m : {&device.GetWorldMatrix(), &device.GetViewMatrix(), &device.GetProjectionMatrix(),
                                &device.GetDeviceProjectionMatrix(), &device.GetWorldViewMatrix()})
    {
        EXPECT_EQ(0, memcmp(&Matrix4x4f::kIdentity, m, sizeof(Matrix4x4f)));
    }
    device.SetUserBackfaceMode(true);
    EXPECT_TRUE(device.GetUserBackfaceMode());
}
} // namespace
