#include "Runtime/GfxDevice/SoftwareDecompression.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstring>

// Clears the texture support of the capability record for each test and puts it back after.
class SoftwareDecompression : public testing::Test
{
protected:
    void SetUp() override
    {
        caps = GetGraphicsCaps();
        ASSERT_NE(caps, nullptr);
        memcpy(saved, caps->supportsTextureFormat, sizeof(saved));
        memset(caps->supportsTextureFormat, 0, sizeof(caps->supportsTextureFormat));
    }
    void TearDown() override { memcpy(caps->supportsTextureFormat, saved, sizeof(saved)); }

    GraphicsCaps* caps = nullptr;
    uint8_t saved[sizeof(GraphicsCaps::supportsTextureFormat)] = {};
};

TEST_F(SoftwareDecompression, CompressedFormatsTheDeviceLacksAreDecoded)
{
    for (int format = -2; format <= 64; ++format)
        EXPECT_EQ(NeedsSoftwareDecompression(format), TextureFormatIsCompressed(format)) << format;
    EXPECT_FALSE(NeedsSoftwareDecompression(60));
    EXPECT_FALSE(NeedsSoftwareDecompression(1000));
}

TEST_F(SoftwareDecompression, SupportedFormatsAndUncompressedOnesAreUploadedAsTheyAre)
{
    for (int format : {10, 12, 24, 25, 26, 28, 34, 50})
        caps->supportsTextureFormat[format] = 1;
    for (int format = 0; format < 62; ++format)
    {
        const bool supported = format == 10 || format == 12 || format == 24 || format == 25 || format == 26 || format == 28 ||
                               format == 34 || format == 50;
        EXPECT_EQ(NeedsSoftwareDecompression(format), TextureFormatIsCompressed(format) && !supported) << format;
    }
    // An uncompressed format the device lacks is no matter of decompression.
    caps->supportsTextureFormat[4] = 0;
    EXPECT_FALSE(NeedsSoftwareDecompression(4));
}

TEST(GraphicsCapsRecord, OneRecordForTheProcess)
{
    EXPECT_EQ(GetGraphicsCaps(), GetGraphicsCaps());
}
