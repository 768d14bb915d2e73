#pragma once
// The handles, ids and description records that cross the graphics device interface. The shader
// runtime builds the render-state descriptions, the texture code the surfaces and render-target
// setups, mesh and batching code the buffers and draw ranges. The threaded client copies most of
// them into its command ring, so each is a plain record of fixed layout.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Shaders/ComputeShaderTypes.h"

#include <cstdint>

// Ids: 0 means none; ids are never reused. Texture ids count from 11, compute-buffer ids from 1.
typedef uint32_t TextureID;
typedef uint32_t ComputeBufferID;
// A fence value; 0 from devices that do not track fences.
typedef uint32_t CPUFence;

// Device types (the index of GetDeviceTypeName's table).
enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererCount = 22,
};

// 0 triangles, 1 triangle strip, 2 quads, 3 lines, 4 line strip, 5 points.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum { kMaxSupportedRenderTargets = 8 };

// Render-state descriptions. Devices intern each distinct content; the handles they return are
// opaque pointers owned by the device and never released.
struct GfxRenderTargetBlendState
{
    uint8_t writeMask = 15; // bit per channel
    uint8_t srcBlend = 1;
    uint8_t dstBlend = 0;
    uint8_t srcBlendAlpha = 1;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;      // 0 to 35
    uint8_t blendOpAlpha = 0; // 0 to 35
    uint8_t spare = 0;
};

enum
{
    kBlendStateSeparateMRTBlend = 1 << 0, // all 8 entries filled; else only entry 0
    kBlendStateAlphaToCoverage = 1 << 1,
};

// Compared byte by byte, so every byte, the spare ones included, is set before it is passed.
struct GfxBlendState
{
    GfxRenderTargetBlendState renderTarget[kMaxSupportedRenderTargets];
    uint32_t flags = 0;
};
static_assert(sizeof(GfxBlendState) == 68, "blend descriptions are compared as 68 bytes");

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = 0; // 0 to 8
};

struct GfxStencilFaceState
{
    uint8_t func = 8;      // 0 to 8
    uint8_t pass = 0;      // 0 to 7
    uint8_t fail = 0;      // 0 to 7
    uint8_t depthFail = 0; // 0 to 7
};

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t padding = 0;
    GfxStencilFaceState front;
    GfxStencilFaceState back;
};
static_assert(sizeof(GfxStencilState) == 12, "stencil descriptions are compared as 12 bytes");

struct GfxRasterState
{
    int32_t cullMode = 2; // 0 to 2
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// Surface creation flags the device layer reads; the rest belong to the render-texture code.
enum
{
    kSurfaceCreateSRGB = 0x4,
    kSurfaceCreateFailed = 0x40,
};

// Surface dimensions.
enum
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// Load actions of a surface's next bind. Clear: a depth surface starts at the far plane with
// stencil 0 (the final copy of a camera's intermediate asks it of the back buffer's depth, which
// nothing else of the frame writes, so that what draws over the copy is not tested against an
// older frame's depth).
enum
{
    kLoadActionKeep = 0,
    kLoadActionClear = 1,
    kLoadActionDontCare = 2,
};

// The part of a surface record common to all devices; each device appends its own fields and
// gives the full size through RenderSurfaceStructSize.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth; // slices: volume depth or array size
    int32_t samples;
    uint32_t flags;
    int32_t dim;
    uint8_t loadAction;
    uint8_t storeHint;
    uint8_t colorSurface;
    uint8_t backBuffer; // owned by the device; DestroyRenderSurface leaves it
};
static_assert(sizeof(RenderSurfaceBase) == 32, "pointer-free surface base keeps its size");

typedef RenderSurfaceBase* RenderSurfaceHandle;

enum : uint32_t
{
    kRenderTargetApplyLoadActionsNow = 0x10,
};

struct RenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
    // kRenderTargetApplyLoadActionsNow: the device binds at once, even a setup equal to its own.
    uint32_t flags;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreHint[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreHint;
};

// Fills a setup from surfaces, taking each surface's load action and store hint (or "don't care"
// for the colour surfaces when `discardColor`) and resetting both in the surfaces to 0. Null
// colour entries beyond `colorCount` stay null.
RenderTargetSetup BuildRenderTargetSetup(int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                         int mipLevel, int cubemapFace, int depthSlice, bool discardColor);

// A device buffer. The common part: the two links of the device's per-kind list, then kind
// (0 vertex, 1 index: also the index of the list that holds it), and the usage, mode and size of
// the last UpdateBuffer (all 0 when created). Devices derive and append their own fields.
enum GfxBufferKind
{
    kGfxBufferVertex = 0,
    kGfxBufferIndex = 1,
};

class GfxBuffer
{
public:
    GfxBuffer() = default;
    explicit GfxBuffer(GfxBufferKind kind) : m_Kind(kind) {}
    virtual ~GfxBuffer() {}

    GfxBuffer* m_ListPrevious = nullptr;
    GfxBuffer* m_ListNext = nullptr;
    uint32_t m_Kind = kGfxBufferVertex;
    uint32_t m_Usage = 0;
    uint32_t m_Mode = 0;
    uint32_t m_Size = 0;
};

// One bound stream of DrawBuffers; a range's base vertex times the stride is added to each
// channel's offset.
struct VertexStream
{
    GfxBuffer* buffer;
    uint32_t stride;
};

class VertexDeclaration;
class GpuProgram;
class GPUSkinningInfo;
class DynamicGeometry;

// An object shared between the threads that build and draw a frame (vertex data, texture data,
// render-loop records, job records): a reference count, the memory label it was allocated under and
// a virtual destructor. Release drops one reference atomically; the one that drops the last destroys
// the object and frees it with its label (the creator allocates it with that label, TempJobAlloc
// unless it says otherwise). The device's kind releases free with the label of their kind.
class GfxSharedObject
{
public:
    GfxSharedObject() = default;
    explicit GfxSharedObject(MemoryLabel label) : m_Label(label) {}
    GfxSharedObject(const GfxSharedObject&) = delete;
    GfxSharedObject& operator=(const GfxSharedObject&) = delete;
    virtual ~GfxSharedObject() {}

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Several holders' references in one step (a fill's run of nodes that share the object).
    void AddReferences(int count) { __atomic_add_fetch(&m_RefCount, count, __ATOMIC_RELAXED); }
    // True when this dropped the last reference; the caller then destroys the object.
    bool DropReference() { return __atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0; }
    // Drops one reference; the last one destroys the object and frees it with its label.
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    int m_RefCount = 1;
    MemoryLabel m_Label = kMemTempJobAlloc;
};

// --- Compute ---

// The kernel's program handle, its stored description and the resource sections of a dispatch
// belong to the shader runtime's compute records.
