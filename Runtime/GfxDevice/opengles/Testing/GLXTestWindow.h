#pragma once

// A window on a test display and core-profile master contexts on it, made as the screen manager
// makes them: the context record belongs to the registry, which frees it with the master.
// Include after GoogleTest: Xlib's macros break its templates.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"

#include <GL/glx.h>
#include <GL/glxext.h>

struct GLXTestWindow
{
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    Colormap colormap = 0;
    Window window = 0;
    PFNGLXCREATECONTEXTATTRIBSARBPROC createContext = nullptr;

    // A double-buffered 64×64 RGBA window, with a 24-bit depth buffer when asked; false when the
    // display offers no such configuration.
    bool Open(Display* onDisplay, bool withDepth)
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
        window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap,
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
        GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
        *record = GLContext{display, window, context, 0};
        SetMasterGraphicsContext(record);
        SetCurrentGraphicsContext(record);
        return record;
    }

    // No context current, the master destroyed, the window gone; the display stays open.
    void Close()
    {
        if (display == nullptr)
            return;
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
};
