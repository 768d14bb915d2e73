#include "Runtime/Graphics/SharedTextureData.h"

#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Testing/SharedTextureDataViews.h"
#include "Tools/CrunchWriter/CrunchWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
// Drops the test's reference at the end of its scope.
struct RecordReference
{
    explicit RecordReference(SharedTextureData* record) : data(record) {}
    ~RecordReference()
    {
        if (data != nullptr)
            data->Release();
    }
    RecordReference(const RecordReference&) = delete;
    RecordReference& operator=(const RecordReference&) = delete;
    SharedTextureData* operator->() const { return data; }
    SharedTextureData* data;
};

bool AllBytesAre(const SharedTextureData& record, uint8_t value)
{
    return std::all_of(record.GetData(), record.GetData() + record.GetDataSize(), [value](uint8_t b) { return b == value; });
}

std::array<uint8_t, 4> PixelAt(const ImageView& view, int x, int y)
{
    const uint8_t* p = view.GetRowPtr(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A DXT1 block of one solid RGB565 colour: the colour as both endpoints' first, indices all 0.
void WriteSolidDXT1Block(uint8_t* block, uint16_t color565)
{
    const uint8_t bytes[8] = {uint8_t(color565 & 0xFF), uint8_t(color565 >> 8), 0, 0, 0, 0, 0, 0};
    std::copy(bytes, bytes + 8, block);
}

TEST(SharedTextureData, AllocationSizesCarryTheMarginOfUncompressedFormats)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        int imageSize, imageCount;
        size_t expectedBytes;
    };
    const Case cases[] = {
        {4, 4, kTexFormatRGBA32, 64, 1, 68},
        // Three levels: 4x4x4 + 2x2x4 + 1x1x4 = 84 bytes, and one pixel of margin.
        {4, 4, kTexFormatRGBA32, 84, 1, 88},
        {8, 8, kTexFormatDXT1, 32, 1, 32},
        {8, 8, kTexFormatDXT5, 64, 6, 384},
        {2, 2, kTexFormatRGBAFloat, 64, 2, 144},
        {3, 1, kTexFormatRGB24, 9, 1, 12},
    };
    for (const Case& c : cases)
    {
        RecordReference record(SharedTextureData::Create(kMemTexture, c.width, c.height, c.format, c.imageSize,
                                                         c.imageCount, 1, true, true));
        ASSERT_NE(nullptr, record.data);
        EXPECT_EQ(c.expectedBytes, record->GetDataSize()) << "format " << c.format;
        EXPECT_TRUE(AllBytesAre(*record.data, 0xCD)) << "format " << c.format;
        EXPECT_EQ(1, record->GetRefCount());
    }
}

TEST(SharedTextureData, WithoutAllocateOrWithNegativeSizesTheRecordOnlyDescribes)
{
    RecordReference described(SharedTextureData::Create(kMemTexture, 256, 256, kTexFormatRGBA32, 262144, 1, 1, true, false));
    RecordReference negative(SharedTextureData::Create(kMemTexture, 4, 4, kTexFormatRGBA32, -64, 1, 1, true, true));
    RecordReference negativeCount(SharedTextureData::Create(kMemTexture, 4, 4, kTexFormatRGBA32, 64, -2, 1, true, true));
    for (SharedTextureData* record : {described.data, negative.data, negativeCount.data})
    {
        EXPECT_EQ(nullptr, record->GetData());
        EXPECT_EQ(0u, record->GetDataSize());
        ImageView view;
        EXPECT_FALSE(record->GetImageView(view, 0, 0));
    }
    EXPECT_EQ(256, described->GetWidth());
    EXPECT_EQ(262144, described->GetImageSize());
}

TEST(SharedTextureData, AWrappedBufferIsNeitherCopiedNorFreed)
{
    std::vector<uint8_t> pixels(4 * 2 * 4, 0x11);
    {
        RecordReference record(SharedTextureData::WrapExternal(kMemTexture, 4, 2, kTexFormatRGBA32, 32, 1, 1, pixels.data()));
        EXPECT_EQ(pixels.data(), record->GetData());
        EXPECT_EQ(32u, record->GetDataSize());
        EXPECT_FALSE(record->OwnsData());
        ImageView view;
        ASSERT_TRUE(record->GetImageView(view, 0, 0));
        view.GetPixels()[0] = 0x22;
    }
    EXPECT_EQ(0x22, pixels[0]);
    EXPECT_EQ(0x11, pixels[31]);
}

TEST(SharedTextureData, LevelViewsWalkTheChainOfTheirImage)
{
    // 8x2 RGBA32, four levels (8x2, 4x1, 2x1, 1x1): 64 + 16 + 8 + 4 = 92 bytes an image, two images.
    RecordReference record(SharedTextureData::Create(kMemTexture, 8, 2, kTexFormatRGBA32, 92, 2, 4, true, true));
    struct Case
    {
        int image, level, width, height;
        size_t offset;
    };
    const Case cases[] = {{0, 0, 8, 2, 0}, {0, 1, 4, 1, 64}, {0, 2, 2, 1, 80}, {0, 3, 1, 1, 88}, {1, 0, 8, 2, 92}, {1, 3, 1, 1, 180}};
    for (const Case& c : cases)
    {
        ImageView view;
        ASSERT_TRUE(record->GetImageView(view, c.image, c.level)) << c.image << "/" << c.level;
        EXPECT_EQ(c.width, view.GetWidth());
        EXPECT_EQ(c.height, view.GetHeight());
        EXPECT_EQ(c.width * 4, view.GetRowBytes());
        EXPECT_EQ(kTexFormatRGBA32, view.GetFormat());
        EXPECT_EQ(record->GetData() + c.offset, view.GetPixels());
    }
}

TEST(SharedTextureData, LevelViewsStayInsideTheRecord)
{
    // The stored image size holds levels 0 and 1 only (64 + 16 bytes), though the counts say more.
    RecordReference record(SharedTextureData::Create(kMemTexture, 8, 2, kTexFormatRGBA32, 80, 2, 4, true, true));
    struct Case
    {
        int image, level;
        bool expected;
    };
    const Case cases[] = {{0, 1, true}, {0, 2, false}, {1, 1, true}, {2, 0, false}, {-1, 0, false}, {0, -1, false}, {0, 40, false}};
    for (const Case& c : cases)
    {
        ImageView view;
        EXPECT_EQ(c.expected, record->GetImageView(view, c.image, c.level)) << c.image << "/" << c.level;
        EXPECT_EQ(c.expected, ImageViewOrEmpty(*record.data, c.image, c.level).HasPixels());
    }
    // A wrapped buffer shorter than its description claims.
    std::vector<uint8_t> small(16);
    RecordReference wrapped(SharedTextureData::WrapExternal(kMemTexture, 4, 4, kTexFormatRGBA32, 4, 4, 1, small.data()));
    ImageView view;
    EXPECT_FALSE(wrapped->GetImageView(view, 0, 0));
}

TEST(SharedTextureData, CompressedAndEmptyRecordsGiveNoViews)
{
    RecordReference compressed(SharedTextureData::Create(kMemTexture, 8, 8, kTexFormatDXT5, 64, 1, 1, true, true));
    RecordReference empty(SharedTextureData::CreateEmpty(kMemTexture));
    ImageView view(2, 2, 8, kTexFormatRGBA32, compressed->GetData());
    EXPECT_FALSE(compressed->GetImageView(view, 0, 0));
    EXPECT_EQ(compressed->GetData(), view.GetPixels());
    EXPECT_FALSE(ImageViewOrEmpty(*empty.data, 0, 0).HasPixels());
    EXPECT_EQ(0, empty->GetWidth());
    EXPECT_EQ(0, empty->GetImageCount());
}

TEST(SharedTextureData, ACloneOwnsACopyAndLeavesTheSourceAlone)
{
    RecordReference source(SharedTextureData::Create(kMemTexture, 2, 2, kTexFormatRGBA32, 16, 1, 1, true, true));
    source->AddRef();
    EXPECT_EQ(2, source->GetRefCount());
    source->GetData()[0] = 7;
    RecordReference copy(source->Clone());
    source->Release();
    EXPECT_EQ(1, source->GetRefCount());
    ASSERT_NE(source->GetData(), copy->GetData());
    EXPECT_EQ(source->GetDataSize(), copy->GetDataSize());
    EXPECT_TRUE(std::equal(source->GetData(), source->GetData() + source->GetDataSize(), copy->GetData()));
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_TRUE(copy->OwnsData());
    copy->GetData()[0] = 9;
    EXPECT_EQ(7, source->GetData()[0]);
    EXPECT_EQ(2, copy->GetWidth());
    EXPECT_EQ(16, copy->GetImageSize());
}

TEST(SharedTextureData, ReferencesDroppedOnOtherThreadsDestroyTheRecordOnce)
{
    SharedTextureData* record = SharedTextureData::Create(kMemTexture, 1, 1, kTexFormatRGBA32, 4, 1, 1, true, true);
    record->AddRef();
    record->AddRef();
    RecordingTextureDevice device;
    GetRealTextureDevice().ReleaseSharedTextureData(record);
    GetRealTextureDevice().ReleaseSharedTextureData(record);
    EXPECT_EQ(1, record->GetRefCount());
    EXPECT_EQ(2, device.releasedRecords);
    record->Release();
}

TEST(SharedTextureData, ChoosesTheLevelThatBestFitsATarget)
{
    struct Case
    {
        int sw, sh, tw, th, expected;
    };
    const Case cases[] = {{256, 256, 64, 64, 2}, {256, 64, 200, 200, 0}, {100, 100, 50, 50, 1}, {1024, 16, 1, 16, 10},
                          {64, 64, 64, 64, 0},   {16, 1024, 16, 100, 3}, {1, 1, 0, 0, 0},       {0, 0, 8, 8, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseMipLevelForSize(c.sw, c.sh, c.tw, c.th)) << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th;
}

TEST(SharedTextureData, ExtractingACompressedLevelDecodesAndExtendsItsEdges)
{
    RecordingTextureDevice device;
    // 10x6 DXT1: 3 x 2 blocks, each one solid colour.
    const uint16_t colors565[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F};
    const std::array<uint8_t, 4> colors[6] = {{255, 0, 0, 255},   {0, 255, 0, 255}, {0, 0, 255, 255},
                                              {255, 255, 255, 255}, {0, 0, 0, 255},   {255, 0, 255, 255}};
    RecordReference record(SharedTextureData::Create(kMemTexture, 10, 6, kTexFormatDXT1, 48, 1, 1, false, true));
    for (int block = 0; block < 6; ++block)
        WriteSolidDXT1Block(record->GetData() + block * 8, colors565[block]);

    PixelImage destination(16, 8, kTexFormatRGBA32);
    ASSERT_TRUE(record->ExtractImage(destination, kImageBlitCopy, false, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Columns past 9 repeat column 9, rows past 5 repeat row 5.
            const int block = (std::min(y, 5) / 4) * 3 + std::min(x, 9) / 4;
            EXPECT_EQ(colors[block], PixelAt(destination, x, y)) << x << "," << y;
        }
}

TEST(SharedTextureData, ExtractingPicksTheLevelForTheDestinationSize)
{
    // 4x4 RGBA32 with three levels; each level one grey value.
    RecordReference record(SharedTextureData::Create(kMemTexture, 4, 4, kTexFormatRGBA32, 84, 1, 3, false, true));
    std::fill(record->GetData(), record->GetData() + 64, 10);
    std::fill(record->GetData() + 64, record->GetData() + 80, 20);
    std::fill(record->GetData() + 80, record->GetData() + 84, 30);
    struct Case
    {
        int side;
        bool pick;
        uint8_t expected;
    };
    const Case cases[] = {{2, true, 20}, {1, true, 30}, {2, false, 10}, {4, true, 10}};
    for (const Case& c : cases)
    {
        PixelImage destination(c.side, c.side, kTexFormatRGBA32);
        ASSERT_TRUE(record->ExtractImage(destination, kImageBlitCopy, c.pick, 0));
        EXPECT_EQ(c.expected, destination.GetPixels()[0]) << c.side << " pick " << c.pick;
    }
    PixelImage destination(2, 2, kTexFormatRGBA32);
    EXPECT_FALSE(record->ExtractImage(destination, kImageBlitCopy, false, 1));
}

TEST(SharedTextureData, CopyingIntoACompressedRecordCopiesBlocksAndZeroesTheRest)
{
    RecordReference source(SharedTextureData::Create(kMemTexture, 4, 8, kTexFormatDXT1, 16, 1, 1, false, true));
    for (int i = 0; i < 16; ++i)
        source->GetData()[i] = static_cast<uint8_t>(i + 1);
    // The device image: 8x8 DXT1, 2 x 2 blocks.
    RecordReference destination(SharedTextureData::Create(kMemTexture, 8, 8, kTexFormatDXT1, 32, 1, 1, true, true));
    ASSERT_TRUE(source->CopyMipInto(*destination.data, 0, 0, true, false));
    const uint8_t* bytes = destination->GetData();
    for (int i = 0; i < 32; ++i)
    {
        // Block row r, column c lies at (r x 2 + c) x 8; the source fills column 0 of both rows.
        const int row = i / 16;
        const int column = (i % 16) / 8;
        const int expected = column == 0 ? row * 8 + (i % 8) + 1 : 0;
        EXPECT_EQ(expected, bytes[i]) << i;
    }
}

TEST(SharedTextureData, CopyingIntoAnUncompressedRecordResamplesOrPads)
{
    // 2x1 RGBA32: a black and a white pixel.
    RecordReference source(SharedTextureData::Create(kMemTexture, 2, 1, kTexFormatRGBA32, 8, 1, 1, false, true));
    const uint8_t pixels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    std::copy(pixels, pixels + 8, source->GetData());
    RecordReference padded(SharedTextureData::Create(kMemTexture, 4, 2, kTexFormatRGBA32, 32, 1, 1, true, true));
    ASSERT_TRUE(source->CopyMipInto(*padded.data, 0, 0, true, false));
    ImageView view = ImageViewOrEmpty(*padded.data, 0, 0);
    const std::array<uint8_t, 4> black = {0, 0, 0, 255};
    const std::array<uint8_t, 4> white = {255, 255, 255, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x == 0 ? black : white, PixelAt(view, x, y)) << x << "," << y;

    RecordReference zeroSided(SharedTextureData::Create(kMemTexture, 0, 4, kTexFormatRGBA32, 0, 1, 1, true, true));
    EXPECT_FALSE(zeroSided->CopyMipInto(*padded.data, 0, 0, false, true));
}

TEST(SharedTextureData, CompressedBlockCopiesStayInsideTheirBuffers)
{
    RecordReference source(SharedTextureData::Create(kMemTexture, 16, 16, kTexFormatDXT5, 256, 1, 1, true, true));
    // An 8x8 DXT5 level takes 2 x 2 blocks of 16 bytes: a destination said to hold 32 is refused
    // and not written, though the vector behind it has room.
    std::vector<uint8_t> destination(64, 0x55);
    EXPECT_FALSE(source->CopyBlocksForSize(destination.data(), 32, 8, 8, 0));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0x55; }));
    EXPECT_TRUE(source->CopyBlocksForSize(destination.data(), destination.size(), 8, 8, 0));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0xCD; }));
    EXPECT_FALSE(source->CopyBlocksForSize(destination.data(), destination.size(), 8, 8, 1));

    // A source whose stored image size is shorter than its level: nothing is read past it.
    RecordReference shortSource(SharedTextureData::Create(kMemTexture, 16, 16, kTexFormatDXT5, 128, 1, 1, true, true));
    std::vector<uint8_t> room(256, 0x55);
    EXPECT_FALSE(shortSource->CopyBlocksForSize(room.data(), room.size(), 16, 16, 0));
}

TEST(SharedTextureData, CompressedBlockRowsLandAtTheDestinationPitch)
{
    struct Case
    {
        TextureFormat format;
        int blockBytes, blockSide;
    };
    const Case cases[] = {{kTexFormatDXT1, 8, 4}, {kTexFormatDXT5, 16, 4}, {kTexFormatBC4, 8, 4}, {49, 16, 5}, {59, 16, 12}, {48, 16, 4}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.blockBytes, GetCompressedBlockBytes(c.format));
        EXPECT_EQ(c.blockSide, GetCompressedBlockSide(c.format));
        // 1 x 2 blocks of source into a 3 x 3 block destination.
        const int sourceWidth = c.blockSide;
        const int sourceHeight = 2 * c.blockSide;
        std::vector<uint8_t> source(2 * c.blockBytes);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i + 1);
        std::vector<uint8_t> destination(9 * c.blockBytes, 0xEE);
        CopyCompressedBlocks(c.format, source.data(), sourceWidth, sourceHeight, destination.data(), 3 * c.blockSide,
                             3 * c.blockSide, true);
        for (size_t i = 0; i < destination.size(); ++i)
        {
            const size_t row = i / (3 * c.blockBytes);
            const size_t column = (i % (3 * c.blockBytes)) / c.blockBytes;
            const int expected = row < 2 && column == 0 ? static_cast<int>(row * c.blockBytes + i % c.blockBytes + 1) : 0;
            ASSERT_EQ(expected, destination[i]) << "format " << c.format << " byte " << i;
        }
    }
}

TEST(SharedTextureData, DXT1BlocksBecomeOpaqueDXT5Blocks)
{
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> destination(3 * 16, 0xEE);
    CopyDXT1BlocksAsDXT5(source, 8, 4, destination.data(), 12, 4);
    const uint8_t expected[48] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,    2,    3,    4,    5,    6,    7,    8,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9,    10,   11,   12,   13,   14,   15,   16,
                                  0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(std::equal(destination.begin(), destination.end(), expected));
}

TEST(SharedTextureData, CrunchedRecordsAreUnpackedBeforeExtraction)
{
    std::vector<uint8_t> red(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
    {
        red[i] = 255;
        red[i + 3] = 255;
    }
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(8, 8, 1, false, {red.data()});
    RecordReference record(SharedTextureData::Create(kMemTexture, 8, 8, kTexFormatDXT1Crunched,
                                                     static_cast<int>(blob.size()), 1, 1, false, true));
    std::copy(blob.begin(), blob.end(), record->GetData());

    RecordReference unpacked(SharedTextureData::CreateEmpty(kMemTexture));
    ASSERT_TRUE(DecrunchTextureData(*unpacked.data, *record.data));
    EXPECT_EQ(kTexFormatDXT1, unpacked->GetFormat());
    // The unpacker lays out a whole chain per face: 8x8, 4x4, 2x2 and 1x1 DXT1 blocks, 32 + 3 x 8.
    EXPECT_EQ(56, unpacked->GetImageSize());
    EXPECT_EQ(8, unpacked->GetWidth());

    PixelImage destination(8, 8, kTexFormatRGBA32);
    ASSERT_TRUE(record->ExtractImage(destination, kImageBlitCopy, false, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), PixelAt(destination, x, y)) << x << "," << y;
}

TEST(SharedTextureData, DamagedCrunchedDataIsReportedAndLeavesNoBytes)
{
    std::vector<uint8_t> garbage(64, 0x5A);
    RecordReference record(SharedTextureData::WrapExternal(kMemTexture, 8, 8, kTexFormatDXT5Crunched, 64, 1, 1, garbage.data()));
    RecordReference unpacked(SharedTextureData::CreateEmpty(kMemTexture));
    LogCapture log;
    EXPECT_FALSE(DecrunchTextureData(*unpacked.data, *record.data));
    EXPECT_EQ(1, log.Count("Decrunching failed."));
    EXPECT_EQ(nullptr, unpacked->GetData());
    EXPECT_EQ(kTexFormatDXT5Crunched, unpacked->GetFormat());
    EXPECT_EQ(8, unpacked->GetHeight());
    PixelImage destination(8, 8, kTexFormatRGBA32);
    EXPECT_FALSE(record->ExtractImage(destination, kImageBlitCopy, false, 0));
}
}
