#include "Runtime/GfxDevice/opengles/Objects/GLTextureUpload.h"

#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Copies the pixels of every uncompressed level upload (glTexSubImage2D, glTexImage2D) as they are
// handed over: width x height x bytesPerPixel bytes each.
struct UploadedPixels
{
    int bytesPerPixel = 4;
    std::vector<std::vector<uint8_t>> levels;

    void Attach(GLDriverRecord& driver)
    {
        driver.observer = [this](const RecordedGLCall& call) {
            size_t width = 0, height = 0, pointer = 0;
            if (call.name == "glTexSubImage2D")
                width = call.args[4], height = call.args[5], pointer = call.args[8];
            else if (call.name == "glTexImage2D")
                width = call.args[3], height = call.args[4], pointer = call.args[8];
            else
                return;
            const uint8_t* pixels = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(pointer));
            levels.emplace_back(pixels, pixels + width * height * static_cast<size_t>(bytesPerPixel));
        };
    }
};

struct UploadOnDriver
{
    explicit UploadOnDriver(GLDriverRecord driver = CoreTestDriver(), int level = 12) : device(Observed(driver), level)
    {
        record = MakeGLTextureRecord();
        record.name = 21;
    }
    GLDriverRecord Observed(GLDriverRecord driver)
    {
        pixels.Attach(driver);
        return driver;
    }

    UploadedPixels pixels;
    GLCacheOnDriver device;
    GLTextureRecord record;
};

GLDriverRecord TextureDriverForLevel32()
{
    GLDriverRecord driver = CoreTestDriver();
    driver.version = "3.2 (Core Profile) Mesa";
    driver.integers[GL_MAJOR_VERSION] = 3;
    driver.integers[GL_MINOR_VERSION] = 2;
    return driver;
}

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// One DXT5 block: alpha endpoints 255 and 0 with varied indices, colour endpoints red and blue.
const uint8_t kDXT5Block[16] = {0xFF, 0x00, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49,
                                0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1};
} // namespace

TEST(GLTextureUpload, UploadFormatFollowsTheDevice)
{
    struct Case
    {
        const char* name;
        int format;
        std::vector<int> supported;
        int swizzleMode;
        int level;
        int uploadFormat;
    };
    const Case cases[] = {
        {"BC6H with half RGBA", 24, {17}, 2, 12, 17},
        {"BC6H without half RGBA", 24, {}, 2, 12, 4},
        {"BC7 unsupported", 25, {17}, 2, 12, 4},
        {"BC7 supported", 25, {25}, 2, 12, 25},
        {"DXT5 unsupported", 12, {}, 2, 12, 4},
        {"PVRTC unsupported", 32, {}, 2, 12, 4},
        {"alpha with swizzle", 1, {}, 2, 12, 1},
        {"alpha on desktop without swizzle", 1, {}, 1, 5, 4},
        {"alpha on ES without swizzle", 1, {}, 0, 1, 1},
        {"ARGB32", 5, {5}, 2, 12, 4},
        {"BGR24", 8, {8}, 2, 12, 3},
        {"ARGB float supported", 6, {6, 20}, 2, 12, 6},
        {"ARGB float as RGBA float", 6, {20}, 2, 12, 20},
        {"ARGB float as bytes", 6, {}, 2, 12, 4},
        {"BGRA32 supported", 14, {14}, 2, 12, 14},
        {"BGRA32 unsupported", 14, {}, 2, 12, 4},
        {"ARGB16", 2, {}, 2, 12, 13},
        {"RGB24", 3, {3}, 2, 12, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLCacheOnDriver device(CoreTestDriver());
        device.DeviceCaps().textureSwizzleMode = c.swizzleMode;
        device.DeviceCaps().contextLevel = c.level;
        GraphicsCaps& caps = device.Caps();
        for (uint8_t& flag : caps.supportsTextureFormat)
            flag = 0;
        for (int format : c.supported)
            caps.supportsTextureFormat[format] = 1;
        EXPECT_EQ(c.uploadFormat, GetTextureUploadFormat(device.Cache(), caps, c.format));
    }
}

// Only whole levels inside the byte count are read and allocated: 3 of 10 levels of a 512 x 512
// RGBA32 chain, straight from the caller's bytes.
TEST(GLTextureUpload, ByteCountDecidesTheLevels)
{
    const int64_t threeLevels = 512 * 512 * 4 + 256 * 256 * 4 + 128 * 128 * 4;
    const std::vector<uint8_t> data(static_cast<size_t>(threeLevels + 100), 1);
    UploadOnDriver on;
    EXPECT_EQ(threeLevels, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 4, data.data(),
                                              static_cast<int64_t>(data.size()), 0, 512, 512, 1, 10, false));
    const uintptr_t base = reinterpret_cast<uintptr_t>(data.data());
    const std::vector<std::string> expected = {
        GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 3, GL_RGBA8, 512, 512}),
        GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, base}),
        GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 1, 0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, base + 1048576}),
        GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 2, 0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, base + 1310720}),
    };
    std::vector<std::string> uploads;
    for (const std::string& call : on.device.Calls())
        if (call.rfind("glTexStorage2D", 0) == 0 || call.rfind("glTexSubImage2D", 0) == 0)
            uploads.push_back(call);
    EXPECT_EQ(expected, uploads);
    EXPECT_EQ(3, on.record.mipCount);
    EXPECT_EQ(512, on.record.width);
    EXPECT_EQ(3u, on.record.formatIndex);
    EXPECT_EQ(static_cast<uint32_t>(GL_RGBA8), on.record.internalFormat);
}

// A cube reads six faces faceStride apart; the last face decides the levels.
TEST(GLTextureUpload, CubeFacesAdvanceByTheFaceStride)
{
    const int64_t chain = 256 + 64 + 16 + 4;
    const std::vector<uint8_t> data(static_cast<size_t>(5 * chain + 256 + 64), 2);
    UploadOnDriver on;
    on.record.dimension = 4;
    EXPECT_EQ(6 * (256 + 64), UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 4, data.data(),
                                                 static_cast<int64_t>(data.size()), chain, 8, 8, 1, 4, false));
    std::vector<std::string> expected = {GLCallText("glTexStorage2D", {GL_TEXTURE_CUBE_MAP, 2, GL_RGBA8, 8, 8})};
    const uintptr_t base = reinterpret_cast<uintptr_t>(data.data());
    for (uint64_t face = 0; face < 6; ++face)
    {
        const uint64_t start = base + face * static_cast<uint64_t>(chain);
        expected.push_back(GLCallText("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, 8, 8, GL_RGBA,
                                                          GL_UNSIGNED_BYTE, start}));
        expected.push_back(GLCallText("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 1, 0, 0, 4, 4, GL_RGBA,
                                                          GL_UNSIGNED_BYTE, start + 256}));
    }
    std::vector<std::string> uploads;
    for (const std::string& call : on.device.Calls())
        if (call.rfind("glTexStorage2D", 0) == 0 || call.rfind("glTexSubImage2D", 0) == 0)
            uploads.push_back(call);
    EXPECT_EQ(expected, uploads);
    EXPECT_EQ(6, on.record.depth);
}

TEST(GLTextureUpload, BadInputUploadsNothing)
{
    struct Case
    {
        const char* name;
        int dimension;
        int format;
        int width;
        int height;
        int depth;
        int mips;
        int64_t dataSize;
    };
    const Case cases[] = {
        {"format 62", 2, 62, 4, 4, 1, 1, 64},
        {"format -1", 2, -1, 4, 4, 1, 1, 64},
        {"crunched data has no byte size", 2, 28, 4, 4, 1, 1, 64},
        {"width 0", 2, 4, 0, 4, 1, 1, 64},
        {"negative height", 2, 4, 4, -3, 1, 1, 64},
        {"dimension 7", 7, 4, 4, 4, 1, 1, 64},
        {"dimension 1", 1, 4, 4, 4, 1, 1, 64},
        {"no levels", 2, 4, 4, 4, 1, 0, 64},
        {"array of depth 0", 5, 4, 4, 4, 0, 1, 64},
        {"not even level 0 fits", 2, 4, 4, 4, 1, 1, 63},
        {"no bytes", 2, 4, 4, 4, 1, 1, 0},
        // Two bytes a pixel but no GL layout: nothing would make sense of them.
        {"format 21 has no GL row", 2, 21, 4, 4, 1, 1, 64},
    };
    const std::vector<uint8_t> data(64, 3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UploadOnDriver on;
        on.record.dimension = c.dimension;
        EXPECT_EQ(0, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, c.format, data.data(), c.dataSize,
                                        0, c.width, c.height, c.depth, c.mips, false));
        EXPECT_TRUE(on.device.Calls().empty());
    }
}

// A DXT5 texture of 6 x 6 on a device without DXT: decoded block by block and packed to its own
// width (the decoder writes whole 8 x 8 pixels), with the warning once per upload.
TEST(GLTextureUpload, UnsupportedBlockFormatsAreDecoded)
{
    // Four blocks of 6 x 6, one level.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.insert(blocks.end(), kDXT5Block, kDXT5Block + 16);
    blocks[16 + 8] = 0x1F; // the second block's colour differs
    uint32_t decoded[8 * 8] = {};
    DecodeDXT5Blocks(2, 2, 8, blocks.data(), decoded);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const uint8_t* pixel = reinterpret_cast<const uint8_t*>(&decoded[y * 8 + x]);
            expected.insert(expected.end(), pixel, pixel + 4);
        }

    UploadOnDriver on;
    on.device.Caps().supportsTextureFormat[12] = 0;
    ConsoleCapture console;
    EXPECT_EQ(6 * 6 * 4, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 12, blocks.data(),
                                            static_cast<int64_t>(blocks.size()), 0, 6, 6, 1, 1, false));
    EXPECT_EQ("WARNING: DXT texture format is not supported, decompressing texture\n", console.Output());
    ASSERT_EQ(1u, on.pixels.levels.size());
    EXPECT_EQ(expected, on.pixels.levels[0]);
    EXPECT_EQ(3u, on.record.formatIndex);
}

// Formats without a software decoder upload zeros, never what the scratch buffer held before.
TEST(GLTextureUpload, FormatsWithoutADecoderUploadZeros)
{
    struct Case
    {
        int format;
        int size;
    };
    const Case cases[] = {{32, 8}, {45, 8}, {48, 8}, {34, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        UploadOnDriver on;
        on.device.Caps().supportsTextureFormat[c.format] = 0;
        const std::vector<uint8_t> data(4096, 0xFF);
        QuietConsole quiet;
        UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, c.format, data.data(),
                           static_cast<int64_t>(data.size()), 0, c.size, c.size, 1, 2, false);
        ASSERT_EQ(2u, on.pixels.levels.size());
        EXPECT_EQ(std::vector<uint8_t>(static_cast<size_t>(c.size * c.size * 4), 0), on.pixels.levels[0]);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<size_t>(c.size * c.size), 0), on.pixels.levels[1]);
    }
}

// ARGB32 reaches GL as RGBA32; an alpha-only texture on a desktop level without swizzling is
// converted to four bytes and counted in its converted size; with swizzling it keeps one byte and
// gets swizzle row 7.
TEST(GLTextureUpload, ConvertedFormats)
{
    {
        SCOPED_TRACE("ARGB32");
        UploadOnDriver on;
        const uint8_t argb[8] = {10, 20, 30, 40, 50, 60, 70, 80};
        EXPECT_EQ(8, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 5, argb, 8, 0, 2, 1, 1, 1, false));
        ASSERT_EQ(1u, on.pixels.levels.size());
        EXPECT_EQ((std::vector<uint8_t>{20, 30, 40, 10, 60, 70, 80, 50}), on.pixels.levels[0]);
    }
    {
        SCOPED_TRACE("alpha without swizzle");
        UploadOnDriver on(TextureDriverForLevel32(), 5);
        const std::vector<uint8_t> alpha(16 * 16, 9);
        EXPECT_EQ(16 * 16 * 4, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 1, alpha.data(), 256, 0,
                                                  16, 16, 1, 1, false));
        // No storage on this level: each level is specified with its pixels, and no swizzle is set.
        EXPECT_TRUE(on.device.CallsNamed("glTexParameteri").empty());
        const std::vector<std::string> images = on.device.CallsNamed("glTexImage2D");
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(0u, images[0].find(GLCallText("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA}).substr(
                          0, GLCallText("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA}).size() - 1)));
        ASSERT_EQ(1u, on.pixels.levels.size());
        for (size_t pixel = 0; pixel < 16 * 16; ++pixel)
            ASSERT_EQ(9, on.pixels.levels[0][pixel * 4 + 3]) << "alpha of pixel " << pixel;
    }
    {
        SCOPED_TRACE("alpha with swizzle");
        UploadOnDriver on;
        on.pixels.bytesPerPixel = 1;
        const std::vector<uint8_t> alpha(4 * 4, 9);
        EXPECT_EQ(16, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 1, alpha.data(), 16, 0, 4, 4, 1,
                                         1, false));
        const GLSwizzleRow& row = GLTranslationTables::GetSwizzleRow(7);
        const std::vector<std::string> swizzle = {
            GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, row.r}),
            GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, row.g}),
            GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, row.b}),
            GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, row.a}),
        };
        const std::vector<std::string> calls = on.device.CallsNamed("glTexParameteri");
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(swizzle, std::vector<std::string>(calls.begin(), calls.begin() + 4));
        EXPECT_EQ(1u, on.device.CallsNamed("glTexSubImage2D").size());
        EXPECT_EQ(GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RED, GL_UNSIGNED_BYTE,
                                                 reinterpret_cast<uintptr_t>(alpha.data())}),
                  on.device.CallsNamed("glTexSubImage2D")[0]);
        EXPECT_EQ(alpha, on.pixels.levels.at(0));
    }
    {
        // Converted to RGB24 the pixels are in red-green-blue order already: a swizzle for the
        // blue-first order would swap red and blue once more.
        SCOPED_TRACE("BGR24 with swizzle");
        UploadOnDriver on;
        on.pixels.bytesPerPixel = 3;
        const uint8_t bgr[6] = {10, 20, 30, 40, 50, 60};
        EXPECT_EQ(6, UploadTextureImage(on.device.Cache(), on.device.Caps(), on.record, 8, bgr, 6, 0, 2, 1, 1, 1, false));
        ASSERT_EQ(1u, on.pixels.levels.size());
        EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 60, 50, 40}), on.pixels.levels[0]);
        EXPECT_EQ(static_cast<uint32_t>(GL_RGB8), on.record.internalFormat);
        for (const RecordedGLCall& call : on.device.GL().Calls())
        {
            if (call.name != "glTexParameteri")
                continue;
            EXPECT_TRUE(call.args.at(1) < GL_TEXTURE_SWIZZLE_R || call.args.at(1) > GL_TEXTURE_SWIZZLE_A)
                << GLCallText(call.name, call.args);
        }
    }
}

TEST(GLTextureUpload, SubImageUploads)
{
    {
        SCOPED_TRACE("supported format goes straight");
        UploadOnDriver on;
        const std::vector<uint8_t> data = Pattern(3 * 2 * 4);
        UploadTextureSubImage2D(on.device.Cache(), on.device.Caps(), 21, 4, data.data(), 24, 5, 6, 1, 3, 2, false);
        EXPECT_EQ((std::vector<std::string>{GLCallText("glTexSubImage2D",
                                                       {GL_TEXTURE_2D, 1, 5, 6, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE,
                                                        reinterpret_cast<uintptr_t>(data.data())})}),
                  on.device.CallsNamed("glTexSubImage2D"));
    }
    {
        SCOPED_TRACE("a rectangle of an undecodable block format is decoded");
        UploadOnDriver on;
        on.device.Caps().supportsTextureFormat[12] = 0;
        uint32_t decoded[16] = {};
        DecodeDXT5Blocks(1, 1, 4, kDXT5Block, decoded);
        UploadTextureSubImage2D(on.device.Cache(), on.device.Caps(), 21, 12, kDXT5Block, 16, 4, 8, 0, 4, 4, false);
        ASSERT_EQ(1u, on.pixels.levels.size());
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(decoded),
                                       reinterpret_cast<const uint8_t*>(decoded) + 64),
                  on.pixels.levels[0]);
        EXPECT_EQ(GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 0, 4, 8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                                                 on.device.GL().Calls().back().args[8]}),
                  on.device.CallsNamed("glTexSubImage2D").at(0));
    }
    {
        SCOPED_TRACE("data shorter than the rectangle");
        UploadOnDriver on;
        const std::vector<uint8_t> data(23, 0);
        UploadTextureSubImage2D(on.device.Cache(), on.device.Caps(), 21, 4, data.data(), 23, 0, 0, 0, 3, 2, false);
        EXPECT_TRUE(on.device.Calls().empty());
    }
    {
        SCOPED_TRACE("a format without a GL row");
        UploadOnDriver on;
        const std::vector<uint8_t> data(64, 0);
        UploadTextureSubImage2D(on.device.Cache(), on.device.Caps(), 21, 21, data.data(), 64, 0, 0, 0, 4, 4, false);
        EXPECT_TRUE(on.device.Calls().empty());
    }
}
