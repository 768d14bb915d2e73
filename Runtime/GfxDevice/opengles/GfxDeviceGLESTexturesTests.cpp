#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderSurface.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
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
        driver.extensions.push_back("GL_EXT_debug_label");
        driver.exportedNames.insert("glLabelObjectEXT");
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
        // The context record's framebuffer manager answers to this device, as an initialised one's does.
        m_Contexts.SetFramebufferHooks(device->MakeFramebufferHooks());
        m_Contexts.MakeCurrent(device->GetStateCache());
        m_GL->ClearCalls();
    }

    void TearDown() override
    {
        DestroyDevice();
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
    GLContextDataMap& Contexts() { return m_Contexts; }

    void DestroyDevice()
    {
        if (device == nullptr)
            return;
        m_Contexts.Clear(device->GetStateCache());
        ZANTH_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }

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

namespace
{
std::string SamplerParameter(uint64_t sampler, uint64_t name, uint64_t value)
{
    return GLCallText("glSamplerParameteri", {sampler, name, value});
}
} // namespace

// The built-in samplers are made on first use with their filter and wrap (1 and 3 linear, 0 and 2
// nearest; 0 and 1 clamp, 2 and 3 repeat; never mip filtering) and then only bound; no built-in
// sampler binds sampler 0; the unit table remembers name, sampler index and target.
TEST_F(GLESTextureDeviceOnRecordingDriver, BuiltinSamplersAreMadeOnceAndBoundByIndex)
{
    const GLTextureUnitTable& fresh = device->GetTextureUnits();
    EXPECT_EQ(-1, fresh.activeUnit);
    EXPECT_EQ(0, fresh.unitsInUse);
    for (const GLTextureUnit& unit : fresh.units)
    {
        EXPECT_EQ(0xFFFFFFFFu, unit.name);
        EXPECT_EQ(4, unit.sampler);
        EXPECT_EQ(0u, unit.target);
    }

    struct Case
    {
        int index;
        uint64_t filter;
        uint64_t wrap;
    };
    const Case cases[] = {
        {0, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {1, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {2, GL_NEAREST, GL_REPEAT},
        {3, GL_LINEAR, GL_REPEAT},
    };
    uint64_t made[4] = {};
    // Unit 6 is selected first, so the cases show only the sampler and texture binds.
    device->BindTextureToUnit(0, 2, 6, 4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        GL().ClearCalls();
        device->BindTextureToUnit(40 + static_cast<uint32_t>(c.index), 2, 6, c.index);
        ASSERT_FALSE(GL().Calls().empty());
        ASSERT_EQ("glGenSamplers", GL().Calls()[0].name);
        const uint64_t namesPointer = GL().Calls()[0].args.at(1);
        const uint64_t s = device->GetRenderStateBlock().samplers[c.index];
        made[c.index] = s;
        ASSERT_NE(0u, s);
        for (int other = c.index + 1; other < 4; ++other)
            EXPECT_EQ(0u, device->GetRenderStateBlock().samplers[other]);
        const std::vector<std::string> expected = {
            GLCallText("glGenSamplers", {1, namesPointer}),
            SamplerParameter(s, GL_TEXTURE_WRAP_S, c.wrap),
            SamplerParameter(s, GL_TEXTURE_WRAP_T, c.wrap),
            SamplerParameter(s, GL_TEXTURE_WRAP_R, c.wrap),
            SamplerParameter(s, GL_TEXTURE_MAG_FILTER, c.filter),
            SamplerParameter(s, GL_TEXTURE_MIN_FILTER, c.filter),
            GLCallText("glBindSampler", {6, s}),
            GLCallText("glBindTexture", {GL_TEXTURE_2D, 40 + static_cast<uint64_t>(c.index)}),
        };
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : GL().Calls())
            calls.push_back(GLCallText(call.name, call.args));
        EXPECT_EQ(expected, calls);
        const GLTextureUnit& unit = device->GetTextureUnits().units[6];
        EXPECT_EQ(40u + static_cast<uint32_t>(c.index), unit.name);
        EXPECT_EQ(c.index, unit.sampler);
        EXPECT_EQ(static_cast<uint32_t>(GL_TEXTURE_2D), unit.target);
    }
    EXPECT_EQ(6, device->GetTextureUnits().activeUnit);
    EXPECT_EQ(7, device->GetTextureUnits().unitsInUse);

    // A sampler made once is only bound on other units; the same bind again reaches nothing.
    GL().ClearCalls();
    device->BindTextureToUnit(50, 4, 2, 1);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glActiveTexture", {GL_TEXTURE0 + 2}),
                                        GLCallText("glBindSampler", {2, made[1]}),
                                        GLCallText("glBindTexture", {GL_TEXTURE_CUBE_MAP, 50})}),
              Calls());
    EXPECT_EQ(static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP), device->GetTextureUnits().units[2].target);
    EXPECT_EQ(7, device->GetTextureUnits().unitsInUse);
    GL().ClearCalls();
    device->BindTextureToUnit(50, 4, 2, 1);
    EXPECT_TRUE(Calls().empty());
    // No built-in sampler: sampler 0.
    device->BindTextureToUnit(50, 4, 2, 4);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glBindSampler", {2, 0})}), Calls());
    EXPECT_EQ(4, device->GetTextureUnits().units[2].sampler);
    // Units, dimensions and sampler indices outside the tables bind nothing.
    GL().ClearCalls();
    device->BindTextureToUnit(50, 2, 32, 4);
    device->BindTextureToUnit(50, 2, -1, 4);
    device->BindTextureToUnit(50, 7, 3, 4);
    device->BindTextureToUnit(50, 2, 3, 5);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(7, device->GetTextureUnits().unitsInUse);

    // The built-in samplers go with the device.
    std::vector<uint64_t> deleted;
    GL().Driver().observer = [&deleted](const RecordedGLCall& call) {
        if (call.name == "glDeleteSamplers")
            deleted.push_back(*reinterpret_cast<const GLuint*>(static_cast<uintptr_t>(call.args.at(1))));
    };
    DestroyDevice();
    EXPECT_EQ((std::vector<uint64_t>{made[0], made[1], made[2], made[3]}), deleted);
}

// Deleting a texture forgets the units that hold it, so the next bind of another texture there is
// issued; units holding other textures stay known.
TEST_F(GLESTextureDeviceOnRecordingDriver, DeletedTexturesLeaveTheUnitsThatHeldThem)
{
    const GfxTextureBinding made[] = {{0, 0, 61}, {0, 0, 62}};
    for (const GfxTextureBinding& binding : made)
        device->SetTextureParams(binding.textureID, 2, 1, 0, 0, 0.0f, false, 0, 2);
    const uint32_t first = static_cast<uint32_t>(device->GetNativeTexturePointer(61));
    const uint32_t second = static_cast<uint32_t>(device->GetNativeTexturePointer(62));
    const GfxTextureBinding bindings[] = {{5, 0, 61}, {3, 0, 61}, {4, 0, 62}, {6, 0, 999}};
    device->SetTextures(0, 4, bindings);
    EXPECT_EQ(first, device->GetTextureUnits().units[5].name);
    EXPECT_EQ(first, device->GetTextureUnits().units[3].name);
    EXPECT_EQ(second, device->GetTextureUnits().units[4].name);
    EXPECT_EQ(0u, device->GetTextureUnits().units[6].name);
    EXPECT_EQ(7, device->GetTextureUnits().unitsInUse);

    device->DeleteTexture(61);
    for (int unit : {3, 5})
    {
        const GLTextureUnit& forgotten = device->GetTextureUnits().units[unit];
        EXPECT_EQ(0xFFFFFFFFu, forgotten.name) << unit;
        EXPECT_EQ(4, forgotten.sampler) << unit;
        EXPECT_EQ(0u, forgotten.target) << unit;
    }
    EXPECT_EQ(second, device->GetTextureUnits().units[4].name);
    GL().ClearCalls();
    const GfxTextureBinding again = {5, 0, 62};
    device->SetTextures(0, 1, &again);
    // Unit 5 still has sampler 0 from the first bind.
    EXPECT_EQ((std::vector<std::string>{GLCallText("glActiveTexture", {GL_TEXTURE0 + 5}),
                                        GLCallText("glBindTexture", {GL_TEXTURE_2D, second})}),
              Calls());
    EXPECT_EQ(second, device->GetTextureUnits().units[5].name);
}

// Mips are generated on the record's GL texture, bound on the active unit and bound back; ids
// without a record or a GL name reach nothing.
TEST_F(GLESTextureDeviceOnRecordingDriver, GenerateMipsUsesTheRecordsTextureAndDimension)
{
    device->SetTextureParams(63, 4, 1, 0, 0, 0.0f, true, 0, 2);
    const uint32_t cube = static_cast<uint32_t>(device->GetNativeTexturePointer(63));
    device->RegisterNativeTexture(64, 0, 2);
    device->BindTextureToUnit(81, 2, 0, 4);
    GL().ClearCalls();
    device->GenerateMips(63);
    const std::vector<std::string> expected = {
        GLCallText("glBindTexture", {GL_TEXTURE_CUBE_MAP, cube}),
        GLCallText("glGenerateMipmap", {GL_TEXTURE_CUBE_MAP}),
        GLCallText("glBindTexture", {GL_TEXTURE_2D, 81}),
    };
    EXPECT_EQ(expected, Calls());

    GL().ClearCalls();
    RenderSurfaceBase surface = {};
    surface.textureID = 63;
    surface.dim = 2;
    device->GenerateMips(&surface);
    EXPECT_EQ(expected, Calls());

    GL().ClearCalls();
    device->GenerateMips(64);
    device->GenerateMips(65);
    device->GenerateMips(static_cast<RenderSurfaceHandle>(nullptr));
    EXPECT_TRUE(Calls().empty());
}

// Listed surfaces have their mips generated with the surface's dimension once, when the list is
// processed, which empties it; a surface listed twice is listed once, a removed one is skipped.
TEST_F(GLESTextureDeviceOnRecordingDriver, TheAutoMipListGeneratesEachListedSurfaceOnce)
{
    device->SetTextureParams(71, 2, 1, 0, 0, 0.0f, true, 0, 2);
    device->SetTextureParams(72, 4, 1, 0, 0, 0.0f, true, 0, 2);
    device->SetTextureParams(74, 2, 1, 0, 0, 0.0f, true, 0, 2);
    const uint64_t flat = static_cast<uint64_t>(device->GetNativeTexturePointer(71));
    const uint64_t cube = static_cast<uint64_t>(device->GetNativeTexturePointer(72));
    RenderSurfaceBase surfaces[4] = {};
    const TextureID ids[4] = {71, 72, 73, 74};
    const int dimensions[4] = {2, 4, 2, 2};
    for (int i = 0; i < 4; ++i)
    {
        surfaces[i].textureID = ids[i];
        surfaces[i].dim = dimensions[i];
    }
    device->AddAutoMipSurface(&surfaces[0]);
    device->AddAutoMipSurface(&surfaces[1]);
    device->AddAutoMipSurface(&surfaces[0]);
    device->AddAutoMipSurface(&surfaces[2]); // no record: skipped
    device->AddAutoMipSurface(&surfaces[3]);
    device->AddAutoMipSurface(nullptr);
    EXPECT_EQ(4u, device->GetAutoMipSurfaceCount());
    device->RemoveAutoMipSurface(&surfaces[3]);
    EXPECT_EQ(3u, device->GetAutoMipSurfaceCount());

    device->BindTextureToUnit(0, 2, 0, 4);
    GL().ClearCalls();
    device->ProcessAutoMipSurfaces();
    const std::vector<std::string> expected = {
        GLCallText("glBindTexture", {GL_TEXTURE_2D, flat}),
        GLCallText("glGenerateMipmap", {GL_TEXTURE_2D}),
        GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
        GLCallText("glBindTexture", {GL_TEXTURE_CUBE_MAP, cube}),
        GLCallText("glGenerateMipmap", {GL_TEXTURE_CUBE_MAP}),
        GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
    };
    EXPECT_EQ(expected, Calls());
    EXPECT_EQ(0u, device->GetAutoMipSurfaceCount());
    GL().ClearCalls();
    device->ProcessAutoMipSurfaces();
    EXPECT_TRUE(Calls().empty());
}

namespace
{
GLRenderSurface AutoMipTestSurface(TextureID texture, uint32_t flags)
{
    GLRenderSurface surface = {};
    surface.textureID = texture;
    surface.width = 64;
    surface.height = 64;
    surface.depth = 1;
    surface.samples = 1;
    surface.dim = 2;
    surface.colorSurface = 1;
    surface.formatIndex = kGLFormatRowRGBA8;
    surface.flags = flags;
    return surface;
}

RenderTargetSetup AutoMipTestSetup(GLRenderSurface* color)
{
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    return setup;
}
} // namespace

// A bound surface with mips that generates them has them generated once, at the first bind after
// it stopped being the target; one without the flag never does; a surface destroyed while listed
// is not reached, nor is a destroyed alias.
TEST_F(GLESTextureDeviceOnRecordingDriver, ASurfaceThatGeneratesMipsGetsThemOnceItStopsBeingTheTarget)
{
    device->SetTextureParams(91, 2, 1, 0, 0, 0.0f, true, 0, 2);
    device->SetTextureParams(92, 2, 1, 0, 0, 0.0f, true, 0, 2);
    device->SetTextureParams(93, 2, 1, 0, 0, 0.0f, true, 0, 2);
    const uint64_t mipped = static_cast<uint64_t>(device->GetNativeTexturePointer(91));
    const uint32_t autoMips = kGLSurfaceHasMipMaps | kGLSurfaceAutoGenerateMips;
    GLRenderSurface generating = AutoMipTestSurface(91, autoMips);
    GLRenderSurface plain = AutoMipTestSurface(92, kGLSurfaceHasMipMaps);
    GLRenderSurface destroyed = AutoMipTestSurface(93, autoMips);
    GLFramebufferManager* manager = Contexts().GetCurrentManager();
    ASSERT_NE(nullptr, manager);
    const auto bind = [&](GLRenderSurface* color) {
        manager->SetRenderTargets(AutoMipTestSetup(color));
        manager->ApplyPendingLoadActions();
    };
    const auto mipCalls = [&]() {
        std::vector<std::string> found;
        for (const RecordedGLCall& call : GL().Calls())
            if (call.name == "glGenerateMipmap")
                found.push_back(GLCallText(call.name, call.args));
        return found;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> once = {GLCallText("glGenerateMipmap", {GL_TEXTURE_2D})};

    GL().ClearCalls();
    bind(&generating);
    EXPECT_EQ(none, mipCalls()) << "generated while still the target";
    EXPECT_EQ(1u, device->GetAutoMipSurfaceCount());

    GL().ClearCalls();
    bind(&plain);
    EXPECT_EQ(once, mipCalls());
    bool boundFirst = false;
    for (const RecordedGLCall& call : GL().Calls())
    {
        if (call.name == "glGenerateMipmap")
            break;
        if (call.name == "glBindTexture" && call.args == std::vector<uint64_t>{GL_TEXTURE_2D, mipped})
            boundFirst = true;
    }
    EXPECT_TRUE(boundFirst) << "the mips went to another texture";
    EXPECT_EQ(0u, device->GetAutoMipSurfaceCount());

    GL().ClearCalls();
    bind(&generating);
    bind(&plain);
    bind(&plain);
    EXPECT_EQ(once, mipCalls()) << "each time it stops being the target, once";

    bind(&destroyed);
    EXPECT_EQ(1u, device->GetAutoMipSurfaceCount());
    {
        QuietConsole quiet; // the destroyed target's fallback warning
        manager->DestroySurface(&destroyed, Contexts());
    }
    EXPECT_EQ(0u, device->GetAutoMipSurfaceCount());
    GL().ClearCalls();
    bind(&plain);
    EXPECT_EQ(none, mipCalls());

    // An alias (the GL objects shared with another surface) destroyed while listed leaves the list.
    int32_t owners = 2;
    GLRenderSurface alias = AutoMipTestSurface(94, autoMips);
    alias.sharedCount = &owners;
    device->AddAutoMipSurface(&alias);
    device->DestroyRenderSurfacePlatform(&alias);
    EXPECT_EQ(1, owners);
    EXPECT_EQ(0u, device->GetAutoMipSurfaceCount());
}

// A texture id's GL texture takes its debug label; ids without a GL texture and null names reach
// nothing.
TEST_F(GLESTextureDeviceOnRecordingDriver, TextureNamesLabelTheGLTexture)
{
    ASSERT_TRUE(device->GetStateCache().GetDeviceCaps()->hasDebugLabel);
    device->SetTextureParams(91, 2, 1, 0, 0, 0.0f, false, 0, 2);
    const uint64_t name = static_cast<uint64_t>(device->GetNativeTexturePointer(91));
    std::string labelled;
    GL().Driver().observer = [&labelled](const RecordedGLCall& call) {
        if (call.name == "glLabelObjectEXT")
            labelled.assign(reinterpret_cast<const char*>(static_cast<uintptr_t>(call.args.at(3))),
                            static_cast<size_t>(call.args.at(2)));
    };
    GL().ClearCalls();
    const char label[] = "Sky Box";
    device->SetTextureName(91, label);
    ASSERT_EQ(1u, GL().Calls().size());
    const RecordedGLCall& call = GL().Calls()[0];
    EXPECT_EQ("glLabelObjectEXT", call.name);
    EXPECT_EQ(static_cast<uint64_t>(GL_TEXTURE), call.args.at(0));
    EXPECT_EQ(name, call.args.at(1));
    EXPECT_EQ("Sky Box", labelled);

    GL().ClearCalls();
    device->SetTextureName(92, label);
    device->SetTextureName(91, nullptr);
    EXPECT_TRUE(Calls().empty());
}

// Copies look for the destination, then the source, then compare the block sizes of their rows
// before GL sees anything, and pass the sizes of their kind: mip 3 of 16 x 4 is 2 x 1, a 2D array
// of 6 layers into a 3D texture is one element of depth 6; an sRGB twin has the same block size.
TEST_F(GLESTextureDeviceOnRecordingDriver, CopiesCheckTheirTexturesAndPassTheirSizes)
{
    const std::vector<uint8_t> pixels(8 * 8 * 6 * 16, 1);
    const int chain = (16 * 4 + 8 * 2 + 4 * 1 + 2 * 1 + 1 * 1) * 4;
    device->UploadTexture2D(81, 2, pixels.data(), chain, 16, 4, kFormatRGBA32, 5, 0, 0, 0);
    device->UploadTexture2D(82, 2, pixels.data(), chain, 16, 4, kFormatRGBA32, 5, 0, 0, 1);
    device->UploadTexture2D(83, 2, pixels.data(), 16 * 4 * 16, 16, 4, 20, 1, 0, 0, 0);
    device->UploadTexture2DArray(84, pixels.data(), 8 * 8 * 4, 8, 8, 6, kFormatRGBA32, 1, 0, 0);
    device->UploadTexture3D(85, pixels.data(), 8 * 8 * 6 * 4, 8, 8, 6, kFormatRGBA32, 1, 0);
    const auto name = [&](TextureID id) { return static_cast<uint64_t>(device->GetNativeTexturePointer(id)); };
    for (TextureID id : {81u, 82u, 83u, 84u, 85u})
        ASSERT_NE(0u, name(id)) << id;
    ASSERT_EQ(static_cast<uint32_t>(GL_SRGB8_ALPHA8), device->FindTextureRecord(82)->internalFormat);

    LogCapture log;
    GL().ClearCalls();
    device->CopyTextureElement(81, 0, 3, 82, 0, 3);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glCopyImageSubData", {name(81), GL_TEXTURE_2D, 3, 0, 0, 0, name(82),
                                                                          GL_TEXTURE_2D, 3, 0, 0, 0, 2, 1, 1})}),
              Calls());
    GL().ClearCalls();
    device->CopyTexture(84, 85);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glCopyImageSubData", {name(84), GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0,
                                                                          name(85), GL_TEXTURE_3D, 0, 0, 0, 0, 8, 8, 6})}),
              Calls());
    EXPECT_TRUE(log.Entries().empty());

    GL().ClearCalls();
    device->CopyTexture(81, 83);
    device->CopyTextureRegion(81, 0, 0, 0, 0, 4, 4, 83, 0, 0, 0, 0);
    device->CopyTexture(81, 99);
    device->CopyTextureElement(99, 0, 0, 81, 0, 0);
    EXPECT_TRUE(Calls().empty());
    const std::string groups = "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                               "formats: src=32856, blockSize=4 ; dst=34836, blockSize=16)";
    const std::vector<std::string> expected = {
        groups, groups,
        "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not "
        "created yet?",
        "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created "
        "yet?"};
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
    {
        messages.push_back(entry.message);
        EXPECT_EQ(kLogTypeError, LogTypeForMode(entry.mode)) << entry.message;
    }
    EXPECT_EQ(expected, messages);
}
