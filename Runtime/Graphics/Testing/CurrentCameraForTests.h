#pragma once
// Stands in for the render manager in the texture tests: a current camera with a pixel viewport and
// rendering and HDR flags the test sets, installed for the life of the object; the hooks go with it.

#include "Runtime/Graphics/RenderManagerHooks.h"

class CurrentCameraForTests
{
public:
    CurrentCameraForTests()
    {
        View() = CurrentCameraView{true, false, Rectf(0.0f, 0.0f, 0.0f, 0.0f), false};
        SetRenderManagerHooks(RenderManagerHooks{&Current, nullptr, nullptr});
    }
    ~CurrentCameraForTests() { SetRenderManagerHooks(RenderManagerHooks{}); }
    CurrentCameraForTests(const CurrentCameraForTests&) = delete;
    CurrentCameraForTests& operator=(const CurrentCameraForTests&) = delete;

    void SetPixelRect(const Rectf& rect) { View().pixelViewport = rect; }
    void SetIsRendering(bool rendering) { View().rendering = rendering; }
    void SetHDR(bool hdr) { View().hdr = hdr; }
    // No camera is current until set again.
    void SetCurrent(bool current) { View().exists = current; }

private:
    static CurrentCameraView& View()
    {
        static CurrentCameraView view;
        return view;
    }
    static CurrentCameraView Current() { return View(); }
};
