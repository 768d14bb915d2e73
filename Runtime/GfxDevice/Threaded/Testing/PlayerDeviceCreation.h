#pragma once
// Display tests that compare a drawing made directly with the same drawing through the device
// client make their device as the player does: the threading switch on the command line decides
// whether a client wraps the real device, which the given factory makes.

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Logging/CommandLine.h"
#include "Tools/Testing/ConsoleCapture.h"

// threadingSwitch is one of "-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt". The device made,
// or null when creation failed; what creation prints stays off the console.
inline GfxDevice* CreateDeviceWithThreadingSwitch(const char* threadingSwitch, OpenGLDeviceFactory factory)
{
    const char* arguments[] = {"player", threadingSwitch};
    ParseCommandLine(2, arguments);
    ResetGfxDeviceSelection();
    ParseGfxDeviceSwitches();
    SetOpenGLDeviceFactory(factory);
    InstallGfxDeviceClientFactory();
    QuietConsole quiet;
    return CreateGfxDevice(0, 2);
}
