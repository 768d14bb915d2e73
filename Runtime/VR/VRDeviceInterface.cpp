#include "Runtime/VR/VRDeviceInterface.h"

namespace
{
constinit VRDeviceInterface* g_VRInterface = nullptr;
}

VRDeviceInterface* GetVRInterface()
{
    return g_VRInterface;
}

void SetVRInterface(VRDeviceInterface* device)
{
    g_VRInterface = device;
}
