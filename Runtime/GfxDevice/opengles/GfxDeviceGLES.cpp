#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLErrors.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFormatSupport.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <new>

namespace
{
const char kCreatingDeviceFormat[] =
    "OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n";
const char kPluginErrorMessage[] = "OPENGL NATIVE PLUG-IN ERROR";
const char kNoCurrentContextText[] = "no current context";
const char kInitMasterContextMessage[] = "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n";
const char kDeviceSourceFile[] = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
constexpr int kBeforePluginLine = 299;
constexpr int kAfterPluginLine = 304;
constexpr uint32_t kMatrixDirtyBitsOnInvalidate = kGfxDirtyWorld | kGfxDirtyView | kGfxDirtyProjection;

enum
{
    kDeviceEventInitialize = 0,
    kDeviceEventShutdown = 1,
};

const char* const kLevelNames[] = {
    " <OpenGL>",      " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
    " <OpenGL 3.2>",  " <OpenGL 3.3>",    " <OpenGL 4.0>",    " <OpenGL 4.1>",    " <OpenGL 4.2>",
    " <OpenGL 4.3>",  " <OpenGL 4.4>",    " <OpenGL 4.5>",
};
const char* const kClampedLevelNames[] = {
    " <OpenGL>",
    " <OpenGL ES 2.0 (no extensions)>",
    " <OpenGL ES 3.0 (no extensions)>",
    " <OpenGL ES 3.1 (no extensions)>",
    " <OpenGL ES 3.1 AEP (no extensions)>",
    " <OpenGL 3.2 (no extensions)>",
    " <OpenGL 3.3 (no extensions)>",
    " <OpenGL 4.0 (no extensions)>",
    " <OpenGL 4.1 (no extensions)>",
    " <OpenGL 4.2 (no extensions)>",
    " <OpenGL 4.3 (no extensions)>",
    " <OpenGL 4.4 (no extensions)>",
    " <OpenGL 4.5 (no extensions)>",
};

constinit GfxDeviceGLES* g_Device = nullptr;
constinit GLRenderStateBlock* g_RenderStateBlock = nullptr;
constinit GLDeviceEventFunction g_DeviceEventFunction = nullptr;

void SendDeviceEvent(GfxDeviceGLES* device, int event)
{
    if (g_DeviceEventFunction != nullptr)
        g_DeviceEventFunction(device, device->GetRenderer(), event);
}

// What the context registry below calls when a context is destroyed.
void ReleaseDeviceContextData(GLContext* context)
{
    if (GfxDeviceGLES* device = GetGLESDevice())
        device->ReleaseContextData(context);
}
} // namespace

GfxDeviceGLES* GetGLESDevice()
{
    return g_Device;
}

GLRenderStateBlock* GetGLRenderStateBlock()
{
    return g_RenderStateBlock;
}

void SetGLDeviceEventFunction(GLDeviceEventFunction function)
{
    g_DeviceEventFunction = function;
}

const char* GetContextLevelName(int contextLevel, bool forceClamped)
{
    if (contextLevel <= kGLContextLevelNone || contextLevel > kGLContextLevelGL45)
        return kLevelNames[0];
    return forceClamped ? kClampedLevelNames[contextLevel] : kLevelNames[contextLevel];
}

const char* GetContextLevelName(int contextLevel)
{
    return GetContextLevelName(contextLevel, HasARGV("force-clamped"));
}

int GetContextLevelForDeviceType(int deviceType)
{
    switch (deviceType)
    {
    case kGfxRendererOpenGLES20:
        return kGLContextLevelES20;
    case kGfxRendererOpenGLES3x:
        return kGLContextLevelES31AEP;
    case kGfxRendererOpenGLCore:
        return kGLContextLevelGL45;
    default:
        return kGLContextLevelNone;
    }
}

int GetDeviceTypeForContextLevel(int contextLevel)
{
    if (contextLevel == kGLContextLevelES20)
        return kGfxRendererOpenGLES20;
    if (contextLevel >= kGLContextLevelES30 && contextLevel <= kGLContextLevelES31AEP)
        return kGfxRendererOpenGLES3x;
    if (contextLevel >= kGLContextLevelGL32 && contextLevel <= kGLContextLevelGL45)
        return kGfxRendererOpenGLCore;
    return kGfxRendererNull;
}

GfxDeviceGLES::GfxDeviceGLES()
{
    m_OwnBackBufferColor.colorSurface = 1;
    m_OwnBackBufferColor.samples = 1;
    m_OwnBackBufferColor.backBuffer = 1;
    m_OwnBackBufferDepth.samples = 1;
    m_OwnBackBufferDepth.backBuffer = 1;
    ReleaseContextTargets();
    m_RenderState.highestRandomWriteIndex = -1;
    // Nothing is prepared or remembered before the first draw.
    ForgetDrawPrepare();
    ForgetDrawMemo();
    InitUploadDevice();
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_Initialized)
    {
        // The per-context objects and the shutdown event need the device's context current.
        if (GLContext* master = GetMasterGraphicsContext())
        {
            SetCurrentGraphicsContext(master);
            master->MakeCurrent(true);
        }
        SendDeviceEvent(this, kDeviceEventShutdown);
        // The context records go first (default vertex arrays deleted where their context is
        // current), then the displays' contexts: nothing after this reaches a framebuffer manager.
        ReleaseContextTargets();
        if (m_ContextDataMap != nullptr)
            m_ContextDataMap->Clear(m_StateCache);
        ReleaseDisplayWindows();
    }
    ReleaseDrawState();
    // The texture map outlives the device; a record left in it would be found by the next device.
    ReleaseTextureRecords();
    if (m_Initialized)
    {
        m_Compute.Release();
        m_ConstantBuffers.Release();
        DestroyBufferPool();
    }
    if (m_ContextDataMap != nullptr)
    {
        m_ContextDataMap->~GLContextDataMap();
        ZANTH_FREE(kMemGfxDevice, m_ContextDataMap);
        m_ContextDataMap = nullptr;
    }
    if (m_Initialized)
        DestroyMasterGraphicsContext();
    m_StateCache.Destroy();
    if (GetGLDeviceCaps() == &m_GLCaps)
        SetGLDeviceCaps(nullptr);
    if (g_RenderStateBlock == &m_RenderState)
        g_RenderStateBlock = nullptr;
    if (g_Device == this)
    {
        g_Device = nullptr;
        SetOpenGLGpuProgramMaker(nullptr);
        SetGLContextReleaseFunction(nullptr);
    }
}

bool GfxDeviceGLES::CheckCurrentContext(const char* message, const char* file, int line)
{
    m_StateCache.SetCallSite(message, file, line);
    if (GetCurrentGLXContextHandle() != kGLNoContext)
        return true;
    ReportGLError(message, kNoCurrentContextText, file, line);
    return false;
}

bool GfxDeviceGLES::Init(int contextLevel, const GLDetectionOptions& options)
{
    m_Options = options;
    SetCurrentGLContextLevel(contextLevel);
    ConsolePrintf("%s", kInitMasterContextMessage);
    GLContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetCurrentGraphicsContext(master);
    master->MakeCurrent(true);

    g_RenderStateBlock = &m_RenderState;
    m_Renderer = GetDeviceTypeForContextLevel(contextLevel);

    void* memory = ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContextDataMap));
    if (memory == nullptr)
        return false;
    m_ContextDataMap = new (memory) GLContextDataMap();
    m_ContextDataMap->SetFramebufferHooks(MakeFramebufferHooks());

    GraphicsCaps& caps = *GetGraphicsCaps();
    int level = contextLevel;
    m_StateCache.Init(caps, m_GLCaps, level, options);
    // Format support (which texture and render-texture formats the driver takes) is decided here,
    // once the capabilities and the translation tables for the final level are in place.
    DetectTextureFormatSupport(m_StateCache, caps, m_GLCaps);
    DetectRenderTextureFormats(m_StateCache, caps, m_GLCaps);
    CreateBufferPool(m_StateCache);
    InitDrawState(caps);

    m_RenderState.stateCache = &m_StateCache;
    g_Device = this;
    SetOpenGLGpuProgramMaker(&CreateGLSLGpuProgram);
    SetGLContextReleaseFunction(&ReleaseDeviceContextData);
    m_Initialized = true;
    SetActiveContext(master);

    const bool isES = level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP;
    ConsolePrintf(kCreatingDeviceFormat, isES ? " ES " : " ", m_GLCaps.majorVersion, m_GLCaps.minorVersion,
                  GetContextLevelName(level, options.forceClamped),
                  static_cast<int>(static_cast<uint32_t>(m_StateCache.GetOwningContext())));

    CreateDefaultStates(m_RenderState);
    InvalidateState();
    m_Threadable = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_Compute.Init(m_StateCache, m_RenderState, caps.hasComputeShaders);
    m_Compute.SetActivateProgramFunction(&ActivateComputeProgramHook, this);
    SendDeviceEvent(this, kDeviceEventInitialize);
    const GLDisplayFunctions* displays = GetGLDisplayFunctions();
    ResizeDisplayWindows(displays != nullptr && displays->getDisplayCount != nullptr ? displays->getDisplayCount() : 0);
    return true;
}

void GfxDeviceGLES::CreateDefaultStates(GLRenderStateBlock& block)
{
    for (uint32_t& sampler : block.samplers)
        sampler = 0;
    block.highestRandomWriteIndex = -1;
    for (int i = 0; i < kGLRandomWriteTargetCount; ++i)
    {
        block.randomWriteTextures[i] = 0;
        block.randomWriteBuffers[i] = 0;
    }
    for (uint64_t& stamp : block.barrierStamps)
        stamp = 0;
    block.barrierCounter = 1;
    block.pendingBarriers = 0;
}

void GfxDeviceGLES::SetActiveContext(GLContext* context)
{
    if (context == nullptr)
        return;
    if (reinterpret_cast<uintptr_t>(context->context) != GetCurrentGLXContextHandle())
        context->Activate();
    m_ActiveContext = context;
    ForgetDrawPrepare();
    if (m_ContextDataMap == nullptr)
        return;
    m_ContextDataMap->MakeCurrent(m_StateCache);
    if (!m_Initialized)
        return;
    // The state objects describe the previous context's GL state: back to the defaults first.
    if (m_StateObjects.IsAttached())
        m_StateObjects.ResetStateObjects();
    // The unit table, too, describes the previous context's bindings.
    ResetTextureUnits();
    ActivateContextTargets();
}

void GfxDeviceGLES::InvalidateState()
{
    NullGfxDevice::InvalidateState();
    m_RenderState.matrixDirtyFlags |= kMatrixDirtyBitsOnInvalidate;
    ForgetDrawPrepare();
    ForgetBoundProgram();
    if (m_Initialized && m_ContextDataMap != nullptr)
    {
        m_StateCache.Invalidate(*m_ContextDataMap);
        ResetDrawState();
        if (GLFramebufferManager* manager = GetFramebufferManager())
            manager->ResetCachedGLState();
    }
}

void GfxDeviceGLES::BeforePluginRender()
{
    if (GLFramebufferManager* manager = GetFramebufferManager())
        manager->ApplyPendingLoadActions();
    CheckGLErrors(m_StateCache.gl, kPluginErrorMessage, kDeviceSourceFile, kBeforePluginLine);
}

void GfxDeviceGLES::AfterPluginRender()
{
    CheckGLErrors(m_StateCache.gl, kPluginErrorMessage, kDeviceSourceFile, kAfterPluginLine);
    InvalidateState();
}

int GfxDeviceGLES::GetContextLevel() const
{
    return m_GLCaps.contextLevel;
}

GfxDevice* CreateGfxDeviceGLES(int deviceType, const GLDetectionOptions& options)
{
    int level = GetContextLevelForDeviceType(deviceType);
    if (GetForcedGLContextLevel() > 0)
        level = GetForcedGLContextLevel();
    void* memory = NewWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    GfxDeviceGLES* device = new (memory) GfxDeviceGLES();
    if (device->Init(level, options))
        return device;
    device->~GfxDeviceGLES();
    ZANTH_FREE(kMemGfxDevice, device);
    return nullptr;
}

GfxDevice* CreateGfxDeviceGLES(int deviceType)
{
    return CreateGfxDeviceGLES(deviceType, GetDefaultGLDetectionOptions());
}
