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
    // Depth-buffer format 0 none, 1 16-bit, 2 24-bit to its format row.
    uint32_t GetDepthFormatRowIndex(int depthFormat) const { return m_DepthRowMap[depthFormat]; }
    uint32_t GetVertexComponentType(int channelFormat) const { return m_VertexComponentTypes[channelFormat]; }
    uint32_t GetBufferTarget(int bufferTarget) const { return m_BufferTargets[bufferTarget]; }
    uint32_t GetObjectLabelIdentifier(int objectKind) const { return m_ObjectLabelIdentifiers[objectKind]; }

    static uint32_t GetPrimitiveType(int topology);
    static uint32_t GetReadBuffer(int readBufferIndex);
    static uint32_t GetBlitMask(int blitMaskIndex);
    static uint32_t GetCapability(int capabilityIndex);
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

private:
    uint32_t m_Targets[kGLTargetSlotCount];
    uint32_t m_DepthRowMap[kGLDepthFormatCount];
    uint32_t m_VertexComponentTypes[kGLVertexComponentTypeCount];
    uint32_t m_BufferTargets[kGLBufferTargetCount];
    uint32_t m_ObjectLabelIdentifiers[kGLObjectKindCount];
};
