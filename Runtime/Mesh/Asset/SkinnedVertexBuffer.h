#pragma once
// A device vertex buffer that receives a renderer's skinned vertices, in a reference-counted holder:
// the renderer holds one reference, and the draw data of queued draws hold more, so a buffer still
// being drawn is never rewritten. The last reference deletes the device buffer and frees the holder
// (label Geometry).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class SkinnedVertexBuffer : public GfxSharedObject
{
public:
    // Takes over the device buffer (which may be null).
    explicit SkinnedVertexBuffer(GfxBuffer* buffer) : m_Buffer(buffer) {}
    ~SkinnedVertexBuffer() override;

    static SkinnedVertexBuffer* Create(GfxBuffer* buffer);
    // This holder when no one else holds it; otherwise a new holder around a new device buffer of
    // the same kind, and this one loses a reference.
    SkinnedVertexBuffer* MakeUnique();
    void Release();

    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    GfxBuffer* m_Buffer;
};
