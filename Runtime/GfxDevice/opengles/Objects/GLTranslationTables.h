#pragma once
// GLTranslationTables: engine enumerations to GL enums by array read. The lookups that depend on
// the driver are filled once by Build after the capabilities are known; the others are constant
// tables shared by the process. Every lookup takes an index and returns the entry without checking
// the index: callers hold values of the engine enumeration. Entries without a GL value hold
// kGLNoValue, which GL rejects as an invalid enum where it arrives.

#include <cstdint>

struct GraphicsCaps;
struct GLDeviceCaps;

constexpr uint32_t kGLNoValue = 0xBEEFBEEF;

// The GL primitive of each topology (0 triangles, 1 strip, 2 quads, 3 lines, 4 line strip, 5 points).
extern const uint32_t kGLPrimitiveTypes[8];

enum
{
    kGLTargetSlotCount = 7,
    kGLDepthFormatCount = 3,
    kGLVertexComponentTypeCount = 5,
    kGLBufferTargetCount = 10,
    kGLObjectKindCount = 10,
    kGLCapabilityCount = 17,
    kGLShaderStageCount = 6,
    kGLBarrierKindCount = 13,
    kGLFormatCount = 79,
    kGLTextureFormatCount = 62,
    kGLRenderTextureFormatCount = 23,
    kGLSwizzleRowCount = 10,
};

// The GL enum of each capability index (kGLCapBlend and the others).
extern const uint32_t kGLCapabilities[kGLCapabilityCount];

// Index of a GLFormatDesc row; 0 means no GL format.
typedef uint32_t GLFormatIndex;

// Bits of GLFormatDesc::flags.
constexpr uint32_t kGLFormatCompressed = 0x01;
// Mip levels smaller than 4x4 are not allocated.
constexpr uint32_t kGLFormatMinimumBlockSize = 0x02;
constexpr uint32_t kGLFormatImmutableStorage = 0x04;
constexpr uint32_t kGLFormatDepth = 0x08;
constexpr uint32_t kGLFormatStencil = 0x10;
constexpr uint32_t kGLFormatFloat32 = 0x20;
constexpr uint32_t kGLFormatFloat16 = 0x40;
constexpr uint32_t kGLFormatInteger = 0x80;

// One GL texture format: what glTexImage/glTexStorage take, its flags, the swizzle row it asks
// for and the bytes per pixel (per block for compressed formats). Format and type are 0 for
// compressed and stencil-only rows.
struct GLFormatDesc
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t flags;
    uint32_t swizzleRow;
    uint32_t blockSize;
};

// The GL_TEXTURE_SWIZZLE_R, _G, _B and _A values of one swizzle row.
struct GLSwizzleRow
{
    uint32_t r, g, b, a;
};

// Capability indices: alphabetical by GL name, the program point size last.
enum GLCapabilityIndex
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
};

class GLTranslationTables
{
public:
    // Fills the driver-dependent tables; the level is the one detection settled on.
    void Build(const GraphicsCaps& caps, const GLDeviceCaps& glCaps, int contextLevel);

    // Slot 0 draw framebuffer, 1 read framebuffer; 2..6 texture dimension (2D, 3D, cube, 2D array,
    // cube array).
    uint32_t GetTarget(int slotOrDimension) const { return m_Targets[slotOrDimension]; }
    const GLFormatDesc& GetFormatRow(GLFormatIndex index) const { return m_FormatRows[index]; }
    // The row of an engine texture format, or of its sRGB twin when sRGB is asked for.
    GLFormatIndex GetTextureFormatRowIndex(int textureFormat, bool sRGB) const
    {
        const GLFormatIndex index = m_TextureRowMap[textureFormat];
        return sRGB ? GetSRGBTwin(index) : index;
    }
    const GLFormatDesc& GetTextureFormatRow(int textureFormat, bool sRGB) const
    {
        return m_FormatRows[GetTextureFormatRowIndex(textureFormat, sRGB)];
    }
    GLFormatIndex GetRenderTextureFormatRowIndex(int renderTextureFormat, bool sRGB) const
    {
        const GLFormatIndex index = m_RenderTextureRowMap[renderTextureFormat];
        return sRGB ? GetSRGBTwin(index) : index;
    }
    // Depth-buffer format 0 none, 1 16-bit, 2 24-bit to its format row.
    uint32_t GetDepthFormatRowIndex(int depthFormat) const { return m_DepthRowMap[depthFormat]; }
    uint32_t GetVertexComponentType(int channelFormat) const { return m_VertexComponentTypes[channelFormat]; }
    uint32_t GetBufferTarget(int bufferTarget) const { return m_BufferTargets[bufferTarget]; }
    uint32_t GetObjectLabelIdentifier(int objectKind) const { return m_ObjectLabelIdentifiers[objectKind]; }

    // Inline: every draw reads it.
    static uint32_t GetPrimitiveType(int topology) { return kGLPrimitiveTypes[topology]; }
    static uint32_t GetReadBuffer(int readBufferIndex);
    static uint32_t GetBlitMask(int blitMaskIndex);
    // Inline: every enable and disable that reaches GL reads it.
    static uint32_t GetCapability(int capabilityIndex) { return kGLCapabilities[capabilityIndex]; }
    static uint32_t GetShaderType(int stage);
    // The stage of a GL shader type; kGLNoValue for any other value.
    static uint32_t GetShaderStage(uint32_t shaderType);
    // Stages 0..5 only.
    static const char* GetShaderStageName(int stage);
    static uint32_t GetBarrierBit(int barrierKind);
    static uint32_t GetAttributeKindCode(int kind);
    static uint32_t GetAttributeSizeCode(int componentCount);
    static uint32_t GetAttributeFormatCode(int channelFormat);
    static uint32_t GetCompareFunction(int compareFunction);
    static uint32_t GetStencilOp(int stencilOp);
    static uint32_t GetBlendFactor(int blendFactor);
    static uint32_t GetBlendEquation(int blendOp);
    // The sRGB row of a linear row; rows without one map to themselves.
    static GLFormatIndex GetSRGBTwin(GLFormatIndex index);
    // Filter mode 0 point, 1 bilinear, 2 trilinear. Without mip maps trilinear has no entry
    // (kGLNoValue): callers turn it into bilinear first.
    static uint32_t GetMinFilter(int filterMode, bool hasMipMaps);
    static uint32_t GetMagFilter(int filterMode);
    // Wrap mode 0 repeat, 1 clamp.
    static uint32_t GetWrapMode(int wrapMode);
    // 0 decode, 1 skip decode.
    static uint32_t GetSRGBDecode(int decodeMode);
    static const GLSwizzleRow& GetSwizzleRow(int row);

private:
    void BuildFormatRows(const GraphicsCaps& caps, const GLDeviceCaps& glCaps, int contextLevel);

    uint32_t m_Targets[kGLTargetSlotCount];
    GLFormatDesc m_FormatRows[kGLFormatCount];
    GLFormatIndex m_TextureRowMap[kGLTextureFormatCount];
    GLFormatIndex m_RenderTextureRowMap[kGLRenderTextureFormatCount];
    uint32_t m_DepthRowMap[kGLDepthFormatCount];
    uint32_t m_VertexComponentTypes[kGLVertexComponentTypeCount];
    uint32_t m_BufferTargets[kGLBufferTargetCount];
    uint32_t m_ObjectLabelIdentifiers[kGLObjectKindCount];
};
