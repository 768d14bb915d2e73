#pragma once
// The device buffers a mesh draws from, in a reference-counted record that draw data holds as it
// holds the geometry: the mesh copies the record (the handles, not the buffers) before it changes
// it while someone else holds it. Releasing the buffers is the owner's call, never the destructor's.
//
// Created with one reference; the holder that drops the last one destroys it (label VertexData).
// Buffers are created and deleted through the calling thread's device, else the main one.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/VertexLayout.h"

#include <cstddef>
#include <cstdint>

class VertexLayout;

struct MeshBufferStream
{
    GfxBuffer* buffer = nullptr;
    // The stride of the data written into the buffer.
    uint32_t stride = 0;
};

class MeshBuffers : public GfxSharedObject
{
public:
    MeshBuffers() = default;
    // The same handles, strides and layout as the source, with one reference.
    explicit MeshBuffers(const MeshBuffers& source);
    ~MeshBuffers() override = default;

    // Drops one reference; the last destroys the record (its buffers stay with the device).
    void Release();

    // Deletes the index buffer and every vertex buffer, clears the strides and the layout.
    void ReleaseAll();
    void ReleaseIndexBuffer();
    // Stream 0-3; others are ignored.
    void ReleaseVertexBuffer(int stream);
    void CreateIndexBuffer();
    // Bytes of every buffer present.
    size_t GetTotalSize() const;

    GfxBuffer* indexBuffer = nullptr;
    MeshBufferStream streams[4];
    // The shared layout of the uploaded channels; null before the first vertex upload.
    VertexLayout* vertexLayout = nullptr;
    // The declaration the last draw of these buffers used: draws of one mesh repeat the layout
    // and the shader's channels, and a draw reads this record only through const references.
    mutable VertexDeclarationMemo declarationMemo;
};
