#pragma once
// The graphics device, as far as code outside the device layer asks for it today: whether the main
// device exists. The device layer creates its device and installs it; until then there is none.
//
// Main thread only.

class GfxDevice
{
public:
    virtual ~GfxDevice() {}
};

// True once the main device exists.
bool IsGfxDeviceCreated();
// The main device; only while IsGfxDeviceCreated.
GfxDevice& GetGfxDevice();
// Not owned; null removes it.
void SetGfxDevice(GfxDevice* device);
