#pragma once
// Test support: the OpenGL device the device factory made last, and the read-back of the bound draw
// framebuffer of a square target, run as a plug-in callback so that it runs where the device runs
// (the render thread when threaded). Include after CoreDeviceDisplayTest.h (Xlib's macros).

#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"

#include <array>
#include <cstdint>
#include <vector>

struct DeviceReadBack
{
    // The OpenGL device each run's factory made.
    static GfxDeviceGLES*& MadeDevice()
    {
        static GfxDeviceGLES* device = nullptr;
        return device;
    }
    // In the form of the OpenGL device factory.
    static GfxDevice* MakeOpenGLDevice(int type)
    {
        GfxDevice* device = CoreDeviceDisplayTest::CreateDevice(type);
        MadeDevice() = static_cast<GfxDeviceGLES*>(device);
        return device;
    }

    // The pixels a callback reads, the side of the square target.
    static std::vector<uint8_t>*& Target()
    {
        static std::vector<uint8_t>* pixels = nullptr;
        return pixels;
    }
    static int& Size()
    {
        static int size = 64;
        return size;
    }

    // The whole bound draw framebuffer, bottom row first, four bytes a pixel, into Target().
    static void ReadBoundTarget(int)
    {
        const GLEntryPoints& gl = MadeDevice()->GetStateCache().gl;
        GLint draw = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        GLint read = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
        Target()->assign(static_cast<size_t>(Size()) * Size() * 4, 0xCD);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, Size(), Size(), GL_RGBA, GL_UNSIGNED_BYTE, Target()->data());
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    }

    // Reads the bound target where the device runs and waits for it.
    static void Read(GfxDevice& device, std::vector<uint8_t>& pixels)
    {
        Target() = &pixels;
        device.IssuePluginEventCallback(&ReadBoundTarget, 0);
        device.FinishRendering();
        Target() = nullptr;
    }

    static std::array<uint8_t, 4> PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const size_t at = (static_cast<size_t>(y) * Size() + static_cast<size_t>(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};
