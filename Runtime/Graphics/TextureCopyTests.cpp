// Device copies between textures: the checks and their messages, the CPU copies kept in step, and
// the device copy issued.
#include "Runtime/Graphics/TextureCopy.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
class TextureCopyTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        SetGfxDevice(nullptr);
    }
    template<class T>
    T* Make(const ClassRecord& record)
    {
        Object* object = Object::CreateByFactory(&record, 0, kMemTexture, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        if (object != nullptr)
            m_Objects.push_back(object);
        return static_cast<T*>(object);
    }
    // mipCount -1: the full chain.
    Texture2D* Make2D(int width, int height, TextureFormat format, int mipCount = -1)
    {
        Texture2D* texture = Make<Texture2D>(g_Texture2DClassRecord);
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipCount == 1 ? 0u : uint32_t(kTexCreateMipMaps), 1, mipCount, 0));
        return texture;
    }
    static uint8_t* Pixels(Texture2D* texture) { return texture->GetTexData()->GetData(); }

    RecordingTextureDevice m_Caps;
    TargetRecordingDevice m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(TextureCopyTest, EachRefusalLogsItsMessageAndIssuesNoDeviceCopy)
{
    Texture2D* a = Make2D(64, 64, kTexFormatRGBA32);
    Texture2D* b = Make2D(64, 64, kTexFormatRGBA32);
    Texture2D* narrow = Make2D(32, 64, kTexFormatRGBA32);
    Texture2D* oneMip = Make2D(64, 64, kTexFormatRGBA32, 1);
    Texture2D* alpha = Make2D(64, 64, kTexFormatAlpha8);
    Cubemap* cube = Make<Cubemap>(g_CubemapClassRecord);
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, kTexCreateMipMaps, 6, -1, 0));
    struct Case
    {
        std::function<bool()> copy;
        const char* message;
    };
    const Case cases[] = {
        {[&] { return CopyTextureFull(nullptr, b); }, "Graphics.CopyTexture called with null source texture"},
        {[&] { return CopyTextureSlice(a, 0, 0, nullptr, 0, 0); }, "Graphics.CopyTexture called with null destination texture"},
        {[&] { return CopyTextureFull(a, cube); }, "Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)"},
        {[&] { return CopyTextureFull(a, narrow); },
         "Graphics.CopyTexture called with mismatching texture sizes (src 64x64x1 dst 32x64x1)"},
        {[&] { return CopyTextureFull(a, oneMip); }, "Graphics.CopyTexture called with mismatching mip counts (src 7 dst 1)"},
        {[&] { return CopyTextureFull(a, a); },
         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {[&] { return CopyTextureFull(a, alpha); },
         "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? "
         "(srcsize=21844 dstsize=5461)"},
        {[&] { return CopyTextureSlice(a, 0, 7, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source mip level (got 7, have 7 mips)"},
        {[&] { return CopyTextureSlice(a, 0, 0, oneMip, 0, -1); },
         "Graphics.CopyTexture called with invalid destination mip level (got -1, have 1 mips)"},
        {[&] { return CopyTextureSlice(a, 1, 0, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {[&] { return CopyTextureSlice(a, 0, 0, cube, 6, 0); },
         "Graphics.CopyTexture called with invalid destination element index (got 6, have 6 elements/layers)"},
        {[&] { return CopyTextureSlice(a, 0, 0, a, 0, 0); },
         "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 0, "
         "dstElement 0, dstMip 0)."},
        // One texture onto itself between levels passes the element checks and stops at the sizes.
        {[&] { return CopyTextureSlice(a, 0, 1, a, 0, 0); },
         "Graphics.CopyTexture called with mismatching sizes (src 32x32 dst 64x64)"},
        {[&] { return CopyTextureSlice(narrow, 0, 0, b, 0, 1); },
         "Graphics.CopyTexture called with mismatching sizes (src 32x64 dst 32x32)"},
        {[&] { return CopyTextureSlice(a, 0, 1, alpha, 0, 1); },
         "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? "
         "(srcsize=4096 dstsize=1024)"},
        {[&] { return CopyTextureRegion(a, 0, 0, 0, 0, 4, -1, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth 4, "
         "srcHeight -1, dstX 0, dstY 0)"},
        {[&] { return CopyTextureRegion(a, 0, 0, 61, 60, 4, 4, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 61, srcY 60, srcWidth 4, "
         "srcHeight 4, srcMip 0)"},
        // The sums do not wrap into a fit.
        {[&] { return CopyTextureRegion(a, 0, 0, 1, 0, 0x7fffffff, 1, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 1, srcY 0, srcWidth "
         "2147483647, srcHeight 1, srcMip 0)"},
        {[&] { return CopyTextureRegion(a, 0, 0, 0, 0, 4, 4, narrow, 0, 1, 0, 30); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 0, dstY 30, srcWidth 4, "
         "srcHeight 4, dstMip 1)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(c.copy()) << c.message;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(kLogModeError, entries[0].mode & (kLogModeError | kLogModeWarning)) << c.message;
    }
    EXPECT_TRUE(m_Device.copies.empty());
}

TEST_F(TextureCopyTest, AWholeCopyIntoARenderTextureMakesNoCPUCopyAndIssuesTheDeviceCopy)
{
    Texture2D* source = Make2D(256, 256, kTexFormatRGBA32);
    RenderTexture* target = Make<RenderTexture>(g_RenderTextureClassRecord);
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    target->SetWidth(256);
    target->SetHeight(256);
    target->SetMipMap(true);
    ASSERT_EQ(source->GetMipmapCount(), target->GetMipmapCount());
    const std::vector<uint8_t> before(Pixels(source), Pixels(source) + source->GetTexData()->GetDataSize());
    LogCapture log;
    EXPECT_TRUE(CopyTextureFull(source, target));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(0, memcmp(before.data(), Pixels(source), before.size()));
    ASSERT_EQ(1u, m_Device.copies.size());
    EXPECT_EQ(0, m_Device.copies[0].kind);
    EXPECT_EQ(source->GetMainTextureID(), m_Device.copies[0].source);
    EXPECT_EQ(target->Texture::GetTextureID(), m_Device.copies[0].destination);
}

TEST_F(TextureCopyTest, AWholeCubeCopyMovesAllSixFaces)
{
    Cubemap* source = Make<Cubemap>(g_CubemapClassRecord);
    Cubemap* destination = Make<Cubemap>(g_CubemapClassRecord);
    ASSERT_TRUE(source->InitTexture(8, 8, kTexFormatRGBA32, kTexCreateMipMaps, 6, -1, 0));
    ASSERT_TRUE(destination->InitTexture(8, 8, kTexFormatRGBA32, kTexCreateMipMaps, 6, -1, 0));
    SharedTextureData* from = source->GetTexData();
    for (int face = 0; face < 6; ++face)
        memset(from->GetData() + face * from->GetImageSize(), 10 + face, from->GetImageSize());
    EXPECT_TRUE(CopyTextureFull(source, destination));
    const SharedTextureData* to = destination->GetTexData();
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* image = to->GetData() + face * to->GetImageSize();
        EXPECT_EQ(10 + face, image[0]) << face;
        EXPECT_EQ(10 + face, image[to->GetImageSize() - 1]) << face;
    }
    EXPECT_EQ(1u, m_Device.copies.size());
}

TEST_F(TextureCopyTest, ASliceCopyMovesOneLevelAndPassesBothMipCounts)
{
    Texture2D* source = Make2D(16, 16, kTexFormatRGBA32);
    Texture2D* destination = Make2D(8, 8, kTexFormatRGBA32);
    const uint64_t level1 = MipChainByteSize(16, 16, kTexFormatRGBA32, 1);
    memset(Pixels(source) + level1, 0x5A, 8 * 8 * 4);
    memset(Pixels(destination), 0, destination->GetTexData()->GetDataSize());
    EXPECT_TRUE(CopyTextureSlice(source, 0, 1, destination, 0, 0));
    EXPECT_EQ(0x5A, Pixels(destination)[0]);
    EXPECT_EQ(0x5A, Pixels(destination)[8 * 8 * 4 - 1]);
    EXPECT_EQ(0, Pixels(destination)[8 * 8 * 4]);
    ASSERT_EQ(1u, m_Device.copies.size());
    EXPECT_EQ(1, m_Device.copies[0].kind);
    EXPECT_EQ(1, m_Device.copies[0].sourceMip);
    EXPECT_EQ(0, m_Device.copies[0].destinationMip);
}

TEST_F(TextureCopyTest, AVolumeSliceCopyMovesThatSliceOfTheLevel)
{
    Texture3D* source = Make<Texture3D>(g_Texture3DClassRecord);
    Texture3D* destination = Make<Texture3D>(g_Texture3DClassRecord);
    ASSERT_TRUE(source->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    ASSERT_TRUE(destination->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    memset(source->GetPixelData(), 0, source->GetDataSize());
    memset(destination->GetPixelData(), 0, destination->GetDataSize());
    // Level 0 holds 8 slices of 256 bytes; level 1 is 4 x 4 x 4, 64 bytes a slice.
    const size_t level1 = 8 * 256;
    for (int slice = 0; slice < 4; ++slice)
        memset(source->GetPixelData() + level1 + slice * 64, 1 + slice, 64);
    EXPECT_TRUE(CopyTextureSlice(source, 3, 1, destination, 2, 1));
    const uint8_t* to = destination->GetPixelData();
    EXPECT_EQ(4, to[level1 + 2 * 64]);
    EXPECT_EQ(4, to[level1 + 3 * 64 - 1]);
    EXPECT_EQ(0, to[level1 + 3 * 64]);
    EXPECT_EQ(0, to[level1 + 64 - 1]);
    // Slice 5 exists at level 0 only: no CPU copy, the device copy still runs.
    const std::vector<uint8_t> before(to, to + destination->GetDataSize());
    EXPECT_TRUE(CopyTextureSlice(source, 5, 1, destination, 1, 1));
    EXPECT_EQ(0, memcmp(before.data(), destination->GetPixelData(), before.size()));
    EXPECT_EQ(2u, m_Device.copies.size());
}

TEST_F(TextureCopyTest, RegionsFitByTheirLevelSizesAndCopyTheirPixels)
{
    Texture2D* source = Make2D(64, 64, kTexFormatRGBA32);
    Texture2D* destination = Make2D(64, 64, kTexFormatRGBA32);
    memset(Pixels(destination), 0, destination->GetTexData()->GetDataSize());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint8_t* p = Pixels(source) + (y * 64 + x) * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
        }
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 60, 60, 4, 4, destination, 0, 0, 1, 2));
    const uint8_t* corner = Pixels(destination) + (2 * 64 + 1) * 4;
    EXPECT_EQ(60, corner[0]);
    EXPECT_EQ(60, corner[1]);
    const uint8_t* last = Pixels(destination) + (5 * 64 + 4) * 4;
    EXPECT_EQ(63, last[0]);
    EXPECT_EQ(63, last[1]);
    EXPECT_EQ(0, Pixels(destination)[(6 * 64 + 5) * 4]);
    // An empty rectangle passes and is handed to the device as it is.
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 10, 10, 0, 3, destination, 0, 0, 64, 0));
    ASSERT_EQ(2u, m_Device.copies.size());
    EXPECT_EQ(2, m_Device.copies[1].kind);
    EXPECT_EQ(0, m_Device.copies[1].width);
    EXPECT_EQ(64, m_Device.copies[1].destinationX);

    // Mip 5 of 64 x 32 is 2 x 1; the chain has 7 levels, so 7 is no level.
    Texture2D* wide = Make2D(64, 32, kTexFormatRGBA32);
    Texture2D* wideToo = Make2D(64, 32, kTexFormatRGBA32);
    EXPECT_TRUE(CopyTextureRegion(wide, 0, 5, 0, 0, 2, 1, wideToo, 0, 5, 0, 0));
    LogCapture log;
    EXPECT_FALSE(CopyTextureRegion(wide, 0, 5, 0, 0, 2, 2, wideToo, 0, 5, 0, 0));
    EXPECT_FALSE(CopyTextureRegion(wide, 0, 7, 0, 0, 1, 1, wideToo, 0, 5, 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with invalid source mip level (got 7, have 7 mips)"));
}

TEST_F(TextureCopyTest, ACompressedRegionWarnsLeavesThePixelsAndStillCopiesOnTheDevice)
{
    Texture2D* compressed = Make2D(16, 16, kTexFormatDXT5);
    Texture2D* destination = Make2D(16, 16, kTexFormatRGBA32);
    memset(Pixels(destination), 7, destination->GetTexData()->GetDataSize());
    LogCapture log;
    EXPECT_TRUE(CopyTextureRegion(compressed, 0, 0, 0, 0, 4, 4, destination, 0, 0, 0, 0));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
              "(source texture format 12)",
              entries[0].message);
    EXPECT_NE(0u, entries[0].mode & kLogModeWarning);
    EXPECT_EQ(0u, entries[0].mode & kLogModeError);
    EXPECT_EQ(7, Pixels(destination)[0]);
    EXPECT_EQ(1u, m_Device.copies.size());

    log.Clear();
    EXPECT_TRUE(CopyTextureRegion(destination, 0, 0, 0, 0, 4, 4, compressed, 0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                             "formats (destination texture format 12)"));
}

TEST_F(TextureCopyTest, CopyableDataFollowsTheClass)
{
    Texture2D* plain = Make2D(8, 8, kTexFormatRGBA32);
    RenderTexture* target = Make<RenderTexture>(g_RenderTextureClassRecord);
    TextureFormat format = 0;
    EXPECT_EQ(Pixels(plain), GetCopyableImageData(*plain, 0, format));
    EXPECT_EQ(kTexFormatRGBA32, format);
    // An element the record does not hold gives no pointer.
    EXPECT_EQ(nullptr, GetCopyableImageData(*plain, 1, format));
    EXPECT_EQ(nullptr, GetCopyableImageData(*target, 0, format));
    EXPECT_EQ(-1, format);
}
} // namespace
