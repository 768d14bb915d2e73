#pragma once
// The thread hand-over around GLX and device work of the main thread: when rendering is threaded
// the real device (and its OpenGL context) belongs to the render thread, so work done here first
// takes ownership through the current device and gives it back at the end of the scope. On the
// real device's own thread, or without a device, nothing happens.

#include "Runtime/GfxDevice/GfxDevice.h"

class GfxThreadHandOver
{
public:
    GfxThreadHandOver()
    {
        if (!IsRealGfxDeviceThread())
        {
            m_Device = GetGfxDevice();
            if (m_Device != nullptr)
                m_Device->AcquireThreadOwnership();
        }
    }
    ~GfxThreadHandOver()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    GfxThreadHandOver(const GfxThreadHandOver&) = delete;
    GfxThreadHandOver& operator=(const GfxThreadHandOver&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};
