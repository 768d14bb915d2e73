#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(GraphicsCapsDefaults, ScriptsSeeTheStartValuesBeforeAnyDevice)
{
    const GraphicsCaps caps;
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(1, caps.maxMRTs);
    EXPECT_EQ(20, caps.shaderCaps);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_EQ(4, caps.defaultVertexChannelMask);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(64, caps.maxCubeMapSize);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        EXPECT_EQ(format == 7 || format == 9, caps.supportsRenderTextureFormat[format] != 0) << format;
        EXPECT_EQ(1, caps.supportsRandomWriteRenderTextureFormat[format]) << format;
    }
    for (uint32_t mask : caps.sampleCountMasks)
        EXPECT_EQ(0xFFFFFFFFu, mask);
    for (uint32_t mask : caps.depthSampleCountMasks)
        EXPECT_EQ(0xFFFFFFFFu, mask);
    EXPECT_TRUE(caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.hasShadows);
    EXPECT_TRUE(caps.hasNativeShadowMap);
    EXPECT_FALSE(caps.unnamedFlagsAfterInvalidate[0]);
    EXPECT_TRUE(caps.unnamedFlagsAfterInvalidate[1]);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
}

int g_CapsFinalizedCalls = 0;
void CountCapsFinalized()
{
    ++g_CapsFinalizedCalls;
}

TEST(GraphicsCapsFinalize, DeferredPathsNeedLevelDepthTargetsAndMemory)
{
    const struct
    {
        int shaderCaps;
        bool depthRenderTexture;
        int maxMRTs;
        int memoryMB;
        bool prePass;
        bool deferred;
    } cases[] = {
        {30, true, 4, 400, false, false}, // too little memory
        {30, true, 4, 0, true, true},     // memory unknown: not tested
        {30, true, 4, 450, true, true},
        {30, true, 4, 449, false, false},
        {30, true, 3, 2048, true, false}, // three targets are too few for deferred shading
        {20, true, 4, 2048, false, false},
        {30, false, 4, 2048, false, false},
        {50, true, 8, 8192, true, true},
    };
    GetEngineCallbackLists().graphicsCapsReady.Register(&CountCapsFinalized);
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = c.shaderCaps;
        caps.supportsRenderTextureFormat[1] = c.depthRenderTexture ? 1 : 0;
        caps.maxMRTs = c.maxMRTs;
        caps.hasPrePassRenderLoop = !c.prePass; // finalisation overwrites both
        caps.hasDeferredShading = !c.deferred;
        g_CapsFinalizedCalls = 0;
        FinalizeGraphicsCaps(caps, c.memoryMB);
        EXPECT_EQ(c.prePass, caps.hasPrePassRenderLoop) << c.shaderCaps << " " << c.maxMRTs << " " << c.memoryMB;
        EXPECT_EQ(c.deferred, caps.hasDeferredShading) << c.shaderCaps << " " << c.maxMRTs << " " << c.memoryMB;
        EXPECT_EQ(1, g_CapsFinalizedCalls);
    }
    GetEngineCallbackLists().graphicsCapsReady.Unregister(&CountCapsFinalized);
}

// A device of a given type and context level, for the requirement messages.
class TypedDevice : public NullGfxDevice
{
public:
    TypedDevice(int type, int level) : m_Level(level) { m_Renderer = type; }
    int GetContextLevel() const override { return m_Level; }

private:
    int m_Level;
};

int g_TestColorSpace = 0;
int TestColorSpaceQuery()
{
    return g_TestColorSpace;
}

TEST(GraphicsCapsRequirements, MessagesNameTheGPUAndItsVersion)
{
    const struct
    {
        int type;
        int level;
        int major;
        int minor;
        bool sRGB;
        int colorSpace;
        const char* message;
    } cases[] = {
        {17, 12, 3, 1, true, 0, "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 12, 3, 2, true, 0, ""},
        {17, 12, 4, 5, true, 0, ""},
        {8, 1, 1, 1, true, 0,
         "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {8, 1, 2, 0, true, 0, ""},
        {11, 2, 0, 0, true, 0, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {11, 2, 2, 0, true, 0,
         "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {11, 2, 3, 0, true, 0, ""},
        {11, 3, 3, 0, true, 0,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 4, 3, 0, true, 0,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 4, 3, 1, true, 0, ""},
        {17, 12, 4, 5, false, 1, "Your GPU (Test GPU) or driver doesn't support linear rendering"},
        {17, 12, 4, 5, false, 0, ""},  // gamma needs no sRGB
        {4, 0, 0, 0, false, 1, ""},    // the null device draws nothing
        {17, 12, 4, 5, true, 1, ""},
    };
    SetActiveColorSpaceQuery(&TestColorSpaceQuery);
    for (const auto& c : cases)
    {
        TypedDevice device(c.type, c.level);
        SetGfxDevice(&device);
        GraphicsCaps caps;
        caps.rendererString = "Test GPU";
        caps.gles.majorVersion = c.major;
        caps.gles.minorVersion = c.minor;
        caps.hasSRGBReadWrite = c.sRGB;
        g_TestColorSpace = c.colorSpace;
        EXPECT_EQ(c.message, CheckGraphicsRequirements(caps)) << c.type << " " << c.level << " " << c.major << "."
                                                              << c.minor;
        SetGfxDevice(nullptr);
    }
    SetActiveColorSpaceQuery(nullptr);
}
} // namespace
