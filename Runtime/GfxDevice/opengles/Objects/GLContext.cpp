#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <GL/glx.h>

namespace
{
const char kActivateFailedFormat[] = "GLContext: failed to activate %p\n";
const char kDestroyMasterError[] = "GetMasterGraphicsContext () == contextHandle";
const char kNoMasterError[] = "!ctx.IsValid()";

struct ContextRegistry
{
    GLContext* master;
    GLContext* current;
    int masterLevel;
    int currentLevel;
    int forcedLevel;
    CreateMasterContextFunction createMaster;
    BeforeSwapFunction beforeSwap;
    const GLDisplayFunctions* displays;
    GLContextReleaseFunction releaseContext;
};
constinit ContextRegistry g_Contexts = {nullptr, nullptr, 0, kGLContextLevelMaximum, 0,
                                        nullptr, nullptr, nullptr, nullptr};

void LogContextError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

bool IsOpenGLDeviceType(int type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

// GLX work of a thread that does not own the real device (the main thread while a render thread
// renders) takes the context from the device for its duration.
class ContextHandOver
{
public:
    ContextHandOver()
    {
        if (!IsRealGfxDeviceThread())
        {
            m_Device = GetGfxDevice();
            if (m_Device != nullptr)
                m_Device->AcquireThreadOwnership();
        }
    }
    ~ContextHandOver()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    ContextHandOver(const ContextHandOver&) = delete;
    ContextHandOver& operator=(const ContextHandOver&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};

void ReleaseRecord(GLContext* context)
{
    if (context->display != nullptr)
    {
        // A context still current on this thread would only be destroyed once released.
        if (glXGetCurrentContext() == context->context)
            glXMakeCurrent(context->display, None, nullptr);
        if (context->context != nullptr)
            glXDestroyContext(context->display, context->context);
    }
    context->drawable = 0;
    context->context = nullptr;
    if (g_Contexts.current == context)
        g_Contexts.current = nullptr;
    ZANTH_FREE(kMemGfxDevice, context);
}
} // namespace

namespace
{
constinit GLXContextHandleQuery g_ContextHandleQuery = nullptr;
} // namespace

uintptr_t GetCurrentGLXContextHandle()
{
    if (g_ContextHandleQuery != nullptr)
        return g_ContextHandleQuery();
    GLXContext current = glXGetCurrentContext();
    return current != nullptr ? reinterpret_cast<uintptr_t>(current) : kGLNoContext;
}

void SetGLXContextHandleQuery(GLXContextHandleQuery query)
{
    g_ContextHandleQuery = query;
}

GLContext* GetMasterGraphicsContext()
{
    if (g_Contexts.master == nullptr && g_Contexts.createMaster != nullptr)
        g_Contexts.createMaster(GetRequestedContextLevel());
    return g_Contexts.master;
}

bool HasMasterGraphicsContext()
{
    return g_Contexts.master != nullptr;
}

void SetMasterGraphicsContext(GLContext* context)
{
    g_Contexts.master = context;
}

void SetMasterContextLevel()
{
    g_Contexts.masterLevel = g_Contexts.currentLevel;
}

int GetMasterContextLevel()
{
    return g_Contexts.masterLevel;
}

GLContext* GetCurrentGraphicsContext()
{
    return g_Contexts.current;
}

void SetCurrentGraphicsContext(GLContext* context)
{
    g_Contexts.current = context;
}

int GetRequestedContextLevel()
{
    const int forced = GetForcedGLContextLevel();
    return forced != 0 ? forced : g_Contexts.currentLevel;
}

int GetCurrentGLContextLevel()
{
    return g_Contexts.currentLevel;
}

void SetCurrentGLContextLevel(int level)
{
    g_Contexts.currentLevel = level;
}

int GetForcedGLContextLevel()
{
    return g_Contexts.forcedLevel != 0 ? g_Contexts.forcedLevel : GetRequestedOpenGLLevel();
}

void SetForcedGLContextLevel(int level)
{
    g_Contexts.forcedLevel = level;
}

bool GLContext::Activate()
{
    if (!glXMakeCurrent(display, drawable, context))
    {
        ConsolePrintf(kActivateFailedFormat, static_cast<void*>(context));
        return false;
    }
    return true;
}

void GLContext::CaptureCurrent()
{
    context = glXGetCurrentContext();
    drawable = context != nullptr ? glXGetCurrentDrawable() : 0;
    display = context != nullptr ? glXGetCurrentDisplay() : nullptr;
}

bool GLContext::MakeCurrent(bool skipDeviceNotify)
{
    GfxDevice* handOver = CurrentThreadIsMainThread() && IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    if (handOver != nullptr)
        handOver->AcquireThreadOwnership();
    const bool activated = Activate();
    if (handOver != nullptr)
        handOver->ReleaseThreadOwnership();
    if (!skipDeviceNotify && IsGfxDeviceCreated())
    {
        GfxDevice* device = CurrentThreadIsMainThread() ? GetGfxDevice() : GetRealGfxDeviceOrMain();
        // Only an OpenGL device keeps per-context state. A device client in front of it forwards
        // the change to the device's thread, which takes this context once the bracket above has
        // handed the device back.
        if (device != nullptr && IsOpenGLDeviceType(device->GetRenderer()))
            device->AfterContextChanged(this);
    }
    return activated;
}

bool ActivateMasterGraphicsContext()
{
    GLContext* master = g_Contexts.master;
    if (master == nullptr)
    {
        LogContextError(kNoMasterError);
        return false;
    }
    return master->MakeCurrent(false);
}

bool ActivateCurrentGraphicsContext()
{
    GLContext* current = g_Contexts.current;
    if (current == nullptr)
        return false;
    return current->MakeCurrent(false);
}

void ReturnToMasterGraphicsContext()
{
    ContextHandOver handOver;
    GLContext* master = g_Contexts.master;
    GLContext* previous = g_Contexts.current;
    if (previous == master)
        return;
    if (previous != nullptr)
    {
        if (IsGfxDeviceCreated() && IsOpenGLDeviceType(GetRealGfxDeviceOrMain()->GetRenderer()))
        {
            if (GLStateCache* cache = GetGLStateCache())
                cache->Submit(1);
        }
        if (master != nullptr)
            master->MakeCurrent(false);
        DestroyGraphicsContext(previous);
    }
    g_Contexts.current = master;
}

void DestroyGraphicsContext(GLContext*& context)
{
    if (context != nullptr && context == g_Contexts.master)
    {
        // Destroying the master would leave every shared object without an owner.
        LogContextError(kDestroyMasterError);
        return;
    }
    if (context == nullptr)
        return;
    ContextHandOver handOver;
    if (context == g_Contexts.current)
        g_Contexts.current = g_Contexts.master;
    // The device's objects of that context (its framebuffers, its default vertex array) go with it.
    if (g_Contexts.releaseContext != nullptr)
        g_Contexts.releaseContext(context);
    ReleaseRecord(context);
    context = nullptr;
}

void DestroyMasterGraphicsContext()
{
    GLContext* master = g_Contexts.master;
    if (master == nullptr)
        return;
    ContextHandOver handOver;
    g_Contexts.master = nullptr;
    if (master->display != nullptr)
        glXMakeCurrent(master->display, None, nullptr);
    ReleaseRecord(master);
}

void SwapGraphicsContextBuffers(GLContext* context)
{
    ContextHandOver handOver;
    if (context == nullptr)
        return;
    if (g_Contexts.beforeSwap != nullptr)
        g_Contexts.beforeSwap();
    if (context->display != nullptr)
    {
        glXSwapBuffers(context->display, context->drawable);
        // The buffer pool's notion of time: one frame per swap.
        AdvanceBufferPoolFrame();
    }
}

void SetCreateMasterContextHook(CreateMasterContextFunction hook)
{
    g_Contexts.createMaster = hook;
}

void SetBeforeSwapHook(BeforeSwapFunction hook)
{
    g_Contexts.beforeSwap = hook;
}

void SetGLContextReleaseFunction(GLContextReleaseFunction function)
{
    g_Contexts.releaseContext = function;
}

void SetGLDisplayFunctions(const GLDisplayFunctions* functions)
{
    g_Contexts.displays = functions;
}

const GLDisplayFunctions* GetGLDisplayFunctions()
{
    return g_Contexts.displays;
}
