#pragma once
// GetVertexStreamsForDraw with its common case inline in the draw that asks: a mesh drawn from its
// own streams, whose descriptor its buffers remember from the last draw with the same channels.
// A node draw is mostly this look-up; as a call of its own it cost the draw a fifth of its time in
// the call, the saved registers and the descriptor passed back through memory.
//
// The caller passes the device's default-channel mask (GetDefaultVertexChannelMask): a run of draws
// on one device reads it once.

#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/VertexLayout.h"

namespace meshdraw
{
// The plain draw's descriptor built from the records and remembered in the buffers' entry when it
// needs no default streams; false when there is nothing to draw from.
bool FillPlainDrawBuffers(const SharedMeshData& data, const MeshBuffers& buffers, uint32_t requestedChannels,
                          uint32_t defaultChannels, const MeshDrawEntryMemo::Key& key, MeshDrawBuffers& out);
// Whether the calling thread's device (else the main one) draws strips as stored: a bound program
// of shader stage 4 or 5.
bool DeviceDrawsStrips();

// The key a plain draw's descriptor is remembered under: the buffers' change count with the
// declaration caches' generation (read before any declaration is looked up, so that caches emptied
// meanwhile leave the entry stale), the geometry record, and the channels with the defaults.
inline uint64_t PlainDrawStateWord(const MeshBuffers& buffers)
{
    return static_cast<uint64_t>(buffers.GetChangeCount()) |
           static_cast<uint64_t>(VertexDeclarationMemo::Generation()) << 32;
}

inline uint64_t PlainDrawChannelsWord(uint32_t requestedChannels, uint32_t defaultChannels)
{
    return static_cast<uint64_t>(requestedChannels) | static_cast<uint64_t>(defaultChannels) << 32;
}

// The range of the submesh (clamped to the last one; empty without submeshes).
[[gnu::always_inline]] inline void WriteSubMeshRangeForDraw(const SharedMeshData& data, uint32_t subMesh, DrawBuffersRange& range)
{
    const dynamic_array<SubMesh>& subMeshes = data.m_SubMeshes;
    if (subMeshes.empty())
    {
        range = DrawBuffersRange{};
        return;
    }
    const SubMesh& source = subMeshes[subMesh < subMeshes.size() ? subMesh : subMeshes.size() - 1];
    // Only strips and quads draw differently by the bound stages: the device is asked for those alone.
    const bool convertStrips =
        (source.topology == kTopologyTriangleStrip || source.topology == kTopologyQuads) && DeviceDrawsStrips();
    meshinternal::WriteDrawRangeOfSubMesh(source, convertStrips, range);
}
} // namespace meshdraw

// GetVertexStreamsForDraw (with the index buffer), the remembered plain descriptor found inline.
[[gnu::always_inline]] inline bool GetVertexStreamsForDrawWithDefaults(const MeshRenderData& renderData, uint32_t requestedChannels,
                                                uint32_t subMesh, uint32_t defaultChannels, MeshDrawBuffers& out,
                                                DrawBuffersRange& range)
{
    if (renderData.extraMeshBuffers != nullptr)
        return GetVertexStreamsForDraw(renderData, requestedChannels, subMesh, out, range, false);
    const SharedMeshData& data = *renderData.meshData;
    const MeshBuffers& buffers = *renderData.meshBuffers;
    const uint64_t state = meshdraw::PlainDrawStateWord(buffers);
    const uint64_t geometry = reinterpret_cast<uintptr_t>(&data);
    const uint64_t channels = meshdraw::PlainDrawChannelsWord(requestedChannels, defaultChannels);
    if (!buffers.drawEntry.Find(state, geometry, channels, out) &&
        !meshdraw::FillPlainDrawBuffers(data, buffers, requestedChannels, defaultChannels,
                                        MeshDrawEntryMemo::Key{{state, geometry, channels}}, out))
        return false;
    meshdraw::WriteSubMeshRangeForDraw(data, subMesh, range);
    return true;
}
