#pragma once

// A window on a test display and core-profile master contexts on it, made as the screen manager
// makes them: the context record belongs to the registry, which frees it with the master.
// Include after GoogleTest: Xlib's macros break its templates.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Called with each context a test window makes current, once, right after it is made, and when a
// test window closes (the tests' GL debug output installs and checks itself here, GLDebugOutput.h);
// null in programs that do not ask.
inline void (*g_GLXTestContextMade)() = nullptr;
inline void (*g_GLXTestWindowClosing)() = nullptr;

// Mesa unloads its driver when the last display using it closes, and the blocks the driver keeps
// are then reported from frames of no module, which the leak suppressions cannot name (and only the
// slow unwinder, at many times the cost of every allocation, would). Once a driver is loaded it stays
// for the rest of the program.
inline void KeepGLDriverLoaded()
{
    static bool kept = false;
    if (kept)
        return;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (strstr(name, "_dri.so") != nullptr || strstr(name, "libgallium") != nullptr))
            {
                // Takes a reference that is never dropped and marks the object as never unloaded.
                if (dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
                    *static_cast<bool*>(found) = true;
            }
            return 0;
        },
        &kept);
}

struct GLXTestWindow
{
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    Colormap colormap = 0;
    Window window = 0;
    PFNGLXCREATECONTEXTATTRIBSARBPROC createContext = nullptr;

    // A double-buffered RGBA window (64×64 unless asked), with a 24-bit depth buffer when asked; false when the
    // display offers no such configuration.
    bool Open(Display* onDisplay, bool withDepth, int width = 64, int height = 64)
    {
        display = onDisplay;
        const int depthBits = withDepth ? 24 : 0;
        const int attributes[] = {GLX_X_RENDERABLE, True,         GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE,  GLX_RGBA_BIT, GLX_DOUBLEBUFFER,  True,
                                  GLX_DEPTH_SIZE,   depthBits,    None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (configs == nullptr || count <= 0)
            return false;
        config = configs[0];
        XFree(configs);
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
        if (visual == nullptr)
            return false;
        const Window root = RootWindow(display, visual->screen);
        XSetWindowAttributes windowAttributes = {};
        colormap = XCreateColormap(display, root, visual->visual, AllocNone);
        windowAttributes.colormap = colormap;
        window = XCreateWindow(display, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual, CWColormap,
                               &windowAttributes);
        XFree(visual);
        createContext = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        return window != 0 && createContext != nullptr;
    }

    // A core-profile context of the version made the master and the current context; null when the
    // driver refuses it.
    GLContext* MakeCoreMaster(int major, int minor, bool forwardCompatible)
    {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  major,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  minor,
                                  GLX_CONTEXT_FLAGS_ARB,
                                  forwardCompatible ? GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  None};
        GLXContext context = createContext(display, config, nullptr, True, attributes);
        if (context == nullptr)
            return nullptr;
        KeepGLDriverLoaded();
        Prepare(context);
        GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
        *record = GLContext{display, window, context, 0};
        SetMasterGraphicsContext(record);
        SetCurrentGraphicsContext(record);
        return record;
    }

    // A core-profile 4.5 context sharing objects with `share`, owned by the caller; null when the
    // driver refuses it. What was current stays current.
    GLXContext MakeSharedContext(GLXContext share)
    {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                                  GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        GLXContext context = createContext(display, config, share, True, attributes);
        if (context != nullptr)
            Prepare(context);
        return context;
    }

    // No context current, the master destroyed, the window gone; the display stays open.
    void Close()
    {
        if (display == nullptr)
            return;
        if (g_GLXTestWindowClosing != nullptr)
            g_GLXTestWindowClosing();
        glXMakeCurrent(display, None, nullptr);
        SetCurrentGraphicsContext(nullptr);
        DestroyMasterGraphicsContext();
        if (window != 0)
            XDestroyWindow(display, window);
        if (colormap != 0)
            XFreeColormap(display, colormap);
        window = 0;
        colormap = 0;
    }

private:
    // Hands a new context to g_GLXTestContextMade while it is current on the window, then makes
    // current again what was.
    void Prepare(GLXContext context)
    {
        if (g_GLXTestContextMade == nullptr)
            return;
        Display* previousDisplay = glXGetCurrentDisplay();
        const GLXDrawable previousDrawable = glXGetCurrentDrawable();
        const GLXContext previous = glXGetCurrentContext();
        if (!glXMakeCurrent(display, window, context))
            return;
        g_GLXTestContextMade();
        if (previous != nullptr)
            glXMakeCurrent(previousDisplay, previousDrawable, previous);
        else
            glXMakeCurrent(display, None, nullptr);
    }
};
