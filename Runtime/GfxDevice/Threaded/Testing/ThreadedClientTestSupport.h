#pragma once
// The environment of the device-client tests: the recording device installed for device type 17
// through the OpenGL device factory seam, the client factory installed, and helpers that make and
// destroy a client (threaded or not) in front of a fresh recording device.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/Testing/RecordingGfxDevice.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <new>

namespace ThreadedClientTestSupport
{
inline RecordingGfxDevice*& LastRecordingDevice()
{
    static RecordingGfxDevice* device = nullptr;
    return device;
}

inline GfxDevice* MakeRecordingDevice(int)
{
    void* storage = AllocateOrEndProcess(sizeof(RecordingGfxDevice), alignof(RecordingGfxDevice), kMemGfxDevice,
                                         __FILE__, __LINE__);
    RecordingGfxDevice* device = new (storage) RecordingGfxDevice();
    LastRecordingDevice() = device;
    return device;
}

inline void InstallRecordingDevice()
{
    SetOpenGLDeviceFactory(&MakeRecordingDevice);
    InstallGfxDeviceClientFactory();
}

inline void RemoveRecordingDevice()
{
    SetOpenGLDeviceFactory(nullptr);
    SetGfxDeviceClientFactory(nullptr);
    LastRecordingDevice() = nullptr;
}

// A client in front of a new recording device; threaded starts the render thread.
inline GfxDeviceClient* CreateClient(bool threaded)
{
    QuietConsole quiet;
    return static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGLCore, threaded ? kGfxCreateThreaded : 0));
}

// Sends the quit command (threaded), joins the render thread and destroys the real device.
inline void DestroyClient(GfxDeviceClient* client)
{
    ZANTH_DELETE(client, kMemGfxDevice);
}
} // namespace ThreadedClientTestSupport
