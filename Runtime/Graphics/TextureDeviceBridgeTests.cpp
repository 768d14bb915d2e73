// Without a texture device of their own, the texture classes reach the graphics device layer's
// device: uploads, sampler state, names, deletion, ids and render surfaces.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIDCounter.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace texture_device_bridge_tests
{
// The null device with the texture slots recorded.
class TextureSlotRecorder final : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID textureID;
        int dimension;
        const uint8_t* data;
        int dataSize;
        int faceDataSize;
        int width;
        int height;
        int format;
        int mipCount;
        uint32_t uploadFlags;
        std::vector<uint8_t> bytes;
    };

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int, int) override
    {
        uploads.push_back({texture, dimension, data, dataSize, 0, width, height, format, mipCount, uploadFlags,
                           std::vector<uint8_t>(data, data + dataSize)});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int) override
    {
        uploads.push_back({texture, kTexDimCube, data, dataSize, faceDataSize, size, size, format, mipCount, uploadFlags,
                           std::vector<uint8_t>(data, data + dataSize)});
    }
    void SetTextureParams(TextureID texture, int dimension, int, int wrap, int, float, bool, int, int) override
    {
        params.push_back({texture, dimension, wrap});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    void FreeTextureID(TextureID texture) override { freed.push_back(texture); }
    void SetTextureName(TextureID texture, const char* name) override { names.push_back({texture, name}); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return !failSurfaces; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { ++destroyedSurfaces; }

    struct Params
    {
        TextureID textureID;
        int dimension;
        int wrapMode;
    };
    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<TextureID> deleted;
    std::vector<TextureID> freed;
    std::vector<std::pair<TextureID, std::string>> names;
    bool failSurfaces = false;
    int destroyedSurfaces = 0;
};

class TextureDeviceBridgeTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(IsTextureDeviceInstalled()); }
    void TearDown() override { SetGfxDevice(nullptr); }
};

TEST_F(TextureDeviceBridgeTest, TexturesUploadToTheGraphicsDeviceWhichMustCopyTheirPixels)
{
    TextureSlotRecorder device;
    SetGfxDevice(&device);
    Texture2D* texture = TextureTestFixtures::NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    for (int i = 0; i < 64; ++i)
        texture->GetTexData()->GetData()[i] = static_cast<uint8_t>(i + 1);
    texture->SetName("wall");
    texture->UploadTexture();

    Cubemap* cubemap =
        static_cast<Cubemap*>(Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_TRUE(cubemap->InitTexture(2, 2, kTexFormatAlpha8, 0, 1, -1, 0));
    for (int i = 0; i < 24; ++i)
        cubemap->GetTexData()->GetData()[i] = static_cast<uint8_t>(100 + i);
    cubemap->UploadTexture();

    ASSERT_EQ(2u, device.uploads.size());
    const TextureSlotRecorder::Upload& flat = device.uploads[0];
    EXPECT_EQ(texture->GetMainTextureID(), flat.textureID);
    EXPECT_EQ(kTexDim2D, flat.dimension);
    EXPECT_EQ(64, flat.dataSize);
    EXPECT_EQ(4, flat.width);
    EXPECT_EQ(4, flat.height);
    EXPECT_EQ(kTexFormatRGBA32, flat.format);
    // Readable (0x10); bit 0 cleared: the pixel record is dropped right after the call.
    EXPECT_EQ(0x10u, flat.uploadFlags);
    ASSERT_EQ(64u, flat.bytes.size());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i + 1, flat.bytes[static_cast<size_t>(i)]);

    const TextureSlotRecorder::Upload& cube = device.uploads[1];
    EXPECT_EQ(cubemap->GetMainTextureID(), cube.textureID);
    EXPECT_EQ(kTexDimCube, cube.dimension);
    EXPECT_EQ(24, cube.dataSize);
    EXPECT_EQ(4, cube.faceDataSize);
    EXPECT_EQ(2, cube.width);
    EXPECT_EQ(kTexFormatAlpha8, cube.format);
    EXPECT_EQ(0u, cube.uploadFlags);
    ASSERT_EQ(24u, cube.bytes.size());
    EXPECT_EQ(123, cube.bytes[23]);

    ASSERT_GE(device.params.size(), 2u);
    EXPECT_EQ(texture->GetMainTextureID(), device.params.front().textureID);
    EXPECT_EQ(cubemap->GetMainTextureID(), device.params.back().textureID);
    EXPECT_EQ(kTexDimCube, device.params.back().dimension);
    EXPECT_EQ(kTexWrapClamp, device.params.back().wrapMode);
    ASSERT_FALSE(device.names.empty());
    EXPECT_EQ((std::pair<TextureID, std::string>{texture->GetMainTextureID(), "wall"}), device.names.front());

    // Destruction deletes the device texture and frees both ids there.
    const TextureID main = texture->GetMainTextureID();
    const TextureID second = texture->GetSecondTextureID();
    DestroyObjectNow(texture);
    DestroyObjectNow(cubemap);
    EXPECT_NE(device.deleted.end(), std::find(device.deleted.begin(), device.deleted.end(), main));
    EXPECT_NE(device.freed.end(), std::find(device.freed.begin(), device.freed.end(), main));
    EXPECT_NE(device.freed.end(), std::find(device.freed.begin(), device.freed.end(), second));
}

TEST_F(TextureDeviceBridgeTest, IdsComeFromOneCounterWithOrWithoutADevice)
{
    const TextureID beforeDevice = GetRealTextureDevice().AllocTextureID();
    TextureSlotRecorder device;
    EXPECT_EQ(beforeDevice + 1, device.AllocTextureID());
    SetGfxDevice(&device);
    EXPECT_EQ(beforeDevice + 2, GetRealTextureDevice().AllocTextureID());
    EXPECT_EQ(beforeDevice + 3, MintTextureID());
}

TEST_F(TextureDeviceBridgeTest, RenderSurfacesAreTheDevicesAndFailedOnesCountAsNone)
{
    TextureDevice& bridge = GetRealTextureDevice();
    EXPECT_EQ(nullptr, bridge.CreateRenderColorSurface(5, 8, 8, 1, 1, kTexDim2D, 0, 0));
    EXPECT_TRUE(bridge.IsBackBufferBound());

    TextureSlotRecorder device;
    SetGfxDevice(&device);
    void* made = bridge.CreateRenderColorSurface(5, 8, 8, 1, 1, kTexDim2D, 0, 0);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(5u, static_cast<RenderSurfaceBase*>(made)->textureID);
    EXPECT_EQ(8, static_cast<RenderSurfaceBase*>(made)->width);

    // Bound as the target, it is not the back buffer.
    RenderSurfaceHandle colors[1] = {static_cast<RenderSurfaceBase*>(made)};
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, colors, nullptr, 0, -1, 0, false));
    EXPECT_FALSE(bridge.IsBackBufferBound());
    EXPECT_EQ(device.GetRenderer(), bridge.GetRendererType());

    device.failSurfaces = true;
    EXPECT_EQ(nullptr, bridge.CreateRenderColorSurface(6, 8, 8, 1, 1, kTexDim2D, 0, 0));
    // The failed record went back to the device at once.
    EXPECT_EQ(1, device.destroyedSurfaces);
    bridge.DestroyRenderSurface(made);
    EXPECT_EQ(2, device.destroyedSurfaces);
}
}
