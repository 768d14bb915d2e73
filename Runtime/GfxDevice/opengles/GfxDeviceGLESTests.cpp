#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>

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
    ASSERT_FALSE(HasMasterGLContext());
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
