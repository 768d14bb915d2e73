#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/GLCacheOnDriver.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
uintptr_t TextureDeviceContext()
{
    return 0x2400;
}

constexpr int kFormatRGBA32 = 4;
constexpr int kPageSide = 256;
constexpr int kSparseLevels = 2;
} // namespace

// A device whose state cache runs on a recording driver with sparse textures (pages of 256 x 256,
// two sparse levels) over the device layer's texture map; the device itself is not initialised
// (there is no GLX context here).
class GLESTextureDeviceOnRecordingDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGLXContextHandleQuery(&TextureDeviceContext);
        CreateTextureIdMap();
        m_SparseCapability = GetGraphicsCaps()->hasSparseTextures;
        GetGraphicsCaps()->hasSparseTextures = 1;
        GLDriverRecord driver = CoreTestDriver();
        driver.extensions.push_back("GL_ARB_sparse_texture");
        driver.exportedNames.insert("glTexPageCommitmentARB");
        driver.textureParameters[GL_NUM_SPARSE_LEVELS_ARB] = kSparseLevels;
        driver.observer = [](const RecordedGLCall& call) {
            if (call.name == "glGetInternalformativ")
                *reinterpret_cast<GLint*>(static_cast<uintptr_t>(call.args.at(4))) = kPageSide;
        };
        m_GL = std::make_unique<RecordingGL>(driver);
        void* memory = NewWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
        device = new (memory) GfxDeviceGLES();
        GLDetectionOptions options = {};
        options.drmDeviceFolder = "/nonexistent/drm/card";
        int level = kGLContextLevelGL45;
        QuietConsole quiet;
        device->GetStateCache().Init(*m_Caps, m_GLCaps, level, options);
        m_Contexts.MakeCurrent(device->GetStateCache());
        m_GL->ClearCalls();
    }

    void TearDown() override
    {
        m_Contexts.Clear(device->GetStateCache());
        ZANTH_DELETE(device, kMemGfxDevice);
        DestroyNativeTextureMap();
        m_GL.reset();
        GetGraphicsCaps()->hasSparseTextures = m_SparseCapability;
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
    }

    // The recorded calls as texts, with the pointer arguments of the cache's own locals as 0.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> texts;
        for (const RecordedGLCall& call : m_GL->Calls())
        {
            std::vector<uint64_t> args = call.args;
            if (call.name == "glGetInternalformativ")
                args.at(4) = 0;
            else if (call.name == "glGetTexParameteriv" || call.name == "glGenTextures")
                args.back() = 0;
            texts.push_back(GLCallText(call.name, args));
        }
        return texts;
    }

    RecordingGL& GL() { return *m_GL; }

    GfxDeviceGLES* device = nullptr;

private:
    std::unique_ptr<GraphicsCaps> m_Caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps m_GLCaps = {};
    std::unique_ptr<RecordingGL> m_GL;
    GLContextDataMap m_Contexts;
    int m_SparseCapability = 0;
};

// A sparse texture gets its record (2D, depth 1, the format's row, sizes and levels), is bound on
// unit 0, takes the driver's tile size and is remembered; a size that is not a tile multiple keeps
// its record without storage and answers 1 x 1.
TEST_F(GLESTextureDeviceOnRecordingDriver, SparseTexturesAreMadeOnUnitZeroWithTheDriversTileSize)
{
    int tileWidth = 0;
    int tileHeight = 0;
    device->CreateSparseTexture(51, 1024, 512, kFormatRGBA32, 11, 0, &tileWidth, &tileHeight);
    EXPECT_EQ(kPageSide, tileWidth);
    EXPECT_EQ(kPageSide, tileHeight);
    const GLTextureRecord* record = device->FindTextureRecord(51);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(0u, record->name);
    EXPECT_EQ(2, record->dimension);
    EXPECT_EQ(3u, record->formatIndex);
    EXPECT_EQ(static_cast<uint32_t>(GL_RGBA8), record->internalFormat);
    EXPECT_EQ(1024, record->width);
    EXPECT_EQ(512, record->height);
    EXPECT_EQ(1, record->depth);
    EXPECT_EQ(11, record->mipCount);
    const std::vector<std::string> expected = {
        GLCallText("glGenTextures", {1, 0}),
        GLCallText("glBindTexture", {GL_TEXTURE_2D, record->name}),
        GLCallText("glGetInternalformativ", {GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, 0}),
        GLCallText("glGetInternalformativ", {GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, 0}),
        GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, 1}),
        GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 11, GL_RGBA8, 1024, 512}),
        GLCallText("glGetTexParameteriv", {GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, 0}),
        GLCallText("glTexPageCommitmentARB", {GL_TEXTURE_2D, 2, 0, 0, 0, 256, 128, 1, 1}),
    };
    EXPECT_EQ(expected, Calls());
    const SparseTextureInfo* info = device->GetSparseTextures().Find(51);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1024, info->width);
    EXPECT_EQ(512, info->height);
    EXPECT_EQ(kPageSide, info->tileWidth);
    EXPECT_EQ(kPageSide, info->tileHeight);
    EXPECT_EQ(kSparseLevels, info->firstNonSparseLevel);
    EXPECT_EQ(3u, info->formatIndex);

    // The same id again with a size of no whole tiles: refused, forgotten, the record keeps the size.
    LogCapture log;
    device->CreateSparseTexture(51, 1000, 1000, kFormatRGBA32, 1, 0, &tileWidth, &tileHeight);
    EXPECT_EQ(1, tileWidth);
    EXPECT_EQ(1, tileHeight);
    EXPECT_EQ(1, log.Count("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                           "256x256; trying to create texture of size 1000x1000"));
    EXPECT_EQ(nullptr, device->GetSparseTextures().Find(51));
    EXPECT_EQ(1000, record->width);
    EXPECT_EQ(1000, record->height);
    device->DeleteTexture(51);
}

// Formats outside the table, formats without a GL row and devices without sparse textures answer
// 1 x 1 and reach neither GL nor the texture map.
TEST_F(GLESTextureDeviceOnRecordingDriver, SparseTexturesThatCannotBeMadeAnswerOneByOne)
{
    struct Case
    {
        const char* name;
        int format;
        bool capability;
    };
    const Case cases[] = {
        {"format 62", 62, true},
        {"format -1", -1, true},
        {"format 21 has no row", 21, true},
        {"no sparse textures", kFormatRGBA32, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps()->hasSparseTextures = c.capability ? 1 : 0;
        GL().ClearCalls();
        int tileWidth = 0;
        int tileHeight = 0;
        device->CreateSparseTexture(52, 1024, 1024, c.format, 1, 0, &tileWidth, &tileHeight);
        EXPECT_EQ(1, tileWidth);
        EXPECT_EQ(1, tileHeight);
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(nullptr, device->FindTextureRecord(52));
        EXPECT_EQ(nullptr, device->GetSparseTextures().Find(52));
    }
}

// Tiles of a sparse 1024 x 512 texture (tiles of 256 x 256, levels 0 and 1 sparse): a tile with
// data is committed and uploaded (no larger than the level), one without data released; the mip
// tail is never committed again; tiles outside GL's range and short data upload nothing.
TEST_F(GLESTextureDeviceOnRecordingDriver, SparseTileUpdatesCommitReleaseAndUpload)
{
    int tileWidth = 0;
    int tileHeight = 0;
    device->CreateSparseTexture(53, 1024, 512, kFormatRGBA32, 11, 0, &tileWidth, &tileHeight);
    ASSERT_EQ(kPageSide, tileWidth);
    const uint32_t name = static_cast<uint32_t>(device->GetNativeTexturePointer(53));
    ASSERT_NE(0u, name);
    const std::vector<uint8_t> pixels(256 * 256 * 4, 0x5A);
    const uint64_t data = reinterpret_cast<uintptr_t>(pixels.data());
    const int64_t wholeTile = 256 * 256 * 4;

    struct Case
    {
        const char* name;
        int tileX;
        int tileY;
        int level;
        bool withData;
        int64_t dataSize;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"tile (3, 1) of level 0 with data",
         3,
         1,
         0,
         true,
         wholeTile,
         {GLCallText("glTexPageCommitmentARB", {GL_TEXTURE_2D, 0, 768, 256, 0, 256, 256, 1, 1}),
          GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 0, 768, 256, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, data})}},
        {"tile (1, 0) of level 1 is the whole height of the level",
         1,
         0,
         1,
         true,
         wholeTile,
         {GLCallText("glTexPageCommitmentARB", {GL_TEXTURE_2D, 1, 256, 0, 0, 256, 256, 1, 1}),
          GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 1, 256, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, data})}},
        {"tile (0, 0) of level 0 without data is released",
         0,
         0,
         0,
         false,
         0,
         {GLCallText("glTexPageCommitmentARB", {GL_TEXTURE_2D, 0, 0, 0, 0, 256, 256, 1, 0})}},
        {"level 3 of the tail with data is only uploaded, at its size",
         0,
         0,
         3,
         true,
         wholeTile,
         {GLCallText("glTexSubImage2D", {GL_TEXTURE_2D, 3, 0, 0, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, data})}},
        {"level 2 of the tail without data only binds", 0, 0, 2, false, 0, {}},
        {"data short of the tile is not uploaded",
         0,
         0,
         0,
         true,
         wholeTile - 1,
         {GLCallText("glTexPageCommitmentARB", {GL_TEXTURE_2D, 0, 0, 0, 0, 256, 256, 1, 1})}},
        {"tile x beyond GL's coordinates", 9000000, 0, 0, true, wholeTile, {}},
        {"negative tile", -1, 0, 0, true, wholeTile, {}},
        {"level 32", 0, 0, 32, true, wholeTile, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Another texture on unit 0 shows the bind.
        device->GetStateCache().BindTexture(77, 2);
        GL().ClearCalls();
        device->UploadSparseTextureTile(53, c.tileX, c.tileY, c.level, c.withData ? pixels.data() : nullptr,
                                        static_cast<int>(c.dataSize), 1024);
        std::vector<std::string> expected;
        const bool reachesGL = c.tileX >= 0 && c.tileX < 1000 && c.level < 32;
        if (reachesGL)
            expected.push_back(GLCallText("glBindTexture", {GL_TEXTURE_2D, name}));
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(expected, Calls());
    }

    // Deleting the texture forgets its sparse entry: later tiles reach nothing.
    device->DeleteTexture(53);
    EXPECT_EQ(nullptr, device->GetSparseTextures().Find(53));
    GL().ClearCalls();
    device->UploadSparseTextureTile(53, 0, 0, 0, pixels.data(), static_cast<int>(wholeTile), 1024);
    EXPECT_TRUE(Calls().empty());
}
