#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

TEST(GLESDeviceLevels, LevelNamesPlainAndClamped)
{
    struct Case
    {
        int level;
        const char* plain;
        const char* clamped;
    };
    const Case cases[] = {
        {0, " <OpenGL>", " <OpenGL>"},
        {1, " <OpenGL ES 2.0>", " <OpenGL ES 2.0 (no extensions)>"},
        {2, " <OpenGL ES 3.0>", " <OpenGL ES 3.0 (no extensions)>"},
        {3, " <OpenGL ES 3.1>", " <OpenGL ES 3.1 (no extensions)>"},
        {4, " <OpenGL ES 3.1 AEP>", " <OpenGL ES 3.1 AEP (no extensions)>"},
        {5, " <OpenGL 3.2>", " <OpenGL 3.2 (no extensions)>"},
        {6, " <OpenGL 3.3>", " <OpenGL 3.3 (no extensions)>"},
        {7, " <OpenGL 4.0>", " <OpenGL 4.0 (no extensions)>"},
        {8, " <OpenGL 4.1>", " <OpenGL 4.1 (no extensions)>"},
        {9, " <OpenGL 4.2>", " <OpenGL 4.2 (no extensions)>"},
        {10, " <OpenGL 4.3>", " <OpenGL 4.3 (no extensions)>"},
        {11, " <OpenGL 4.4>", " <OpenGL 4.4 (no extensions)>"},
        {12, " <OpenGL 4.5>", " <OpenGL 4.5 (no extensions)>"},
        {13, " <OpenGL>", " <OpenGL>"},
        {-1, " <OpenGL>", " <OpenGL>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.plain, GetContextLevelName(c.level, false)) << c.level;
        EXPECT_STREQ(c.clamped, GetContextLevelName(c.level, true)) << c.level;
    }
    // The test program has no "force-clamped" switch.
    EXPECT_STREQ(" <OpenGL 3.3>", GetContextLevelName(6));
}

TEST(GLESDeviceLevels, DeviceTypesAndLevels)
{
    struct TypeCase
    {
        int type;
        int level;
    };
    const TypeCase types[] = {{8, 1}, {11, 4}, {17, 12}, {9, 0}, {10, 0}, {12, 0}, {16, 0}, {4, 0}, {0, 0}, {18, 0}};
    for (const TypeCase& c : types)
        EXPECT_EQ(c.level, GetContextLevelForDeviceType(c.type)) << c.type;
    const int typeOfLevel[] = {4, 8, 11, 11, 11, 17, 17, 17, 17, 17, 17, 17, 17};
    for (int level = 0; level <= 12; ++level)
        EXPECT_EQ(typeOfLevel[level], GetDeviceTypeForContextLevel(level)) << level;
    EXPECT_EQ(4, GetDeviceTypeForContextLevel(13));
    EXPECT_EQ(4, GetDeviceTypeForContextLevel(-1));
}

TEST(GLESDeviceCreation, WithoutAMasterContextNothingReachesGLAndNothingStays)
{
    ASSERT_FALSE(HasMasterGraphicsContext());
    QuietConsole quiet;
    RecordingGL gl;
    MemoryManager& memory = GetMemoryManager();
    const size_t before = memory.GetTotalAllocatedMemory();
    GLDetectionOptions options = {};
    for (int type : {8, 11, 17})
        EXPECT_EQ(nullptr, CreateGfxDeviceGLES(type, options)) << type;
    EXPECT_EQ(before, memory.GetTotalAllocatedMemory());
    EXPECT_TRUE(gl.LookedUp().empty());
    EXPECT_TRUE(gl.Calls().empty());
    EXPECT_EQ(nullptr, GetGLESDevice());
    EXPECT_EQ(nullptr, GetGLStateCache());
    EXPECT_EQ(nullptr, GetGLRenderStateBlock());
    SetCurrentGLContextLevel(kGLContextLevelMaximum);
}

TEST(GLContextRegistry, LevelsAndTheMissingContexts)
{
    ASSERT_FALSE(HasMasterGraphicsContext());
    SetCurrentGLContextLevel(kGLContextLevelMaximum);
    EXPECT_EQ(12, GetRequestedContextLevel());
    // The level a context creation reached replaces the start value.
    SetCurrentGLContextLevel(6);
    EXPECT_EQ(6, GetRequestedContextLevel());
    SetMasterContextLevel();
    EXPECT_EQ(6, GetMasterContextLevel());
    SetForcedGLContextLevel(8);
    EXPECT_EQ(8, GetRequestedContextLevel());
    EXPECT_EQ(6, GetMasterContextLevel());
    SetForcedGLContextLevel(0);
    EXPECT_EQ(6, GetRequestedContextLevel());
    SetCurrentGLContextLevel(kGLContextLevelMaximum);

    LogCapture log;
    EXPECT_FALSE(ActivateCurrentGraphicsContext());
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(ActivateMasterGraphicsContext());
    GLContext* none = nullptr;
    DestroyGraphicsContext(none);
    ReturnToMasterGraphicsContext();
    SwapGraphicsContextBuffers(nullptr);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("!ctx.IsValid()", entries[0].message);
    EXPECT_EQ(kLogTypeError, LogTypeForMode(entries[0].mode));
    EXPECT_EQ(nullptr, GetCurrentGraphicsContext());
}

namespace
{
uintptr_t DeviceOnRecordingDriverContext()
{
    return 0x2000;
}
} // namespace

// Devices whose state cache runs on the recording driver (there is no GLX context here, so the
// device itself is not initialised), one after the other over the device layer's texture map.
class GLESDeviceOnRecordingDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGLXContextHandleQuery(&DeviceOnRecordingDriverContext);
        CreateTextureIdMap();
        GLDriverRecord driver = CoreTestDriver();
        driver.observer = [this](const RecordedGLCall& call) {
            if (call.name != "glDeleteTextures")
                return;
            const GLuint* names = reinterpret_cast<const GLuint*>(static_cast<uintptr_t>(call.args[1]));
            for (uint64_t i = 0; i < call.args[0]; ++i)
                deletedNames.push_back(names[i]);
        };
        m_GL = std::make_unique<RecordingGL>(driver);
    }

    void TearDown() override
    {
        DestroyNativeTextureMap();
        m_GL.reset();
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
    }

    GfxDeviceGLES* MakeDevice()
    {
        void* memory = NewWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
        GfxDeviceGLES* device = new (memory) GfxDeviceGLES();
        GLDetectionOptions options = {};
        options.drmDeviceFolder = "/nonexistent/drm/card";
        int level = kGLContextLevelGL45;
        QuietConsole quiet;
        device->GetStateCache().Init(*m_Caps, m_GLCaps, level, options);
        m_Contexts.MakeCurrent(device->GetStateCache());
        return device;
    }

    void DestroyDevice(GfxDeviceGLES* device)
    {
        m_Contexts.Clear(device->GetStateCache());
        ZANTH_DELETE(device, kMemGfxDevice);
    }

    static void MakeTexture(GfxDeviceGLES* device, TextureID id, int dimension)
    {
        device->SetTextureParams(id, dimension, 1, 0, 1, 0.0f, false, 0, 0);
    }

    std::vector<uint32_t> deletedNames;

private:
    std::unique_ptr<GraphicsCaps> m_Caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps m_GLCaps = {};
    std::unique_ptr<RecordingGL> m_GL;
    GLContextDataMap m_Contexts;
};

// The texture map outlives the device: what the device made is deleted with it, adopted GL
// textures stay with their maker, and the next device finds none of the old ids.
TEST_F(GLESDeviceOnRecordingDriver, DestructionDeletesTheTexturesItMadeAndEmptiesTheMap)
{
    GfxDeviceGLES* first = MakeDevice();
    MakeTexture(first, 31, 2);
    MakeTexture(first, 32, 4);
    MakeTexture(first, 34, 2);
    first->RegisterNativeTexture(33, 900, 2);
    const uint32_t made31 = static_cast<uint32_t>(first->GetNativeTexturePointer(31));
    const uint32_t made32 = static_cast<uint32_t>(first->GetNativeTexturePointer(32));
    const uint32_t made34 = static_cast<uint32_t>(first->GetNativeTexturePointer(34));
    ASSERT_NE(0u, made31);
    ASSERT_NE(0u, made32);
    ASSERT_NE(made31, made32);
    EXPECT_EQ(900, first->GetNativeTexturePointer(33));
    first->DeleteTexture(34);
    ASSERT_EQ(std::vector<uint32_t>{made34}, deletedNames);

    deletedNames.clear();
    DestroyDevice(first);
    std::sort(deletedNames.begin(), deletedNames.end());
    EXPECT_EQ((std::vector<uint32_t>{std::min(made31, made32), std::max(made31, made32)}), deletedNames);
    for (TextureID id : {31u, 32u, 33u, 34u})
        EXPECT_FALSE(FindNativeTexture(id, nullptr, nullptr)) << id;

    GfxDeviceGLES* second = MakeDevice();
    EXPECT_EQ(nullptr, second->FindTextureRecord(31));
    EXPECT_EQ(0, second->GetNativeTexturePointer(33));
    // An adopted id that is deleted explicitly is the device's to delete.
    second->RegisterNativeTexture(35, 901, 2);
    MakeTexture(second, 36, 2);
    const uint32_t made36 = static_cast<uint32_t>(second->GetNativeTexturePointer(36));
    deletedNames.clear();
    second->DeleteTexture(35);
    EXPECT_EQ(std::vector<uint32_t>{901}, deletedNames);
    deletedNames.clear();
    DestroyDevice(second);
    EXPECT_EQ(std::vector<uint32_t>{made36}, deletedNames);
    EXPECT_FALSE(FindNativeTexture(36, nullptr, nullptr));
}
