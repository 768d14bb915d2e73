#include "Runtime/GfxDevice/opengles/GLTranslationTables.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GLDeviceCaps.h"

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

constexpr uint32_t kPrimitiveTypes[8] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLNoValue, GL_LINES,
                                         GL_LINE_STRIP, GL_POINTS,        0,          0};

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

constexpr uint32_t kCapabilities[kGLCapabilityCount] = {
    GL_BLEND,          GL_CULL_FACE,          GL_DEBUG_OUTPUT,           GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_TEST,     GL_DITHER,             GL_FRAMEBUFFER_SRGB,       GL_LINE_SMOOTH,
    GL_MULTISAMPLE,    GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,   GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,       GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE};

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

void GLTranslationTables::Build(const GraphicsCaps& caps, const GLDeviceCaps& glCaps, int contextLevel)
{
    // Depth formats: none, 16-bit and 24-bit rows.
    m_DepthRowMap[0] = 0;
    m_DepthRowMap[1] = 30;
    m_DepthRowMap[2] = 31;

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

uint32_t GLTranslationTables::GetPrimitiveType(int topology) { return kPrimitiveTypes[topology]; }
uint32_t GLTranslationTables::GetReadBuffer(int readBufferIndex) { return kReadBuffers[readBufferIndex]; }
uint32_t GLTranslationTables::GetBlitMask(int blitMaskIndex) { return kBlitMasks[blitMaskIndex]; }
uint32_t GLTranslationTables::GetCapability(int capabilityIndex) { return kCapabilities[capabilityIndex]; }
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
