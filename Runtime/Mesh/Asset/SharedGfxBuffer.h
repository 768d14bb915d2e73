#pragma once
// One device buffer shared by reference count between the code that fills it and the queued draws
// that read it: the terrain's patch vertex and index buffers are held by their renderer and by each
// patch draw record, so a draw still finds its buffers after the renderer gave them back. The last
// release, on whichever thread lets go last (the render thread when a queued draw held it), gives
// the device buffer back to the device that made it and frees the holder (label Geometry).
//
// Counts change atomically from any thread; creation on the thread that owns the device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class GfxDevice;

class SharedGfxBuffer final : public GfxSharedObject
{
public:
    enum Kind : uint8_t
    {
        kIndexBuffer = 0,
        kVertexBuffer = 1,
    };

    // A holder with one reference and a new device buffer of the kind (null without a device).
    static SharedGfxBuffer* Create(Kind kind);
    ~SharedGfxBuffer() override;

    GfxBuffer* GetBuffer() const { return m_Buffer; }
    Kind GetKind() const { return m_Kind; }
    // Bytes last uploaded through Upload.
    int GetSize() const { return m_Size; }
    // Uploads the bytes with the device's buffer mode; nothing without a device or a buffer.
    void Upload(int mode, int size, const void* data);

private:
    SharedGfxBuffer(Kind kind, GfxDevice* device, GfxBuffer* buffer);

    GfxDevice* m_Device;
    GfxBuffer* m_Buffer;
    int m_Size = 0;
    Kind m_Kind;
};
