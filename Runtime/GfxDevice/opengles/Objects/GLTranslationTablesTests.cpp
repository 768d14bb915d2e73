#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

namespace
{
struct TablesSetup
{
    bool has3D, has2DArray, hasCubeArray, hasBlit;
    int level;
};

GLTranslationTables BuildTables(const TablesSetup& setup)
{
    auto caps = std::make_unique<GraphicsCaps>();
    caps->has3DTextures = setup.has3D;
    caps->has2DArrayTextures = setup.has2DArray;
    caps->hasCubeArrayTextures = setup.hasCubeArray;
    GLDeviceCaps gl = {};
    gl.hasFramebufferBlit = setup.hasBlit;
    GLTranslationTables tables;
    tables.Build(*caps, gl, setup.level);
    return tables;
}
} // namespace

TEST(GLTranslationTables, TargetsFollowTheCapabilities)
{
    const GLTranslationTables full = BuildTables({true, true, true, true, 12});
    EXPECT_EQ(0x8CA9u, full.GetTarget(0)); // GL_DRAW_FRAMEBUFFER
    EXPECT_EQ(0x8CA8u, full.GetTarget(1)); // GL_READ_FRAMEBUFFER
    EXPECT_EQ(0x0DE1u, full.GetTarget(2));
    EXPECT_EQ(0x806Fu, full.GetTarget(3));
    EXPECT_EQ(0x8513u, full.GetTarget(4));
    EXPECT_EQ(0x8C1Au, full.GetTarget(5));
    EXPECT_EQ(0x9009u, full.GetTarget(6));

    const GLTranslationTables bare = BuildTables({false, false, false, false, 1});
    EXPECT_EQ(0x8D40u, bare.GetTarget(0)); // both slots GL_FRAMEBUFFER
    EXPECT_EQ(0x8D40u, bare.GetTarget(1));
    EXPECT_EQ(0x0DE1u, bare.GetTarget(2));
    EXPECT_EQ(0xBEEFBEEFu, bare.GetTarget(3));
    EXPECT_EQ(0x8513u, bare.GetTarget(4));
    EXPECT_EQ(0xBEEFBEEFu, bare.GetTarget(5));
    EXPECT_EQ(0xBEEFBEEFu, bare.GetTarget(6));
}

TEST(GLTranslationTables, HalfComponentTypeDependsOnTheES2Level)
{
    for (int level = 0; level <= 12; ++level)
    {
        const GLTranslationTables tables = BuildTables({true, true, true, true, level});
        EXPECT_EQ(level == 1 ? 0x8D61u : 0x140Bu, tables.GetVertexComponentType(1)) << level;
        EXPECT_EQ(0x1406u, tables.GetVertexComponentType(0));
        EXPECT_EQ(0x1401u, tables.GetVertexComponentType(2));
        EXPECT_EQ(0x1400u, tables.GetVertexComponentType(3));
        EXPECT_EQ(0x1405u, tables.GetVertexComponentType(4));
    }
}

TEST(GLTranslationTables, BufferTargetsLabelsAndDepthRows)
{
    const GLTranslationTables tables = BuildTables({true, true, true, true, 12});
    const uint32_t buffers[10] = {0x8893, 0x8892, 0x8F37, 0x8F36, 0x90EE, 0x8F3F, 0x8A11, 0x8C8E, 0x90D2, 0x92C0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(buffers[i], tables.GetBufferTarget(i)) << i;
    // Without debug output (every driver) the EXT label identifiers.
    const uint32_t labels[10] = {0x9151, 0x8B48, 0x8B40, 0x9154, 0x9153, 0x8E22, 0x82E6, 0x1702, 0x8D41, 0x8D40};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(labels[i], tables.GetObjectLabelIdentifier(i)) << i;
    EXPECT_EQ(0u, tables.GetDepthFormatRowIndex(0));
    EXPECT_EQ(30u, tables.GetDepthFormatRowIndex(1));
    EXPECT_EQ(31u, tables.GetDepthFormatRowIndex(2));
}

TEST(GLTranslationTables, DebugOutputSelectsTheCoreLabelIdentifiers)
{
    auto caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps gl = {};
    gl.hasDebugOutput = true;
    GLTranslationTables tables;
    tables.Build(*caps, gl, 12);
    const uint32_t labels[5] = {0x82E0, 0x82E1, 0x82E2, 0x8074, 0x82E3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(labels[i], tables.GetObjectLabelIdentifier(i)) << i;
    EXPECT_EQ(0x8D40u, tables.GetObjectLabelIdentifier(9));
}

TEST(GLTranslationTables, ConstantTables)
{
    const uint32_t primitives[8] = {0x0004, 0x0005, 0xBEEFBEEF, 0x0001, 0x0003, 0x0000, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(primitives[i], GLTranslationTables::GetPrimitiveType(i)) << i;

    EXPECT_EQ(0u, GLTranslationTables::GetReadBuffer(0));
    EXPECT_EQ(0xBEEFBEEFu, GLTranslationTables::GetReadBuffer(1));
    EXPECT_EQ(0x0405u, GLTranslationTables::GetReadBuffer(2));
    for (int i = 3; i <= 10; ++i)
        EXPECT_EQ(0x8CE0u + static_cast<uint32_t>(i - 3), GLTranslationTables::GetReadBuffer(i)) << i;

    EXPECT_EQ(0x4000u, GLTranslationTables::GetBlitMask(0));
    EXPECT_EQ(0x0100u, GLTranslationTables::GetBlitMask(1));
    EXPECT_EQ(0x0400u, GLTranslationTables::GetBlitMask(2));
    EXPECT_EQ(0x4100u, GLTranslationTables::GetBlitMask(3));

    const uint32_t capabilities[17] = {0x0BE2, 0x0B44, 0x92E0, 0x8242, 0x0B71, 0x0BD0, 0x8DB9, 0x0B20, 0x809D,
                                       0x8037, 0x2A02, 0x8C89, 0x809E, 0x0C11, 0x0B90, 0x884F, 0x8642};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(capabilities[i], GLTranslationTables::GetCapability(i)) << i;
    EXPECT_EQ(0x0B90u, GLTranslationTables::GetCapability(kGLCapStencilTest));

    const uint32_t barriers[13] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(barriers[i], GLTranslationTables::GetBarrierBit(i)) << i;
}

TEST(GLTranslationTables, ShaderStagesBothWays)
{
    const uint32_t types[6] = {0x8B31, 0x8E88, 0x8E87, 0x8DD9, 0x8B30, 0x91B9};
    const char* names[6] = {"vertex shader",          "tessellation control shader", "tessellation evaluation shader",
                            "geometry evaluation shader", "fragment evaluation shader", "compute evaluation shader"};
    for (int stage = 0; stage < 6; ++stage)
    {
        EXPECT_EQ(types[stage], GLTranslationTables::GetShaderType(stage));
        EXPECT_EQ(static_cast<uint32_t>(stage), GLTranslationTables::GetShaderStage(types[stage]));
        EXPECT_STREQ(names[stage], GLTranslationTables::GetShaderStageName(stage));
    }
    EXPECT_EQ(0xBEEFBEEFu, GLTranslationTables::GetShaderStage(0x0DE1));
    EXPECT_EQ(0xBEEFBEEFu, GLTranslationTables::GetShaderStage(0));
}

TEST(GLTranslationTables, PackedAttributeCodesCombineToDistinctBytes)
{
    EXPECT_EQ(0u, GLTranslationTables::GetAttributeKindCode(0));
    EXPECT_EQ(1u, GLTranslationTables::GetAttributeKindCode(1));
    EXPECT_EQ(2u, GLTranslationTables::GetAttributeKindCode(2));
    const uint32_t sizes[5] = {3, 0, 4, 8, 12};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sizes[i], GLTranslationTables::GetAttributeSizeCode(i)) << i;
    // Formats 0..4 carry 0, 1, 3, 2, 4 in bits 4-6; 5 and 6 share format 0's code.
    const uint32_t formatValues[7] = {0, 1, 3, 2, 4, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(formatValues[i] << 4, GLTranslationTables::GetAttributeFormatCode(i)) << i;
    // A normalised byte quad: 1 | 12 | 0x30.
    EXPECT_EQ(0x3Du, GLTranslationTables::GetAttributeKindCode(1) | GLTranslationTables::GetAttributeSizeCode(4) |
                         GLTranslationTables::GetAttributeFormatCode(2));
}

TEST(GLTranslationTables, RenderStateTables)
{
    const uint32_t compare[9] = {0x0207, 0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(compare[i], GLTranslationTables::GetCompareFunction(i)) << i;
    const uint32_t stencil[8] = {0x1E00, 0x0000, 0x1E01, 0x1E02, 0x1E03, 0x150A, 0x8507, 0x8508};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(stencil[i], GLTranslationTables::GetStencilOp(i)) << i;
    const uint32_t factors[11] = {0x0000, 0x0001, 0x0306, 0x0300, 0x0307, 0x0302,
                                  0x0301, 0x0304, 0x0305, 0x0308, 0x0303};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(factors[i], GLTranslationTables::GetBlendFactor(i)) << i;
    const uint32_t basic[5] = {0x8006, 0x800A, 0x800B, 0x8007, 0x8008};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(basic[i], GLTranslationTables::GetBlendEquation(i)) << i;
    for (int i = 5; i <= 20; ++i)
        EXPECT_EQ(0xBEEFBEEFu, GLTranslationTables::GetBlendEquation(i)) << i;
    const uint32_t advanced[15] = {GL_MULTIPLY_KHR,   GL_SCREEN_KHR,    GL_OVERLAY_KHR,    GL_DARKEN_KHR,
                                   GL_LIGHTEN_KHR,    GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR,
                                   GL_SOFTLIGHT_KHR,  GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR,
                                   GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(advanced[i], GLTranslationTables::GetBlendEquation(21 + i)) << i;
}
