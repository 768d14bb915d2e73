#pragma once
// Creation of the device client in front of the real device. Device creation reaches it through
// the client factory of the device layer; the player installs it once at start-up.

#include <cstdint>

class GfxDevice;

// Flags: bit 0 threaded (a render thread replays an 8 MiB ring), bit 5 a job client sharing the
// calling thread's client's worker. Prints "GfxDevice: creating device client; threaded=%i\n",
// sets the threading mode (1 threaded, 2 without thread, 0 when creation fails) and answers null
// when the real device cannot be made.
GfxDevice* CreateThreadedGfxDeviceClient(int deviceType, uint32_t flags);
class GfxDeviceClient;
// A job client (flags threaded and job client) sharing the owner's worker and real device.
GfxDeviceClient* CreateJobGfxDeviceClient(GfxDeviceClient* owner);
// Makes CreateGfxDeviceClient create clients (SetGfxDeviceClientFactory).
void InstallGfxDeviceClientFactory();
