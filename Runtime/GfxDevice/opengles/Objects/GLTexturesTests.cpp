#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"

#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
GLDriverRecord TextureDriver(const std::string& version, int major, int minor)
{
    GLDriverRecord driver = CoreTestDriver();
    driver.version = version;
    driver.integers[GL_MAJOR_VERSION] = major;
    driver.integers[GL_MINOR_VERSION] = minor;
    return driver;
}

GLDriverRecord ES2TextureDriver()
{
    GLDriverRecord driver = TextureDriver("OpenGL ES 2.0 drv", 2, 0);
    driver.renderer = "Mali-400 MP";
    driver.vendor = "ARM";
    return driver;
}

std::string TexParameter(uint64_t target, uint64_t name, uint64_t value)
{
    return GLCallText("glTexParameteri", {target, name, value});
}

// The pointer argument of the immutable-format query is the cache's own local; tests take it from
// the recorded call.
uint64_t QueryPointer(const GLCacheOnDriver& device)
{
    for (const RecordedGLCall& call : device.GL().Calls())
        if (call.name == "glGetTexParameteriv")
            return call.args.at(2);
    return 0;
}

constexpr GLFormatIndex kRowRGBA8 = 3;
constexpr GLFormatIndex kRowDXT5 = 38;
constexpr GLFormatIndex kRowPVRTC2RGB = 45;
constexpr GLFormatIndex kRowPVRTC4RGB = 47;
constexpr GLFormatIndex kRowETC2RGB = 57;
} // namespace

// Block formats with a minimum allocated size drop the levels below it: ETC2 keeps levels down to
// 4 x 4, PVRTC 4 bits down to 8 (2D) or 16 (other shapes), PVRTC 2 bits down to 16; DXT keeps all.
TEST(GLTextureStorage, LevelsBelowTheMinimumSizeAreNotAllocated)
{
    struct Case
    {
        const char* name;
        GLFormatIndex row;
        int dimension;
        int mips;
        int levels;
    };
    const Case cases[] = {
        {"ETC2 2D of 10 levels", kRowETC2RGB, 2, 10, 8},
        {"DXT5 2D of 10 levels", kRowDXT5, 2, 10, 10},
        {"PVRTC 4 bits cube of 9 levels", kRowPVRTC4RGB, 4, 9, 5},
        {"PVRTC 4 bits 2D of 9 levels", kRowPVRTC4RGB, 2, 9, 6},
        {"PVRTC 2 bits 2D of 9 levels", kRowPVRTC2RGB, 2, 9, 5},
        {"ETC2 of 2 levels keeps one", kRowETC2RGB, 2, 2, 1},
        {"one level stays one", kRowETC2RGB, 2, 1, 1},
        {"RGBA8 of 10 levels", kRowRGBA8, 2, 10, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLCacheOnDriver device(CoreTestDriver());
        GLStateCache& cache = device.Cache();
        const uint32_t name = cache.GenTexture();
        device.GL().ClearCalls();
        EXPECT_EQ(c.levels, cache.CreateTextureStorage(name, c.dimension, c.row, c.mips, 256, 256, 1));
        const uint64_t target = c.dimension == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        const uint64_t internal = cache.GetTranslationTables().GetFormatRow(c.row).internalFormat;
        const std::vector<std::string> expected = {
            GLCallText("glBindTexture", {target, name}),
            GLCallText("glGetTexParameteriv", {target, GL_TEXTURE_IMMUTABLE_FORMAT, QueryPointer(device)}),
            TexParameter(target, GL_TEXTURE_MIN_FILTER, c.mips < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST),
            TexParameter(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
            TexParameter(target, GL_TEXTURE_BASE_LEVEL, 0),
            TexParameter(target, GL_TEXTURE_MAX_LEVEL, static_cast<uint64_t>(c.levels - 1)),
            GLCallText("glTexStorage2D", {target, static_cast<uint64_t>(c.levels), internal, 256, 256}),
            GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
        };
        EXPECT_EQ(expected, device.Calls());
    }
}

TEST(GLTextureStorage, ExistingImmutableStorageOnlyQueriesAndBinds)
{
    GLDriverRecord driver = CoreTestDriver();
    driver.textureParameters[GL_TEXTURE_IMMUTABLE_FORMAT] = 1;
    GLCacheOnDriver device(driver);
    GLStateCache& cache = device.Cache();
    EXPECT_EQ(5, cache.CreateTextureStorage(9, 5, kRowRGBA8, 5, 32, 32, 4));
    const std::vector<std::string> expected = {
        GLCallText("glBindTexture", {GL_TEXTURE_2D_ARRAY, 9}),
        GLCallText("glGetTexParameteriv", {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_IMMUTABLE_FORMAT, QueryPointer(device)}),
        GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
    };
    EXPECT_EQ(expected, device.Calls());
}

// Without immutable storage only level 0 is specified (each cube face in +X, -X, +Y, -Y, +Z, -Z
// order) and the driver makes the rest; ES 2.0 takes the row's format as internal format and has
// neither base nor maximum level.
TEST(GLTextureStorage, WithoutStorageLevelZeroIsSpecified)
{
    {
        SCOPED_TRACE("core 3.2 cube of 3 levels");
        GLCacheOnDriver device(TextureDriver("3.2 (Core Profile) Mesa", 3, 2), 5);
        ASSERT_FALSE(device.DeviceCaps().hasTextureStorage);
        device.Cache().CreateTextureStorage(4, 4, kRowRGBA8, 3, 16, 16, 1);
        std::vector<std::string> expected = {
            GLCallText("glBindTexture", {GL_TEXTURE_CUBE_MAP, 4}),
            TexParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST),
            TexParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
            TexParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0),
            TexParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 2),
        };
        for (uint64_t face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
            expected.push_back(
                GLCallText("glTexImage2D", {face, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0}));
        expected.push_back(GLCallText("glGenerateMipmap", {GL_TEXTURE_CUBE_MAP}));
        expected.push_back(GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}));
        EXPECT_EQ(expected, device.Calls());
    }
    // A compressed format gives each face (or the one 2D image) of level 0 its compressed image.
    for (int dimension : {2, 4})
    {
        SCOPED_TRACE(dimension == 4 ? "core 3.2 compressed cube" : "core 3.2 compressed 2D");
        GLCacheOnDriver device(TextureDriver("3.2 (Core Profile) Mesa", 3, 2), 5);
        const uint64_t internal = device.Cache().GetTranslationTables().GetFormatRow(kRowDXT5).internalFormat;
        device.Cache().CreateTextureStorage(4, dimension, kRowDXT5, 1, 16, 16, 1);
        const uint64_t target = dimension == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        std::vector<std::string> expected = {
            GLCallText("glBindTexture", {target, 4}),
            TexParameter(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST),
            TexParameter(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
            TexParameter(target, GL_TEXTURE_BASE_LEVEL, 0),
            TexParameter(target, GL_TEXTURE_MAX_LEVEL, 0),
        };
        if (dimension == 4)
        {
            for (uint64_t face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                expected.push_back(GLCallText("glCompressedTexImage2D", {face, 0, internal, 16, 16, 0, 0, 0}));
        }
        else
            expected.push_back(GLCallText("glCompressedTexImage2D", {GL_TEXTURE_2D, 0, internal, 16, 16, 0, 0, 0}));
        expected.push_back(GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}));
        EXPECT_EQ(expected, device.Calls());
    }
    for (bool maxLevelExtension : {false, true})
    {
        SCOPED_TRACE(maxLevelExtension ? "ES 2.0 with GL_APPLE_texture_max_level" : "ES 2.0 of one level");
        GLDriverRecord driver = ES2TextureDriver();
        if (maxLevelExtension)
            driver.extensions = {"GL_APPLE_texture_max_level"};
        GLCacheOnDriver device(driver, 1);
        ASSERT_EQ(1, device.contextLevel);
        device.Cache().CreateTextureStorage(4, 2, kRowRGBA8, 1, 16, 8, 1);
        std::vector<std::string> expected = {
            GLCallText("glBindTexture", {GL_TEXTURE_2D, 4}),
            TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST),
            TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
            // Whether a maximum level can be set is answered from the extension list kept since
            // start-up, without asking the driver again.
        };
        if (maxLevelExtension)
            expected.push_back(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
        expected.push_back(GLCallText("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0}));
        expected.push_back(GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}));
        EXPECT_EQ(expected, device.Calls());
    }
}

// Levels go up through the sub-image calls on immutable storage, through the image calls without
// it; cube faces take their face target, array slices their layer; the unit's texture is bound
// again afterwards.
TEST(GLTextureUploadLevel, CallsFollowStorageAndShape)
{
    struct Case
    {
        const char* name;
        const char* version;
        int major;
        int minor;
        int level;
        GLFormatIndex row;
        int dimension;
        int slice;
        std::string expected;
    };
    const uint64_t data = 0x5000;
    const Case cases[] = {
        {"immutable compressed 2D", "4.5 (Core Profile)", 4, 5, 12, kRowDXT5, 2, 0,
         GLCallText("glCompressedTexSubImage2D",
                    {GL_TEXTURE_2D, 2, 0, 0, 8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32, data})},
        {"immutable compressed cube face 3", "4.5 (Core Profile)", 4, 5, 12, kRowDXT5, 4, 3,
         GLCallText("glCompressedTexSubImage2D",
                    {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 2, 0, 0, 8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32, data})},
        {"immutable compressed array slice 5", "4.5 (Core Profile)", 4, 5, 12, kRowDXT5, 5, 5,
         GLCallText("glCompressedTexSubImage3D",
                    {GL_TEXTURE_2D_ARRAY, 2, 0, 0, 5, 8, 4, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32, data})},
        {"immutable RGBA8 2D", "4.5 (Core Profile)", 4, 5, 12, kRowRGBA8, 2, 0,
         GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 2, 0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, data})},
        {"immutable RGBA8 3D", "4.5 (Core Profile)", 4, 5, 12, kRowRGBA8, 3, 0,
         GLCallText("glTexSubImage3D", {GL_TEXTURE_3D, 2, 0, 0, 0, 8, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, data})},
        {"mutable compressed 2D", "3.2 (Core Profile)", 3, 2, 5, kRowDXT5, 2, 0,
         GLCallText("glCompressedTexImage2D",
                    {GL_TEXTURE_2D, 2, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 4, 0, 32, data})},
        {"mutable RGBA8 cube face 1", "3.2 (Core Profile)", 3, 2, 5, kRowRGBA8, 4, 1,
         GLCallText("glTexImage2D",
                    {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 2, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data})},
        {"mutable RGBA8 array slice 2", "3.2 (Core Profile)", 3, 2, 5, kRowRGBA8, 5, 2,
         GLCallText("glTexSubImage3D", {GL_TEXTURE_2D_ARRAY, 2, 0, 0, 2, 8, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, data})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLCacheOnDriver device(TextureDriver(c.version, c.major, c.minor), c.level);
        device.Cache().BindTexture(11, 2);
        device.GL().ClearCalls();
        device.Cache().UploadTextureLevel(7, c.dimension, c.slice, c.row, 2, 8, 4, 1, 32,
                                          reinterpret_cast<const void*>(data));
        const uint64_t target = device.Cache().GetTranslationTables().GetTarget(c.dimension);
        const std::vector<std::string> expected = {GLCallText("glBindTexture", {target, 7}), c.expected,
                                                   GLCallText("glBindTexture", {GL_TEXTURE_2D, 11})};
        EXPECT_EQ(expected, device.Calls());
    }
}

TEST(GLTextureUploadLevel, ImagesAboveTheGLSizeLimitAreRefused)
{
    GLCacheOnDriver device(CoreTestDriver());
    device.Cache().UploadTextureLevel(7, 2, 0, kRowDXT5, 0, 8, 4, 1, int64_t(INT32_MAX) + 1, nullptr);
    device.Cache().UploadTextureRegion(7, 2, kRowDXT5, 0, 0, 0, 0, 8, 4, 1, -1, nullptr);
    EXPECT_TRUE(device.Calls().empty());
}

// One glCopyImageSubData per slice and level; levels halve width and height (at least 1) and the
// depth only for 3D destinations.
TEST(GLTextureCopy, CopyImagePerSliceAndLevel)
{
    GLCacheOnDriver device(CoreTestDriver());
    ASSERT_TRUE(device.DeviceCaps().hasCopyImage);
    device.Cache().CopyTextureRegion(1, 5, 2, 1, 0, 0, 0, 2, 5, 4, 0, 0, 0, 0, 2, 3, 16, 4, 1);
    std::vector<std::string> expected;
    for (uint64_t slice = 0; slice < 2; ++slice)
    {
        const uint64_t sizes[3][2] = {{16, 4}, {8, 2}, {4, 1}};
        for (uint64_t level = 0; level < 3; ++level)
            expected.push_back(GLCallText("glCopyImageSubData",
                                          {1, GL_TEXTURE_2D_ARRAY, 1 + level, 0, 0, 2 + slice, 2, GL_TEXTURE_2D_ARRAY,
                                           level, 0, 0, 4 + slice, sizes[level][0], sizes[level][1], 1}));
    }
    EXPECT_EQ(expected, device.Calls());

    device.GL().ClearCalls();
    device.Cache().CopyTextureRegion(1, 5, 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 1, 2, 8, 8, 6);
    expected = {
        GLCallText("glCopyImageSubData", {1, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 2, GL_TEXTURE_3D, 0, 0, 0, 0, 8, 8, 6}),
        GLCallText("glCopyImageSubData", {1, GL_TEXTURE_2D_ARRAY, 1, 0, 0, 0, 2, GL_TEXTURE_3D, 1, 0, 0, 0, 4, 4, 3}),
    };
    EXPECT_EQ(expected, device.Calls());

    device.GL().ClearCalls();
    device.Cache().CopyTextureRegion(1, 2, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 1, 0, 8, 8, 1);
    device.DeviceCaps().hasCopyImage = false;
    device.Cache().CopyTextureRegion(1, 2, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 1, 1, 8, 8, 1);
    EXPECT_TRUE(device.Calls().empty());
}

TEST(GLTextureParameters, CompareModeAndLevelRules)
{
    struct Case
    {
        const char* name;
        bool es2;
        int filter;
        bool hasMips;
        int compare;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"core, trilinear with mips, comparison on",
         false,
         2,
         true,
         0,
         {TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR),
          GLCallText("glTexParameterf", {GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 0}),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL)}},
        {"core, trilinear without mips becomes bilinear, comparison off",
         false,
         2,
         false,
         1,
         {TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
          GLCallText("glTexParameterf", {GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 0}),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE)}},
        {"core, compare 2 leaves the comparison",
         false,
         0,
         false,
         2,
         {TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST),
          GLCallText("glTexParameterf", {GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 0})}},
        {"ES 2.0 never sets a comparison",
         true,
         0,
         false,
         0,
         {TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
          TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLCacheOnDriver device(c.es2 ? ES2TextureDriver() : CoreTestDriver(), c.es2 ? 1 : 12);
        // Neither anisotropy nor sRGB decode: the cases show the rest.
        device.Caps().maxAnisoLevel = 1;
        device.DeviceCaps().hasSRGBDecode = false;
        device.Caps().has3DTextures = !c.es2;
        device.Cache().SetTextureParameters(2, c.filter, 1, 4, 0.0f, c.hasMips, c.compare, 0);
        EXPECT_EQ(c.expected, device.Calls());
    }
}

// A swizzle row of the table sets the four channel swizzles of the dimension's target; a row
// outside the table sets nothing.
TEST(GLTextureParameters, SwizzleRowsInsideTheTableOnly)
{
    GLCacheOnDriver device(CoreTestDriver());
    const int count = kGLSwizzleRowCount;
    for (const int row : {-1, 0, count - 1, count})
    {
        SCOPED_TRACE(row);
        device.GL().ClearCalls();
        device.Cache().SetTextureSwizzle(kTexDim3D, row);
        if (row < 0 || row >= count)
        {
            EXPECT_TRUE(device.Calls().empty());
            continue;
        }
        const GLSwizzleRow& swizzle = GLTranslationTables::GetSwizzleRow(row);
        EXPECT_EQ((std::vector<std::string>{TexParameter(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_R, swizzle.r),
                                            TexParameter(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_G, swizzle.g),
                                            TexParameter(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_B, swizzle.b),
                                            TexParameter(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_A, swizzle.a)}),
                  device.Calls());
    }
}

// Deleting a texture bound on units 3 and 7 while unit 5 is active binds 0 on 3 and 7 and makes 5
// active again; the name is left -1 and a second delete does nothing.
TEST(GLTextureDelete, UnbindsEveryUnitHoldingIt)
{
    GLCacheOnDriver device(CoreTestDriver());
    GLStateCache& cache = device.Cache();
    ASSERT_GE(device.Caps().maxTexUnits, 8);
    cache.SetActiveTextureUnit(3);
    cache.BindTexture(42, 2);
    cache.SetActiveTextureUnit(7);
    cache.BindTexture(42, 4);
    cache.SetActiveTextureUnit(4);
    cache.BindTexture(43, 2);
    cache.SetActiveTextureUnit(5);
    device.GL().ClearCalls();
    uint32_t name = 42;
    cache.DeleteTexture(name);
    ASSERT_EQ(6u, device.GL().Calls().size());
    const std::vector<std::string> calls = device.Calls();
    const std::vector<std::string> expected = {
        GLCallText("glActiveTexture", {GL_TEXTURE0 + 3}), GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
        GLCallText("glActiveTexture", {GL_TEXTURE0 + 7}), GLCallText("glBindTexture", {GL_TEXTURE_CUBE_MAP, 0}),
        GLCallText("glActiveTexture", {GL_TEXTURE0 + 5}),
    };
    EXPECT_EQ(expected, std::vector<std::string>(calls.begin(), calls.begin() + 5));
    EXPECT_EQ("glDeleteTextures", device.GL().Calls()[5].name);
    EXPECT_EQ(0xFFFFFFFFu, name);
    EXPECT_EQ(0u, cache.GetBoundTexture(3));
    EXPECT_EQ(43u, cache.GetBoundTexture(4));
    EXPECT_EQ(5, cache.GetActiveTextureUnit());
    device.GL().ClearCalls();
    cache.DeleteTexture(name);
    EXPECT_TRUE(device.Calls().empty());
}

// A renderbuffer is deleted once, unbound first; its name is left -1, and neither -1 nor name 0
// reaches GL.
TEST(GLTextureDelete, RenderbuffersAreDeletedOnceAndNameZeroNever)
{
    GLCacheOnDriver device(CoreTestDriver());
    GLStateCache& cache = device.Cache();
    uint32_t name = cache.CreateRenderbuffer(1, kRowRGBA8, 16, 16);
    const uint32_t made = name;
    ASSERT_NE(0u, made);
    device.GL().ClearCalls();
    cache.DeleteRenderbuffer(name);
    ASSERT_EQ(2u, device.GL().Calls().size());
    EXPECT_EQ(GLCallText("glBindRenderbuffer", {GL_RENDERBUFFER, 0}), device.Calls()[0]);
    EXPECT_EQ("glDeleteRenderbuffers", device.GL().Calls()[1].name);
    EXPECT_EQ(0xFFFFFFFFu, name);
    device.GL().ClearCalls();
    cache.DeleteRenderbuffer(name);
    uint32_t none = 0;
    cache.DeleteRenderbuffer(none);
    EXPECT_TRUE(device.Calls().empty());
    EXPECT_EQ(0u, none);
}

TEST(GLTextureRecord, StartValues)
{
    const GLTextureRecord record = MakeGLTextureRecord();
    EXPECT_EQ(0u, record.name);
    EXPECT_EQ(2, record.dimension);
    EXPECT_EQ(3u, record.formatIndex);
    EXPECT_EQ(1, record.width);
    EXPECT_EQ(1, record.height);
    EXPECT_EQ(1, record.depth);
    EXPECT_EQ(1, record.mipCount);
    EXPECT_EQ(0u, record.writeStamp);
}

namespace
{
// A driver with sparse textures whose page size for every format is the given one; the number of
// sparse levels is what GL_NUM_SPARSE_LEVELS_ARB answers.
GLDriverRecord SparseTextureDriver(int pageWidth, int pageHeight, int sparseLevels)
{
    GLDriverRecord driver = CoreTestDriver();
    driver.extensions.push_back("GL_ARB_sparse_texture");
    driver.exportedNames.insert("glTexPageCommitmentARB");
    driver.textureParameters[GL_NUM_SPARSE_LEVELS_ARB] = sparseLevels;
    driver.observer = [pageWidth, pageHeight](const RecordedGLCall& call) {
        if (call.name != "glGetInternalformativ")
            return;
        GLint* params = reinterpret_cast<GLint*>(static_cast<uintptr_t>(call.args.at(4)));
        if (call.args.at(2) == GL_VIRTUAL_PAGE_SIZE_X_ARB)
            *params = pageWidth;
        else if (call.args.at(2) == GL_VIRTUAL_PAGE_SIZE_Y_ARB)
            *params = pageHeight;
    };
    return driver;
}

// The recorded calls with the pointer arguments of the cache's own locals replaced by 0.
std::vector<std::string> SparseCalls(const GLCacheOnDriver& device)
{
    std::vector<std::string> texts;
    for (const RecordedGLCall& call : device.GL().Calls())
    {
        std::vector<uint64_t> args = call.args;
        if (call.name == "glGetInternalformativ")
            args.at(4) = 0;
        else if (call.name == "glGetTexParameteriv")
            args.at(2) = 0;
        texts.push_back(GLCallText(call.name, args));
    }
    return texts;
}
} // namespace

// Sparse storage takes the driver's page size as its tile size, refuses sizes that are not whole
// tiles with the error, and commits the mip tail (the levels from the first non-sparse one) at once.
TEST(GLSparseTextureStorage, TileSizesStorageAndTheMipTail)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int pageWidth;
        int pageHeight;
        int mips;
        int sparseLevels;
        bool accepted;
        // The committed tail: level, width, height; level -1 for none.
        int tailLevel;
        int tailWidth;
        int tailHeight;
    };
    const Case cases[] = {
        {"1000 x 1000 on 256 x 256 tiles", 1000, 1000, 256, 256, 1, 0, false, -1, 0, 0},
        {"1024 x 512 on 256 x 256 tiles, tail from level 2", 1024, 512, 256, 256, 11, 2, true, 2, 256, 128},
        {"height not a tile multiple", 1024, 500, 256, 128, 1, 0, false, -1, 0, 0},
        {"tail of 1 x 1 levels", 512, 256, 128, 64, 10, 9, true, 9, 1, 1},
        {"every level sparse: no tail", 1024, 512, 256, 256, 3, 3, true, -1, 0, 0},
        {"driver without a page size for the format", 256, 256, 0, 0, 1, 0, false, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLCacheOnDriver device(SparseTextureDriver(c.pageWidth, c.pageHeight, c.sparseLevels));
        GLStateCache& cache = device.Cache();
        ASSERT_NE(nullptr, cache.gl.glTexPageCommitment);
        int tileWidth = -5;
        int tileHeight = -5;
        int firstNonSparse = -5;
        LogCapture log;
        EXPECT_EQ(c.accepted, cache.CreateSparseTextureStorage(7, 2, kRowRGBA8, c.mips, c.width, c.height, tileWidth,
                                                               tileHeight, firstNonSparse));
        std::vector<std::string> expected = {
            GLCallText("glGetInternalformativ", {GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, 0}),
            GLCallText("glGetInternalformativ", {GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, 0}),
        };
        if (!c.accepted)
        {
            const std::string message = "Sparse textures on OpenGL must be multiple of tile size. Tile size for this "
                                        "format is " +
                                        std::to_string(c.pageWidth) + "x" + std::to_string(c.pageHeight) +
                                        "; trying to create texture of size " + std::to_string(c.width) + "x" +
                                        std::to_string(c.height);
            const std::vector<CapturedLogEntry> entries = log.Entries();
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(message, entries[0].message);
            EXPECT_EQ(kLogTypeError, LogTypeForMode(entries[0].mode));
            EXPECT_EQ(expected, SparseCalls(device));
            continue;
        }
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(c.pageWidth, tileWidth);
        EXPECT_EQ(c.pageHeight, tileHeight);
        EXPECT_EQ(c.sparseLevels, firstNonSparse);
        expected.push_back(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, 1));
        expected.push_back(GLCallText("glTexStorage2D", {GL_TEXTURE_2D, static_cast<uint64_t>(c.mips), GL_RGBA8,
                                                         static_cast<uint64_t>(c.width),
                                                         static_cast<uint64_t>(c.height)}));
        expected.push_back(GLCallText("glGetTexParameteriv", {GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, 0}));
        if (c.tailLevel >= 0)
            expected.push_back(GLCallText("glTexPageCommitmentARB",
                                          {GL_TEXTURE_2D, static_cast<uint64_t>(c.tailLevel), 0, 0, 0,
                                           static_cast<uint64_t>(c.tailWidth), static_cast<uint64_t>(c.tailHeight), 1,
                                           1}));
        EXPECT_EQ(expected, SparseCalls(device));
    }
}

// Without the extension there is no commitment entry point, and nothing reaches GL.
TEST(GLSparseTextureStorage, DriversWithoutSparseTexturesAllocateNothing)
{
    GLCacheOnDriver device(CoreTestDriver());
    int tileWidth = 0;
    int tileHeight = 0;
    int firstNonSparse = 0;
    EXPECT_FALSE(device.Cache().CreateSparseTextureStorage(7, 2, kRowRGBA8, 1, 256, 256, tileWidth, tileHeight,
                                                           firstNonSparse));
    device.Cache().CommitSparsePages(2, 0, 0, 0, 0, 64, 64, 1, true);
    EXPECT_TRUE(device.GL().Calls().empty());
}

// Sparse entries are kept by texture id; inserting an id again replaces its entry.
TEST(GLSparseTextureStorage, TheMapFindsReplacesAndErasesById)
{
    SparseTextureMap map;
    for (uint32_t id : {40u, 10u, 30u, 20u})
        ASSERT_TRUE(map.Insert(SparseTextureInfo{id, static_cast<int32_t>(id), 1, 1, 1, 0, 3}));
    ASSERT_TRUE(map.Insert(SparseTextureInfo{30, 300, 2, 64, 32, 4, 9}));
    EXPECT_EQ(4u, map.Size());
    for (uint32_t id : {10u, 20u, 40u})
    {
        const SparseTextureInfo* info = map.Find(id);
        ASSERT_NE(nullptr, info) << id;
        EXPECT_EQ(static_cast<int32_t>(id), info->width);
    }
    const SparseTextureInfo* replaced = map.Find(30);
    ASSERT_NE(nullptr, replaced);
    EXPECT_EQ(300, replaced->width);
    EXPECT_EQ(64, replaced->tileWidth);
    EXPECT_EQ(9u, replaced->formatIndex);
    EXPECT_EQ(nullptr, map.Find(25));
    map.Erase(20);
    map.Erase(25);
    EXPECT_EQ(nullptr, map.Find(20));
    EXPECT_NE(nullptr, map.Find(10));
    EXPECT_NE(nullptr, map.Find(40));
    EXPECT_EQ(3u, map.Size());
    map.Clear();
    EXPECT_EQ(nullptr, map.Find(10));
    EXPECT_EQ(0u, map.Size());
}
