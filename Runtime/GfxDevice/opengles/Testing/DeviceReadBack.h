#pragma once
// Test support: the OpenGL device the device factory made last, a square RGBA8 target with a 24-bit
// depth surface set up through the device's interface only, and the read-back of the bound draw
// framebuffer, run as a plug-in callback so that it runs where the device runs (the render thread
// when threaded). Include after CoreDeviceDisplayTest.h (Xlib's macros).

#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/Math/Matrix4x4.h"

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

    // The target made current with no culling and identity matrices, cleared to
    // (0.25, 0.5, 0.75, 1) and depth 1; EndTarget puts the back buffer back and frees it.
    struct SquareTarget
    {
        RenderSurfaceHandle color;
        RenderSurfaceHandle depth;
    };
    static SquareTarget BeginTarget(GfxDevice& device, TextureID texture)
    {
        const int kRenderTextureRGBA32 = 0;
        const int kDepth24 = 2;
        const uint32_t kClearEverything = 7;
        SquareTarget target;
        target.color = device.CreateRenderColorSurface(texture, Size(), Size(), 1, 1, kTexDim2D, kRenderTextureRGBA32, 0);
        target.depth = device.CreateRenderDepthSurface(0, Size(), Size(), 1, kTexDim2D, kDepth24, 0);
        device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &target.color, target.depth, 0, -1, 0, false));
        device.SetViewport(GfxRectInt{0, 0, Size(), Size()});
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCulling));
        device.SetWorldMatrix(Matrix4x4f::kIdentity);
        device.SetViewMatrix(Matrix4x4f::kIdentity);
        device.SetProjectionMatrix(Matrix4x4f::kIdentity);
        const float clearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        device.Clear(kClearEverything, clearColor, 1.0f, 0);
        return target;
    }
    static void EndTarget(GfxDevice& device, SquareTarget& target)
    {
        RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
        device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &backColor, device.GetBackBufferDepthSurface(), 0, -1, 0, false));
        device.DestroyRenderSurface(target.color);
        device.DestroyRenderSurface(target.depth);
        device.FinishRendering();
    }

    static std::array<uint8_t, 4> PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const size_t at = (static_cast<size_t>(y) * Size() + static_cast<size_t>(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};
