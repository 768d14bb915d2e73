#pragma once
// The VR module's device interface, as the rest of the engine reaches it: the module installs its
// interface object when it is present; without a VR module there is none and callers skip it.
//
// Main thread only.

class VRDeviceInterface
{
public:
    virtual ~VRDeviceInterface() {}

    // Flags the eye render targets as stale: at the next VR frame start the device releases them
    // and creates them again with the current settings.
    virtual void InvalidateEyeTextures() = 0;
    // Whether a headset is active: the screen then renders without back-buffer multisampling.
    virtual bool IsDeviceActive() const { return false; }
    // Whether the device wants a stereo framebuffer configuration for the game window.
    virtual bool RequestsStereoOutput() const { return false; }
};

// Null until the VR module installs its interface.
VRDeviceInterface* GetVRInterface();
// Not owned; null removes it.
void SetVRInterface(VRDeviceInterface* device);
