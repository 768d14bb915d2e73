#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace
{
// Values of the label extension and the advanced blend equations, which the desktop headers may
// lack.
constexpr uint32_t kGLBufferObjectEXT = 0x9151;
constexpr uint32_t kGLShaderObjectEXT = 0x8B48;
constexpr uint32_t kGLProgramObjectEXT = 0x8B40;
constexpr uint32_t kGLVertexArrayObjectEXT = 0x9154;
constexpr uint32_t kGLQueryObjectEXT = 0x9153;
constexpr uint32_t kGLHalfFloatOES = 0x8D61;

// Format enums of the ES and vendor extensions, absent from the desktop headers.
constexpr uint32_t kGLBGRA8EXT = 0x93A1;
constexpr uint32_t kGLDepthComponent16NonlinearNV = 0x8E2C;
constexpr uint32_t kGLCoverageComponent4NV = 0x8ED1;
constexpr uint32_t kGLCompressedRGBPVRTC4BPPV1IMG = 0x8C00;
constexpr uint32_t kGLCompressedRGBPVRTC2BPPV1IMG = 0x8C01;
constexpr uint32_t kGLCompressedRGBAPVRTC4BPPV1IMG = 0x8C02;
constexpr uint32_t kGLCompressedRGBAPVRTC2BPPV1IMG = 0x8C03;
constexpr uint32_t kGLCompressedSRGBPVRTC2BPPV1EXT = 0x8A54;
constexpr uint32_t kGLCompressedSRGBPVRTC4BPPV1EXT = 0x8A55;
constexpr uint32_t kGLCompressedSRGBAlphaPVRTC2BPPV1EXT = 0x8A56;
constexpr uint32_t kGLCompressedSRGBAlphaPVRTC4BPPV1EXT = 0x8A57;
constexpr uint32_t kGLATCRGBAMD = 0x8C92;
constexpr uint32_t kGLATCRGBAInterpolatedAlphaAMD = 0x87EE;
constexpr uint32_t kGLETC1RGB8OES = 0x8D64;
constexpr uint32_t kGLDecodeEXT = 0x8A49;
constexpr uint32_t kGLSkipDecodeEXT = 0x8A4A;

// Engine texture format to row; 0 where GL has no format for it.
constexpr GLFormatIndex kTextureRowMap[kGLTextureFormatCount] = {
    0,  13, 18, 1,  3,  9,  25, 15, 5,  14, // 0..9
    34, 36, 38, 17, 7,  19, 20, 21, 22, 23, // 10..19
    25, 0,  0,  24, 42, 43, 40, 41, 0,  0,  // 20..29
    45, 49, 47, 51, 55, 53, 54, 0,  0,  0,  // 30..39
    0,  63, 64, 65, 66, 57, 59, 61, 67, 69, // 40..49
    71, 73, 75, 77, 67, 69, 71, 73, 75, 77, 0, 0};

// Render-texture colour format to row; format 21 has none and is never reported supported.
constexpr GLFormatIndex kRenderTextureRowMap[kGLRenderTextureFormatCount] = {
    3, 0, 21, 0, 15, 17, 16, 0, 11, 0, 0, 25, 23, 20, 22, 19, 12, 29, 28, 27, 7, 0, 26};

constexpr GLSwizzleRow kSwizzleRows[kGLSwizzleRowCount] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},       {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},       {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},     {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA},     {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},     {GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO}};

constexpr uint32_t kMagFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
constexpr uint32_t kMinFiltersWithMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                             GL_LINEAR_MIPMAP_LINEAR};
constexpr uint32_t kMinFiltersWithoutMips[3] = {GL_NEAREST, GL_LINEAR, kGLNoValue};
constexpr uint32_t kWrapModes[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
constexpr uint32_t kSRGBDecodeModes[2] = {kGLDecodeEXT, kGLSkipDecodeEXT};

// Pairs of a linear row and its sRGB row.
constexpr GLFormatIndex kSRGBTwins[][2] = {{1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {34, 35},
                                           {36, 37}, {38, 39}, {43, 44}, {45, 46}, {47, 48}, {49, 50},
                                           {51, 52}, {55, 56}, {57, 58}, {59, 60}, {61, 62}, {67, 68},
                                           {69, 70}, {71, 72}, {73, 74}, {75, 76}, {77, 78}};

struct SRGBTwinTable
{
    GLFormatIndex twin[kGLFormatCount];
    constexpr SRGBTwinTable() : twin()
    {
        for (int i = 0; i < kGLFormatCount; ++i)
            twin[i] = static_cast<GLFormatIndex>(i);
        for (const auto& pair : kSRGBTwins)
            twin[pair[0]] = pair[1];
    }
};
constexpr SRGBTwinTable kSRGBTwinTable;


constexpr uint32_t kReadBuffers[11] = {GL_NONE,
                                       kGLNoValue,
                                       GL_BACK,
                                       GL_COLOR_ATTACHMENT0,
                                       GL_COLOR_ATTACHMENT1,
                                       GL_COLOR_ATTACHMENT2,
                                       GL_COLOR_ATTACHMENT3,
                                       GL_COLOR_ATTACHMENT4,
                                       GL_COLOR_ATTACHMENT5,
                                       GL_COLOR_ATTACHMENT6,
                                       GL_COLOR_ATTACHMENT7};

constexpr uint32_t kBlitMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};

constexpr uint32_t kShaderTypes[kGLShaderStageCount] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER,
                                                        GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
                                                        GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};

constexpr const char* kShaderStageNames[kGLShaderStageCount] = {
    "vertex shader",          "tessellation control shader", "tessellation evaluation shader",
    "geometry evaluation shader", "fragment evaluation shader", "compute evaluation shader"};

constexpr uint32_t kBarrierBits[kGLBarrierKindCount] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,  GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT, GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT, GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};

// The packed attribute format byte is kind | size | format code.
constexpr uint32_t kAttributeKindCodes[3] = {0, 1, 2};
constexpr uint32_t kAttributeSizeCodes[5] = {3, 0, 4, 8, 12};
constexpr uint32_t kAttributeFormatCodes[7] = {0x00, 0x10, 0x30, 0x20, 0x40, 0x00, 0x00};

constexpr uint32_t kCompareFunctions[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

constexpr uint32_t kStencilOps[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                     GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

constexpr uint32_t kBlendFactors[11] = {GL_ZERO,
                                        GL_ONE,
                                        GL_DST_COLOR,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_SRC_ALPHA_SATURATE,
                                        GL_ONE_MINUS_SRC_ALPHA};

// Add, subtract, reverse subtract, min, max; sixteen logical operations GL has no equation for;
// the fifteen advanced equations (multiply 0x9294 to HSL luminosity 0x92B0).
constexpr uint32_t kBlendEquations[36] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    kGLNoValue,  kGLNoValue,       kGLNoValue,               kGLNoValue, kGLNoValue, kGLNoValue, kGLNoValue,
    kGLNoValue,  kGLNoValue,       kGLNoValue,               kGLNoValue, kGLNoValue, kGLNoValue, kGLNoValue,
    kGLNoValue,  kGLNoValue,
    0x9294, // multiply
    0x9295, // screen
    0x9296, // overlay
    0x9297, // darken
    0x9298, // lighten
    0x9299, // colour dodge
    0x929A, // colour burn
    0x929B, // hard light
    0x929C, // soft light
    0x929E, // difference
    0x92A0, // exclusion
    0x92AD, // HSL hue
    0x92AE, // HSL saturation
    0x92AF, // HSL colour
    0x92B0, // HSL luminosity
};
} // namespace

extern const uint32_t kGLPrimitiveTypes[8] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLNoValue, GL_LINES,
                                              GL_LINE_STRIP, GL_POINTS,        0,          0};

extern const uint32_t kGLCapabilities[kGLCapabilityCount] = {
    GL_BLEND,          GL_CULL_FACE,          GL_DEBUG_OUTPUT,           GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_TEST,     GL_DITHER,             GL_FRAMEBUFFER_SRGB,       GL_LINE_SMOOTH,
    GL_MULTISAMPLE,    GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,   GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,       GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE};

void GLTranslationTables::BuildFormatRows(const GraphicsCaps& caps, const GLDeviceCaps& glCaps, int contextLevel)
{
    const bool es2 = contextLevel == kGLContextLevelES20;
    const bool esLevel = contextLevel >= kGLContextLevelES20 && contextLevel <= kGLContextLevelES31AEP;
    const bool storage = glCaps.hasTextureStorage;
    const bool sized = !es2 || storage;
    const bool srgb = caps.hasSRGBReadWrite;
    const int swizzleMode = glCaps.textureSwizzleMode;
    const uint32_t S = storage ? kGLFormatImmutableStorage : 0;

    const uint32_t rgba8 = sized ? GL_RGBA8 : GL_RGBA;
    const uint32_t srgb8 = sized ? GL_SRGB8 : GL_SRGB;
    const uint32_t srgb8a8 = sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA;
    // Unsized ES 2.0 takes the internal format as format too, so the sRGB rows upload as sRGB.
    const uint32_t rgbOrSRGB = srgb && !sized ? GL_SRGB : GL_RGB;
    const uint32_t rgbaOrSRGB = srgb && !sized ? GL_SRGB_ALPHA : GL_RGBA;
    const uint32_t a8Internal = swizzleMode == 2 ? GL_R8 : GL_ALPHA;
    const uint32_t a8Format = swizzleMode == 2 ? GL_RED : GL_ALPHA;
    const uint32_t a8Flags = !es2 && storage && swizzleMode != 0 ? kGLFormatImmutableStorage : 0;
    uint32_t bgraInternal = rgba8;
    if (swizzleMode == 1)
        bgraInternal = !esLevel ? GL_RGBA8 : (storage ? kGLBGRA8EXT : GL_BGRA);
    const uint32_t bgraFormat = swizzleMode == 1 ? GL_BGRA : GL_RGBA;
    const uint32_t half = es2 ? kGLHalfFloatOES : GL_HALF_FLOAT;
    const uint32_t d16 = glCaps.hasDepthNonlinear ? kGLDepthComponent16NonlinearNV : GL_DEPTH_COMPONENT16;
    const uint32_t dxtFlags = glCaps.isVivanteCopy ? kGLFormatCompressed : S + kGLFormatCompressed;
    const uint32_t C = S + kGLFormatCompressed;
    const uint32_t C4 = S + kGLFormatCompressed + kGLFormatMinimumBlockSize;
    const auto pick = [srgb](uint32_t srgbFormat, uint32_t linearFormat) { return srgb ? srgbFormat : linearFormat; };

    const uint32_t F16 = S + kGLFormatFloat16;
    const uint32_t F32 = S + kGLFormatFloat32;
    const uint32_t I = S + kGLFormatInteger;
    const GLFormatDesc rows[kGLFormatCount] = {
        {0, 0, 0, 0, 0, 0},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S, 3, 3},
        {srgb8, rgbOrSRGB, GL_UNSIGNED_BYTE, S, 3, 3},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S, 4, 4},
        {srgb8a8, rgbaOrSRGB, GL_UNSIGNED_BYTE, S, 4, 4},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S, 5, 3},
        {srgb8, rgbOrSRGB, GL_UNSIGNED_BYTE, S, 5, 3},
        {bgraInternal, bgraFormat, GL_UNSIGNED_BYTE, S, 6, 4},
        {srgb8a8, bgraFormat, GL_UNSIGNED_BYTE, S, 6, 4},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S, 8, 4},
        // The twin of the ARGB row keeps the three-channel sRGB internal format of the engine's
        // format tables: the swizzle row reorders the data and the alpha reads as one.
        {srgb8, GL_RGBA, GL_UNSIGNED_BYTE, S, 8, 4},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, S, 4, 4},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, S, 1, 1},
        {a8Internal, a8Format, GL_UNSIGNED_BYTE, a8Flags, 7, 1},
        {GL_R16, GL_RED, GL_UNSIGNED_SHORT, S, 7, 2},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S, 3, 2},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 6, 2},
        {GL_R16F, GL_RED, half, F16, 1, 2},
        {GL_RG16F, GL_RG, half, F16, 2, 4},
        {GL_RGBA16F, GL_RGBA, half, F16, 4, 8},
        {GL_R32F, GL_RED, GL_FLOAT, F32, 1, 4},
        {GL_RG32F, GL_RG, GL_FLOAT, F32, 2, 8},
        {GL_RGB32F, GL_RGB, GL_FLOAT, F32, 3, 12},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, F32, 4, 16},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, S, 3, 4},
        {GL_R32I, GL_RED_INTEGER, GL_INT, I, 1, 4},
        {GL_RG32I, GL_RG_INTEGER, GL_INT, I, 2, 8},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, I, 4, 16},
        {d16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, S + kGLFormatDepth, 4, 2},
        {0, 0, 0, S + kGLFormatDepth + kGLFormatStencil, 4, 3}, // filled below
        {GL_STENCIL_INDEX8, 0, 0, S + kGLFormatStencil, 4, 1},
        {kGLCoverageComponent4NV, 0, 0, S, 4, 0},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, dxtFlags, 3, 8},
        {pick(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 0, 0, dxtFlags, 3, 8},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, dxtFlags, 4, 16},
        {pick(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), 0, 0, dxtFlags, 4, 16},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, dxtFlags, 4, 16},
        {pick(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 0, 0, dxtFlags, 4, 16},
        {GL_COMPRESSED_RED_RGTC1, 0, 0, C, 1, 8},
        {GL_COMPRESSED_RG_RGTC2, 0, 0, C, 2, 16},
        {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, C, 3, 16},
        {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, C, 4, 16},
        {pick(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_COMPRESSED_RGBA_BPTC_UNORM), 0, 0, C, 4, 16},
        {kGLCompressedRGBPVRTC2BPPV1IMG, 0, 0, C, 3, 32},
        {pick(kGLCompressedSRGBPVRTC2BPPV1EXT, kGLCompressedRGBPVRTC2BPPV1IMG), 0, 0, C, 3, 32},
        {kGLCompressedRGBPVRTC4BPPV1IMG, 0, 0, C, 3, 32},
        {pick(kGLCompressedSRGBPVRTC4BPPV1EXT, kGLCompressedRGBPVRTC4BPPV1IMG), 0, 0, C, 3, 32},
        {kGLCompressedRGBAPVRTC2BPPV1IMG, 0, 0, C, 4, 32},
        {pick(kGLCompressedSRGBAlphaPVRTC2BPPV1EXT, kGLCompressedRGBAPVRTC2BPPV1IMG), 0, 0, C, 4, 32},
        {kGLCompressedRGBAPVRTC4BPPV1IMG, 0, 0, C, 4, 32},
        {pick(kGLCompressedSRGBAlphaPVRTC4BPPV1EXT, kGLCompressedRGBAPVRTC4BPPV1IMG), 0, 0, C, 4, 32},
        {kGLATCRGBAMD, 0, 0, C, 3, 8},
        {kGLATCRGBAInterpolatedAlphaAMD, 0, 0, C, 4, 16},
        {es2 ? kGLETC1RGB8OES : GL_COMPRESSED_RGB8_ETC2, 0, 0, C4, 3, 16},
        {es2 ? kGLETC1RGB8OES : GL_COMPRESSED_SRGB8_ETC2, 0, 0, C4, 3, 16},
        {GL_COMPRESSED_RGB8_ETC2, 0, 0, C4, 3, 8},
        {GL_COMPRESSED_SRGB8_ETC2, 0, 0, C4, 3, 8},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, C4, 4, 8},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, C4, 4, 8},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, C4, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, C4, 4, 16},
        {GL_COMPRESSED_R11_EAC, 0, 0, C4, 1, 8},
        {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, C4, 1, 8},
        {GL_COMPRESSED_RG11_EAC, 0, 0, C4, 2, 16},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, C4, 2, 16},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, C, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, C, 4, 16},
    };
    for (int i = 0; i < kGLFormatCount; ++i)
        m_FormatRows[i] = rows[i];

    GLFormatDesc& depth24 = m_FormatRows[31];
    if (glCaps.hasPackedDepthStencil)
    {
        depth24.internalFormat = GL_DEPTH24_STENCIL8;
        depth24.format = GL_DEPTH_STENCIL;
        depth24.type = GL_UNSIGNED_INT_24_8;
    }
    else
    {
        depth24.internalFormat = glCaps.hasDepth24 ? GL_DEPTH_COMPONENT24 : d16;
        depth24.format = GL_DEPTH_COMPONENT;
        depth24.type = glCaps.hasDepth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    }
}

void GLTranslationTables::Build(const GraphicsCaps& caps, const GLDeviceCaps& glCaps, int contextLevel)
{
    for (int i = 0; i < kGLTextureFormatCount; ++i)
        m_TextureRowMap[i] = kTextureRowMap[i];

    // Depth formats: none, 16-bit and 24-bit rows.
    m_DepthRowMap[0] = 0;
    m_DepthRowMap[1] = 30;
    m_DepthRowMap[2] = 31;

    for (int i = 0; i < kGLRenderTextureFormatCount; ++i)
        m_RenderTextureRowMap[i] = kRenderTextureRowMap[i];

    BuildFormatRows(caps, glCaps, contextLevel);

    m_Targets[2] = GL_TEXTURE_2D;
    m_Targets[3] = caps.has3DTextures ? GL_TEXTURE_3D : kGLNoValue;
    m_Targets[4] = GL_TEXTURE_CUBE_MAP;
    m_Targets[5] = caps.has2DArrayTextures ? GL_TEXTURE_2D_ARRAY : kGLNoValue;
    m_Targets[6] = caps.hasCubeArrayTextures ? GL_TEXTURE_CUBE_MAP_ARRAY : kGLNoValue;

    m_VertexComponentTypes[0] = GL_FLOAT;
    m_VertexComponentTypes[1] = contextLevel == kGLContextLevelES20 ? kGLHalfFloatOES : GL_HALF_FLOAT;
    m_VertexComponentTypes[2] = GL_UNSIGNED_BYTE;
    m_VertexComponentTypes[3] = GL_BYTE;
    m_VertexComponentTypes[4] = GL_UNSIGNED_INT;

    m_BufferTargets[0] = GL_ELEMENT_ARRAY_BUFFER;
    m_BufferTargets[1] = GL_ARRAY_BUFFER;
    m_BufferTargets[2] = GL_COPY_WRITE_BUFFER;
    m_BufferTargets[3] = GL_COPY_READ_BUFFER;
    m_BufferTargets[4] = GL_DISPATCH_INDIRECT_BUFFER;
    m_BufferTargets[5] = GL_DRAW_INDIRECT_BUFFER;
    m_BufferTargets[6] = GL_UNIFORM_BUFFER;
    m_BufferTargets[7] = GL_TRANSFORM_FEEDBACK_BUFFER;
    m_BufferTargets[8] = GL_SHADER_STORAGE_BUFFER;
    m_BufferTargets[9] = GL_ATOMIC_COUNTER_BUFFER;

    const bool debug = glCaps.hasDebugOutput;
    m_ObjectLabelIdentifiers[0] = debug ? GL_BUFFER : kGLBufferObjectEXT;
    m_ObjectLabelIdentifiers[1] = debug ? GL_SHADER : kGLShaderObjectEXT;
    m_ObjectLabelIdentifiers[2] = debug ? GL_PROGRAM : kGLProgramObjectEXT;
    m_ObjectLabelIdentifiers[3] = debug ? GL_VERTEX_ARRAY : kGLVertexArrayObjectEXT;
    m_ObjectLabelIdentifiers[4] = debug ? GL_QUERY : kGLQueryObjectEXT;
    m_ObjectLabelIdentifiers[5] = GL_TRANSFORM_FEEDBACK;
    m_ObjectLabelIdentifiers[6] = GL_SAMPLER;
    m_ObjectLabelIdentifiers[7] = GL_TEXTURE;
    m_ObjectLabelIdentifiers[8] = GL_RENDERBUFFER;
    m_ObjectLabelIdentifiers[9] = GL_FRAMEBUFFER;

    // Without blit support both slots bind GL_FRAMEBUFFER, so a bind to either binds both.
    m_Targets[0] = glCaps.hasFramebufferBlit ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_Targets[1] = glCaps.hasFramebufferBlit ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

uint32_t GLTranslationTables::GetReadBuffer(int readBufferIndex) { return kReadBuffers[readBufferIndex]; }
uint32_t GLTranslationTables::GetBlitMask(int blitMaskIndex) { return kBlitMasks[blitMaskIndex]; }
uint32_t GLTranslationTables::GetShaderType(int stage) { return kShaderTypes[stage]; }

uint32_t GLTranslationTables::GetShaderStage(uint32_t shaderType)
{
    for (int stage = 0; stage < kGLShaderStageCount; ++stage)
        if (kShaderTypes[stage] == shaderType)
            return static_cast<uint32_t>(stage);
    return kGLNoValue;
}

const char* GLTranslationTables::GetShaderStageName(int stage) { return kShaderStageNames[stage]; }
uint32_t GLTranslationTables::GetBarrierBit(int barrierKind) { return kBarrierBits[barrierKind]; }
uint32_t GLTranslationTables::GetAttributeKindCode(int kind) { return kAttributeKindCodes[kind]; }
uint32_t GLTranslationTables::GetAttributeSizeCode(int componentCount) { return kAttributeSizeCodes[componentCount]; }
uint32_t GLTranslationTables::GetAttributeFormatCode(int channelFormat) { return kAttributeFormatCodes[channelFormat]; }
uint32_t GLTranslationTables::GetCompareFunction(int compareFunction) { return kCompareFunctions[compareFunction]; }
uint32_t GLTranslationTables::GetStencilOp(int stencilOp) { return kStencilOps[stencilOp]; }
uint32_t GLTranslationTables::GetBlendFactor(int blendFactor) { return kBlendFactors[blendFactor]; }
uint32_t GLTranslationTables::GetBlendEquation(int blendOp) { return kBlendEquations[blendOp]; }

GLFormatIndex GLTranslationTables::GetSRGBTwin(GLFormatIndex index) { return kSRGBTwinTable.twin[index]; }

uint32_t GLTranslationTables::GetMinFilter(int filterMode, bool hasMipMaps)
{
    return hasMipMaps ? kMinFiltersWithMips[filterMode] : kMinFiltersWithoutMips[filterMode];
}

uint32_t GLTranslationTables::GetMagFilter(int filterMode) { return kMagFilters[filterMode]; }
uint32_t GLTranslationTables::GetWrapMode(int wrapMode) { return kWrapModes[wrapMode]; }
uint32_t GLTranslationTables::GetSRGBDecode(int decodeMode) { return kSRGBDecodeModes[decodeMode]; }
const GLSwizzleRow& GLTranslationTables::GetSwizzleRow(int row) { return kSwizzleRows[row]; }
