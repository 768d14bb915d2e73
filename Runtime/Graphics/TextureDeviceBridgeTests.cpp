// Without a texture device of their own, the texture classes reach the graphics device layer's
// device: uploads, sampler state, names, deletion, ids and render surfaces.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIDCounter.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstring>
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
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override
    {
        uploads.push_back({texture, kTexDim3D, data, dataSize, depth, width, height, format, mipCount, uploadFlags,
                           std::vector<uint8_t>(data, data + dataSize)});
    }
    // faceDataSize holds the slice size, dataSize the whole buffer.
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags, int) override
    {
        uploads.push_back({texture, kTexDim2DArray, data, elementSize * elementCount, elementSize, width, height, format,
                           mipCount, uploadFlags, std::vector<uint8_t>(data, data + elementSize * elementCount)});
    }
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int* outTileWidth, int* outTileHeight) override
    {
        sparse.push_back({static_cast<int>(texture), width, height, format, mipCount, colorSpace});
        *outTileWidth = 32;
        *outTileHeight = 16;
    }
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override
    {
        sparse.push_back({static_cast<int>(texture), tileX, tileY, mip, dataSize, rowPitch});
        tileData = data;
    }
    void SetTextureParams(TextureID texture, int dimension, int, int wrap, int, float, bool, int, int) override
    {
        params.push_back({texture, dimension, wrap});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    void FreeTextureID(TextureID texture) override { freed.push_back(texture); }
    void SetTextureName(TextureID texture, const char* name) override { names.push_back({texture, name}); }
    // The target under (x, y) holds R = x, G = y, B = 0xAB, A = 0xFF.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        readbacks.push_back({image.GetPixels(), image.GetWidth(), image.GetHeight(), image.GetFormat(), left, bottom,
                             width, height, destX, destY});
        for (int y = 0; y < height; ++y)
        {
            uint8_t* row = image.GetRowPtr(destY + y) + static_cast<size_t>(destX) * 4;
            for (int x = 0; x < width; ++x)
            {
                row[x * 4 + 0] = static_cast<uint8_t>(left + x);
                row[x * 4 + 1] = static_cast<uint8_t>(bottom + y);
                row[x * 4 + 2] = 0xAB;
                row[x * 4 + 3] = 0xFF;
            }
        }
        return true;
    }
    // Keeps the records while keepReleased is set, as a device still reading them would.
    void ReleaseSharedTextureData(GfxSharedObject* object) override
    {
        released.push_back(object);
        if (!keepReleased)
            NullGfxDevice::ReleaseSharedTextureData(object);
    }

    struct Params
    {
        TextureID textureID;
        int dimension;
        int wrapMode;
    };
    struct Readback
    {
        uint8_t* pixels;
        int width;
        int height;
        int format;
        int left;
        int bottom;
        int readWidth;
        int readHeight;
        int destX;
        int destY;
    };
    std::vector<Upload> uploads;
    // Sparse creations (id, sides, format, mips, colour space) and tiles (id, x, y, mip, bytes, pitch).
    std::vector<std::vector<int>> sparse;
    const uint8_t* tileData = nullptr;
    std::vector<Readback> readbacks;
    std::vector<GfxSharedObject*> released;
    bool keepReleased = false;
    std::vector<Params> params;
    std::vector<TextureID> deleted;
    std::vector<TextureID> freed;
    std::vector<std::pair<TextureID, std::string>> names;
};

class TextureDeviceBridgeTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(IsTextureDeviceInstalled()); }
    void TearDown() override { SetGfxDevice(nullptr); }
};

TEST_F(TextureDeviceBridgeTest, TexturesUploadToTheGraphicsDeviceAndHandItTheirPixelRecords)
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
    // Readable (0x10) and bit 0: the pointer stays valid until the device drops the record.
    EXPECT_EQ(0x11u, flat.uploadFlags);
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
    EXPECT_EQ(0x1u, cube.uploadFlags);
    // Each upload's record came back through the device: the texture's own, since both keep it.
    ASSERT_EQ(2u, device.released.size());
    EXPECT_EQ(static_cast<GfxSharedObject*>(texture->GetTexData()), device.released[0]);
    EXPECT_EQ(static_cast<GfxSharedObject*>(cubemap->GetTexData()), device.released[1]);
    EXPECT_EQ(1, texture->GetTexData()->GetRefCount());
    EXPECT_EQ(1, cubemap->GetTexData()->GetRefCount());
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

TEST_F(TextureDeviceBridgeTest, VolumeArrayAndSparseTexturesReachTheirDeviceSlots)
{
    const TextureDeviceCaps saved = GetTextureDeviceCaps();
    TextureDeviceCaps& caps = GetTextureDeviceCaps();
    caps.has3DTextures = true;
    caps.has2DArrayTextures = true;
    caps.hasSparseTextures = true;
    caps.maxTextureSize = 4096;
    caps.maxTextureArraySlices = 16;
    caps.supportsTextureFormat[kTexFormatRGBA32] = 1;
    TextureSlotRecorder device;
    SetGfxDevice(&device);

    Texture3D* volume =
        static_cast<Texture3D*>(Object::CreateByFactory(&g_Texture3DClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    volume->GetPixelData()[31] = 0x77;
    volume->Apply(false);
    Texture2DArray* array =
        static_cast<Texture2DArray*>(Object::CreateByFactory(&g_Texture2DArrayClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_TRUE(array->InitTexture(2, 2, 3, kTexFormatRGBA32, false));
    array->Apply(false);
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ(volume->GetTextureID(), device.uploads[0].textureID);
    EXPECT_EQ(kTexDim3D, device.uploads[0].dimension);
    EXPECT_EQ(32, device.uploads[0].dataSize);
    EXPECT_EQ(2, device.uploads[0].faceDataSize); // the depth
    EXPECT_EQ(0x77, device.uploads[0].bytes[31]);
    EXPECT_EQ(kTexDim2DArray, device.uploads[1].dimension);
    EXPECT_EQ(16, device.uploads[1].faceDataSize);
    EXPECT_EQ(48, device.uploads[1].dataSize);

    SparseTexture* sparse =
        static_cast<SparseTexture*>(Object::CreateByFactory(&g_SparseTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_TRUE(sparse->Create(128, 64, kTexFormatRGBA32, 1, true));
    EXPECT_EQ(32, sparse->GetTileWidth());
    EXPECT_EQ(16, sparse->GetTileHeight());
    const std::vector<uint8_t> tile(32 * 16 * 4, 0x42);
    sparse->UpdateTileRaw(3, 3, 0, tile.data(), static_cast<uint32_t>(tile.size()));
    ASSERT_EQ(2u, device.sparse.size());
    EXPECT_EQ((std::vector<int>{static_cast<int>(sparse->GetTextureID()), 128, 64, kTexFormatRGBA32, 1, 0}), device.sparse[0]);
    EXPECT_EQ((std::vector<int>{static_cast<int>(sparse->GetTextureID()), 3, 3, 0, 2048, 128}), device.sparse[1]);
    EXPECT_EQ(tile.data(), device.tileData);

    DestroyObjectNow(volume);
    DestroyObjectNow(array);
    DestroyObjectNow(sparse);
    EXPECT_EQ(3u, device.deleted.size());
    // Without a device the sparse texture gets a 1 x 1 tile and everything else is dropped.
    SetGfxDevice(nullptr);
    int tileWidth = 0;
    int tileHeight = 0;
    GetTextureDeviceForThreadOrMain().CreateSparseTexture(5, 64, 64, kTexFormatRGBA32, 1, 0, &tileWidth, &tileHeight);
    EXPECT_EQ(1, tileWidth);
    EXPECT_EQ(1, tileHeight);
    GetTextureDeviceCaps() = saved;
}

TEST_F(TextureDeviceBridgeTest, TheVolumeArrayAndSparseCapabilitiesComeFromTheGraphicsCaps)
{
    const TextureDeviceCaps saved = GetTextureDeviceCaps();
    GraphicsCaps& graphics = *GetGraphicsCaps();
    const bool saved3D = graphics.has3DTextures;
    const bool savedArrays = graphics.has2DArrayTextures;
    const int savedSparse = graphics.hasSparseTextures;
    for (const bool supported : {true, false})
    {
        graphics.has3DTextures = supported;
        graphics.has2DArrayTextures = supported;
        graphics.hasSparseTextures = supported ? 1 : 0;
        CopyGraphicsCapsToTextureDeviceCaps();
        EXPECT_EQ(supported, GetTextureDeviceCaps().has3DTextures);
        EXPECT_EQ(supported, GetTextureDeviceCaps().has2DArrayTextures);
        EXPECT_EQ(supported, GetTextureDeviceCaps().hasSparseTextures);
    }
    graphics.has3DTextures = saved3D;
    graphics.has2DArrayTextures = savedArrays;
    graphics.hasSparseTextures = savedSparse;
    GetTextureDeviceCaps() = saved;
}

// With a render thread the calling thread's device is the client, which keeps its calls in order:
// a cube map's debug name follows its upload there, never straight to the render thread's device,
// which may not have made the texture yet.
TEST_F(TextureDeviceBridgeTest, ACubemapNamesItsTextureOnTheDeviceItUploadedThrough)
{
    TextureSlotRecorder client;
    TextureSlotRecorder renderThreadDevice;
    SetGfxDevice(&client);
    SetRealGfxDevice(&renderThreadDevice);
    Cubemap* cubemap =
        static_cast<Cubemap*>(Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_TRUE(cubemap->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1, 0));
    cubemap->SetName("sky");
    cubemap->UploadTexture();
    SetRealGfxDevice(nullptr);
    ASSERT_EQ(1u, client.uploads.size());
    EXPECT_EQ((std::vector<std::pair<TextureID, std::string>>{{cubemap->GetMainTextureID(), "sky"}}), client.names);
    EXPECT_TRUE(renderThreadDevice.names.empty());
    EXPECT_TRUE(renderThreadDevice.uploads.empty());
    DestroyObjectNow(cubemap);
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

TEST_F(TextureDeviceBridgeTest, TheBackBufferIsBoundUntilARenderSurfaceIs)
{
    TextureDevice& bridge = GetRealTextureDevice();
    EXPECT_TRUE(bridge.IsBackBufferBound());

    TextureSlotRecorder device;
    SetGfxDevice(&device);
    RenderSurfaceHandle made = device.CreateRenderColorSurface(5, 8, 8, 1, 1, kTexDim2D, 0, 0);
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(bridge.IsBackBufferBound());
    RenderSurfaceHandle colors[1] = {made};
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, colors, nullptr, 0, -1, 0, false));
    EXPECT_FALSE(bridge.IsBackBufferBound());
    EXPECT_EQ(device.GetRenderer(), bridge.GetRendererType());
    RenderSurfaceHandle back[1] = {device.GetBackBufferColorSurface()};
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, back, nullptr, 0, -1, 0, false));
    device.DestroyRenderSurface(made);
}

// A device that still reads an upload's pixels keeps the record alive after the texture has let go of
// it, and its own release frees it.
TEST_F(TextureDeviceBridgeTest, ADeviceKeepsAnUploadsPixelRecordUntilItDropsIt)
{
    struct Case
    {
        const char* what;
        int width;
        int height;
    };
    // Without non-power-of-two support a 4 x 4 texture hands over its own record, a 3 x 3 one a
    // padded copy only the device holds.
    const Case cases[] = {{"own record", 4, 4}, {"padded copy", 3, 3}};
    for (const Case& c : cases)
    {
        TextureSlotRecorder device;
        device.keepReleased = true;
        SetGfxDevice(&device);
        Texture2D* texture = TextureTestFixtures::NewTexture2D();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, -1, 0)) << c.what;
        SharedTextureData* own = texture->GetTexData();
        for (int i = 0; i < c.width * c.height * 4; ++i)
            own->GetData()[i] = static_cast<uint8_t>(200 - i);
        texture->SetIsReadable(false);
        texture->UploadTexture();

        EXPECT_EQ(nullptr, texture->GetTexData()) << c.what;
        ASSERT_FALSE(device.uploads.empty()) << c.what;
        const TextureSlotRecorder::Upload& main = device.uploads[0];
        EXPECT_EQ(0x1u, main.uploadFlags) << c.what;
        ASSERT_FALSE(device.released.empty()) << c.what;
        SharedTextureData* kept = static_cast<SharedTextureData*>(device.released[0]);
        // The device holds the last reference and the bytes it was handed are still the record's.
        EXPECT_EQ(1, kept->GetRefCount()) << c.what;
        EXPECT_EQ(main.data, kept->GetData()) << c.what;
        ASSERT_EQ(static_cast<size_t>(main.dataSize), main.bytes.size()) << c.what;
        EXPECT_EQ(main.bytes, std::vector<uint8_t>(kept->GetData(), kept->GetData() + main.dataSize)) << c.what;
        EXPECT_EQ(static_cast<uint8_t>(200), kept->GetData()[0]) << c.what;

        for (GfxSharedObject* object : device.released)
            device.NullGfxDevice::ReleaseSharedTextureData(object);
        DestroyObjectNow(texture);
        SetGfxDevice(nullptr);
    }
}

// ReadPixels reaches the device's read-back with the texture's own level: what the device writes
// lands in the texture's pixels, at the clipped rectangle.
TEST_F(TextureDeviceBridgeTest, ReadPixelsReadsTheDevicesTargetIntoTheTexture)
{
    TextureSlotRecorder device;
    SetGfxDevice(&device);
    device.BeginFrame();
    Texture2D* texture = TextureTestFixtures::NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
    std::memset(texture->GetTexData()->GetData(), 0, 8 * 8 * 4);
    // 4 x 4 from (2, 3) at (5, 5): clipped to 3 x 3.
    texture->ReadPixels(0, 2, 3, 4, 4, 5, 5, false, false);
    device.EndFrame();

    ASSERT_EQ(1u, device.readbacks.size());
    const TextureSlotRecorder::Readback& read = device.readbacks[0];
    EXPECT_EQ(texture->GetTexData()->GetData(), read.pixels);
    EXPECT_EQ(8, read.width);
    EXPECT_EQ(8, read.height);
    EXPECT_EQ(kTexFormatRGBA32, read.format);
    EXPECT_EQ(2, read.left);
    EXPECT_EQ(3, read.bottom);
    EXPECT_EQ(3, read.readWidth);
    EXPECT_EQ(3, read.readHeight);
    EXPECT_EQ(5, read.destX);
    EXPECT_EQ(5, read.destY);
    const uint8_t* pixels = texture->GetTexData()->GetData();
    auto texel = [&](int x, int y) {
        const uint8_t* p = pixels + (y * 8 + x) * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    EXPECT_EQ((std::vector<uint8_t>{2, 3, 0xAB, 0xFF}), texel(5, 5));
    EXPECT_EQ((std::vector<uint8_t>{4, 5, 0xAB, 0xFF}), texel(7, 7));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), texel(4, 5));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), texel(5, 4));
    DestroyObjectNow(texture);
}
} // namespace texture_device_bridge_tests
