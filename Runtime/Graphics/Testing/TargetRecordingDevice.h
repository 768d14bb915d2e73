#pragma once
// Test support: a null device that keeps the render-target setups it bound, the viewports it was
// given and each projection flip it was told of, for tests of render-target activation.

#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <vector>

class TargetRecordingDevice final : public NullGfxDevice
{
public:
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override
    {
        setups.push_back(setup);
        NullGfxDevice::SetRenderTargetsPlatform(setup);
    }
    void SetViewport(const GfxRectInt& rect) override { viewports.push_back(rect); }
    void SetInvertProjectionMatrix(bool invert) override { inverts.push_back(invert); }

    std::vector<RenderTargetSetup> setups;
    std::vector<GfxRectInt> viewports;
    std::vector<bool> inverts;
};
