#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"

#include <new>

struct DeviceBlendState
{
    int unused;
};
struct DeviceDepthState
{
    int unused;
};
struct DeviceStencilState
{
    int unused;
};
struct DeviceRasterState
{
    int unused;
};

namespace
{
// Whatever the description, one handle per kind: the null device has no state to intern.
constinit DeviceBlendState g_NullBlendState = {};
constinit DeviceDepthState g_NullDepthState = {};
constinit DeviceStencilState g_NullStencilState = {};
constinit DeviceRasterState g_NullRasterState = {};

void FillNullGraphicsCaps(GraphicsCaps& caps)
{
    caps.rendererString = "Null Device";
    caps.vendorString = "Zanth Technologies";
    caps.driverVersionString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverLibraryString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.hasAnisoFilter = false;
    caps.maxAnisoLevel = 0;
    caps.maxTexImageUnits = 8;
    caps.maxTexUnits = 16;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 512;
    caps.maxRenderTextureSize = 4096;
    for (uint8_t& supported : caps.supportsTextureFormat)
        supported = 1;
    for (uint8_t& supported : caps.supportsRenderTextureFormat)
        supported = 0;
    caps.supportsRenderTextureFormat[0] = 1;
    caps.has3DTextures = false;
    caps.npotSupport = 1;
    caps.npotRenderTextureSupport = 1;
    caps.hasRenderToCubemap = false;
    caps.hasBGRAVertexColors = false;
    caps.hasMipLevelBias = false;
    caps.hasMultiSample = false;
    caps.hasNativeDepthTexture = false;
    caps.hasStencilInDepthTexture = false;
    caps.hasNativeShadowMap = false;
    caps.hasSeparateMRTBlend = true;
    caps.unnamedFlagsAfterMultiSample[3] = true;
    caps.hasAutoMipMapGeneration = false;
}

RenderSurfaceBase BackBufferRecord(bool color)
{
    RenderSurfaceBase record = {};
    record.samples = 1;
    record.dim = kTexDim2D;
    record.colorSurface = color ? 1 : 0;
    record.backBuffer = 1;
    return record;
}

GfxBuffer* NewNullBuffer()
{
    void* storage = AllocateOrEndProcess(sizeof(GfxBuffer), alignof(GfxBuffer), kMemGfxDevice, __FILE__, __LINE__);
    return new (storage) GfxBuffer(kGfxBufferIndex);
}
} // namespace

NullGfxDevice* CreateNullGfxDevice()
{
    GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr)
    {
        FillNullGraphicsCaps(*caps);
        ConsolePrintf("NullGfxDevice:\n");
        ConsolePrintf("    Version:  %s\n", caps->fixedVersionString.c_str());
        ConsolePrintf("    Renderer: %s\n", caps->rendererString.c_str());
        ConsolePrintf("    Vendor:   %s\n", caps->vendorString.c_str());
    }
    void* storage = AllocateOrEndProcess(sizeof(NullGfxDevice), 32, kMemGfxDevice, __FILE__, __LINE__);
    return new (storage) NullGfxDevice();
}

NullGfxDevice::NullGfxDevice()
    : m_IdentityWorld(Matrix4x4f::kIdentity), m_IdentityView(Matrix4x4f::kIdentity),
      m_IdentityProjection(Matrix4x4f::kIdentity), m_IdentityWorldView(Matrix4x4f::kIdentity),
      m_BackBufferColorRecord(BackBufferRecord(true)), m_BackBufferDepthRecord(BackBufferRecord(false))
{
    InvalidateState();
    BeginFrameStats();
    m_Renderer = kGfxRendererNull;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_MaxBufferedFrames = -1;
    m_BackBufferColor = &m_BackBufferColorRecord;
    m_BackBufferDepth = &m_BackBufferDepthRecord;
}

NullGfxDevice::~NullGfxDevice()
{
    // Geometry jobs may still write into the chunk of the dynamic geometry destroyed next.
    EndAllGeometryJobs();
    DestroyDynamicGeometry();
    // The default buffers go through this device's DeleteBuffer, which the base destructor can no
    // longer reach.
    ReleaseImmediateAndDefaultBuffers();
}

DynamicGeometry* NullGfxDevice::CreateDynamicGeometry()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return ZANTH_NEW(ChunkedDynamicGeometry, kMemDynamicGeometry)(this, caps != nullptr && caps->hasNativeQuads,
                                                                ChunkedDynamicGeometry::kModeExact, 0, 0);
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    return &g_NullBlendState;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return &g_NullDepthState;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return &g_NullStencilState;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return &g_NullRasterState;
}

GfxBuffer* NullGfxDevice::CreateIndexBuffer()
{
    return NewNullBuffer();
}

GfxBuffer* NullGfxDevice::CreateVertexBuffer()
{
    return NewNullBuffer();
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    buffer->~GfxBuffer();
    FreeWithLabel(buffer, kMemGfxDevice);
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    if (index >= 0 && index < kMaxSupportedRenderTargets && m_BoundColor[index] != nullptr)
        return m_BoundColor[index];
    return m_BackBufferColor;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface() const
{
    return m_BoundDepth != nullptr ? m_BoundDepth : m_BackBufferDepth;
}

void NullGfxDevice::SetRenderTargetsPlatform(const RenderTargetSetup& setup)
{
    int count = setup.colorCount;
    if (count < 0)
        count = 0;
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_BoundColor[i] = i < count ? setup.color[i] : nullptr;
    m_BoundColorCount = setup.colorCount;
    m_BoundDepth = setup.depth;
}

GpuProgram* NullGfxDevice::CreateGpuProgram(int, const uint8_t*, size_t, GpuProgramCreateOutput&)
{
    void* storage = AllocateOrEndProcess(sizeof(NullGpuProgram), alignof(NullGpuProgram), kMemGfxDevice, __FILE__,
                                         __LINE__);
    return new (storage) NullGpuProgram();
}

void NullGfxDevice::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    DestroyGpuProgram(subProgram->TakeGpuProgram());
    ShaderSubProgram::Destroy(subProgram);
}
