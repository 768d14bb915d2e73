#pragma once

// A core 4.5 OpenGL device on the master context of a 64×64 window of the private test display,
// which runs the software rasteriser; the display reports no GLX extension, so the device takes its
// plain paths. Include after GoogleTest (the Xvfb environment brings it): Xlib's macros break its
// templates.

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// With ZANTH_TEST_PICTURES naming a folder, a test's read-back pixels go there as raw RGBA, bottom
// row first, for a look at the picture.
inline void KeepTestPicture(const std::vector<uint8_t>& pixels, const char* name)
{
    const char* folder = getenv("ZANTH_TEST_PICTURES");
    if (folder == nullptr)
        return;
    const std::string path = std::string(folder) + "/" + name + ".rgba";
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        fwrite(pixels.data(), 1, pixels.size(), file);
        fclose(file);
    }
}

class CoreDeviceDisplayTest : public XvfbDisplayTest
{
public:
    // The device of a type on the current master context, taking the plain paths: what the
    // fixture makes, in the form of the OpenGL device factory.
    static GfxDevice* CreateDevice(int type)
    {
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtension;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        return CreateGfxDeviceGLES(type, options);
    }

protected:
    // withDepth: the window's back buffer has a 24-bit depth buffer. Without createDevice the
    // master context is made current and device stays null: the test makes the device itself
    // (through CreateDevice, which fits the OpenGL device factory).
    explicit CoreDeviceDisplayTest(bool withDepth, bool createDevice = true)
        : m_WithDepth(withDepth), m_CreateDevice(createDevice)
    {
    }

    // Without a display the test is skipped and device stays null.
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        InitializeFastPropertyNames();
        ASSERT_TRUE(m_Surface.Open(m_Display, m_WithDepth));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
        ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        if (!m_CreateDevice)
            return;
        device = static_cast<GfxDeviceGLES*>(CreateDevice(kGfxRendererOpenGLCore));
        ASSERT_NE(nullptr, device);
    }

    void TearDown() override
    {
        if (device != nullptr)
            ZANTH_DELETE(device, kMemGfxDevice);
        device = nullptr;
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Surface.Close();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        CloseDisplay();
    }

    GLXTestWindow m_Surface;
    GfxDeviceGLES* device = nullptr;

private:
    static bool NoGLXExtension(const char*) { return false; }

    bool m_WithDepth;
    bool m_CreateDevice;
};
