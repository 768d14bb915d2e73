#include "Runtime/GfxDevice/opengles/GLContext.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <GL/glx.h>

namespace
{
const char kActivateFailedFormat[] = "GLContext: failed to activate %p\n";

struct ContextRegistry
{
    GLContext* master;
    GLContext* current;
    int masterLevel;
    int currentLevel;
    int forcedLevel;
    CreateMasterContextFunction createMaster;
    BeforeSwapFunction beforeSwap;
};
constinit ContextRegistry g_Contexts = {nullptr, nullptr, 0, kGLContextLevelMaximum, -1, nullptr, nullptr};

void ReleaseRecord(GLContext* context)
{
    if (context->display != nullptr)
    {
        if (glXGetCurrentContext() == context->context)
            glXMakeCurrent(context->display, None, nullptr);
        if (context->context != nullptr)
            glXDestroyContext(context->display, context->context);
    }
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
        g_Contexts.createMaster(GetGLContextLevel());
    return g_Contexts.master;
}

bool HasMasterGLContext()
{
    return g_Contexts.master != nullptr;
}

void SetMasterGLContext(GLContext* context)
{
    g_Contexts.master = context;
}

void SetMasterGLContextLevel(int level)
{
    g_Contexts.masterLevel = level;
}

int GetMasterGLContextLevel()
{
    return g_Contexts.masterLevel;
}

GLContext* GetCurrentGLContext()
{
    return g_Contexts.current;
}

void SetCurrentGLContext(GLContext* context)
{
    g_Contexts.current = context;
}

int GetGLContextLevel()
{
    return g_Contexts.forcedLevel >= 0 ? g_Contexts.forcedLevel : g_Contexts.currentLevel;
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
    return g_Contexts.forcedLevel;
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
        // Only the OpenGL device itself keeps per-context state; a device of another kind, or a
        // client standing in front of it, is not told.
        GfxDeviceGLES* gles = GetGLESDevice();
        if (device != nullptr && device == gles)
        {
            const int type = device->GetRenderer();
            if (type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore)
                gles->SetActiveContext(this);
        }
    }
    return activated;
}

bool ActivateGLContext(GLContext* context, bool force)
{
    if (context == nullptr)
        return false;
    if (!force && glXGetCurrentContext() == context->context &&
        glXGetCurrentDrawable() == static_cast<GLXDrawable>(context->drawable))
        return true;
    if (!glXMakeCurrent(context->display, context->drawable, context->context))
    {
        ConsolePrintf(kActivateFailedFormat, static_cast<void*>(context->context));
        return false;
    }
    return true;
}

void MakeMasterGLContextCurrent()
{
    GLContext* master = g_Contexts.master;
    if (master == nullptr || g_Contexts.current == master)
        return;
    GLContext* previous = g_Contexts.current;
    ActivateGLContext(master, true);
    g_Contexts.current = master;
    if (previous != nullptr)
        ReleaseRecord(previous);
}

void DestroyGLContext(GLContext* context)
{
    if (context == nullptr || context == g_Contexts.master)
        return;
    ReleaseRecord(context);
}

void DestroyMasterGLContext()
{
    GLContext* master = g_Contexts.master;
    if (master == nullptr)
        return;
    g_Contexts.master = nullptr;
    ReleaseRecord(master);
}

void PresentGLContext()
{
    if (g_Contexts.beforeSwap != nullptr)
        g_Contexts.beforeSwap();
    GLContext* context = g_Contexts.current;
    if (context != nullptr && context->display != nullptr)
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
