#pragma once
// Benchmark support: an OpenGL 4.5 core device on a window of a private X server, for as long as
// the object lives, with the device layer's texture map for its records. Device() stays null where
// no server, window or context can be had (the benchmark then skips). With installAsMain the device
// is also the main device while it lives, for code that reaches it through the device layer. The X
// server support brings Xlib's macros: include this last.

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Tools/Testing/ConsoleCapture.h"

class PrivateServerGLDevice
{
public:
    // The window is 64 x 64 unless a benchmark needs more pixels to read.
    explicit PrivateServerGLDevice(bool installAsMain = false, int windowWidth = 64, int windowHeight = 64)
    {
        if (!m_Server.Available())
            return;
        m_Display = m_Server.Open();
        if (m_Display == nullptr)
            return;
        if (!m_Surface.Open(m_Display, false, windowWidth, windowHeight) || m_Surface.MakeCoreMaster(4, 5, false) == nullptr)
            return;
        CreateTextureIdMap();
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensions;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        m_InstalledAsMain = installAsMain && m_Device != nullptr;
        if (m_InstalledAsMain)
            SetGfxDevice(m_Device);
    }
    ~PrivateServerGLDevice()
    {
        if (m_InstalledAsMain)
            SetGfxDevice(nullptr);
        if (m_Device != nullptr)
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Surface.Close();
        XCloseDisplay(m_Display);
    }
    PrivateServerGLDevice(const PrivateServerGLDevice&) = delete;
    PrivateServerGLDevice& operator=(const PrivateServerGLDevice&) = delete;

    GfxDeviceGLES* Device() const { return m_Device; }

private:
    static bool NoGLXExtensions(const char*) { return false; }

    XvfbServer m_Server;
    Display* m_Display = nullptr;
    GLXTestWindow m_Surface;
    GfxDeviceGLES* m_Device = nullptr;
    bool m_InstalledAsMain = false;
};
