#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constinit GfxDevice* g_GfxDevice = nullptr;
}

bool IsGfxDeviceCreated()
{
    return g_GfxDevice != nullptr;
}

GfxDevice& GetGfxDevice()
{
    return *g_GfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    g_GfxDevice = device;
}
