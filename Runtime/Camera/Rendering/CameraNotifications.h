#pragma once
// The camera's notifications, which its cull and render send: the messages to the camera's game
// object and the managed class's events, and the guard that keeps the camera alive while scripts
// run inside them.

#include "Runtime/BaseClasses/Object.h"

#include <cstdint>

class Camera;
struct MessageDescriptor;

enum CameraManagedEvent
{
    kCameraManagedPreCull,
    kCameraManagedPreRender,
    kCameraManagedPostRender,
};

// The message, without argument, to every component of the camera's game object.
void SendCameraMessage(Camera& camera, const MessageDescriptor& message);
// The managed Camera class's static handler with the camera's wrapper, while a scripting domain is
// loaded; an exception is logged.
void FireManagedCameraEvent(Camera& camera, CameraManagedEvent event);

// Hide-flag bit 64 makes the destroy rules refuse the object. A script called from the cull or the
// render could otherwise destroy the camera at once while it is still read; the bit is taken back
// only when it was not set before, and other hide-flag changes made meanwhile stay.
class CameraDestructionGuard
{
public:
    enum { kDontAllowDestruction = 64 };
    explicit CameraDestructionGuard(Object& object)
        : m_Object(object), m_HadBit((object.GetHideFlags() & kDontAllowDestruction) != 0)
    {
        if (!m_HadBit)
            m_Object.SetHideFlags(m_Object.GetHideFlags() | kDontAllowDestruction);
    }
    ~CameraDestructionGuard()
    {
        if (!m_HadBit)
            m_Object.SetHideFlags(m_Object.GetHideFlags() & ~static_cast<uint32_t>(kDontAllowDestruction));
    }
    CameraDestructionGuard(const CameraDestructionGuard&) = delete;
    CameraDestructionGuard& operator=(const CameraDestructionGuard&) = delete;

private:
    Object& m_Object;
    bool m_HadBit;
};
