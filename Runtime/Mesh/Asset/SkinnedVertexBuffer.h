#pragma once
// A device vertex buffer that receives a renderer's skinned vertices, in a reference-counted holder:
// the renderer holds one reference, and the draw data of queued draws hold more, so a buffer still
// being drawn is never rewritten. The last reference deletes the device buffer and frees the holder
// (label Geometry), on whichever thread lets go last (the render thread when a queued draw held it):
// the buffer goes back to the device that made it, never to that thread's own device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

class SkinnedVertexBuffer : public GfxSharedObject
{
public:
    // Takes over the device's buffer (which may be null).
    SkinnedVertexBuffer(GfxDevice* device, GfxBuffer* buffer) : m_Device(device), m_Buffer(buffer) {}
    ~SkinnedVertexBuffer() override;

    static SkinnedVertexBuffer* Create(GfxDevice& device, GfxBuffer* buffer);
    // This holder when no one else holds it; otherwise a new holder around a new buffer of the same
    // kind from the same device, and this one loses a reference.
    SkinnedVertexBuffer* MakeUnique();
    void Release();

    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    GfxDevice* m_Device;
    GfxBuffer* m_Buffer;
};
