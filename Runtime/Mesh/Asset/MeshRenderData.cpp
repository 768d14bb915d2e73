#include "Runtime/Mesh/Asset/MeshRenderData.h"

#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshDrawLookup.h"
#include "Runtime/Mesh/Asset/MeshInternal.h"
#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"
#include "Runtime/Mesh/VertexLayout.h"

namespace
{
// Appends the record's streams while they have buffers; room for four at most. Whether any was.
bool AppendStreams(const MeshBuffers& buffers, MeshDrawBuffers& out)
{
    bool added = false;
    for (const MeshBufferStream& stream : buffers.streams)
    {
        if (stream.buffer == nullptr || out.streamCount >= kMaxMeshDrawStreams)
            break;
        out.streams[out.streamCount++] = VertexStream{stream.buffer, stream.stride};
        added = true;
    }
    return added;
}

template<class T>
void Acquire(T* record)
{
    if (record != nullptr)
        record->AddRef();
}

template<class T>
void ReleaseAndClear(T*& record)
{
    if (record != nullptr)
        record->Release();
    record = nullptr;
}

// Everything Init takes but the mesh's own two records.
void InitBesideMesh(MeshRenderData& renderData, Mesh* extraStreamsMesh, int32_t rendererId,
                    SkinnedVertexBuffer* skinnedVertices, SkinnedVertexBuffer* previousSkinnedVertices)
{
    renderData.extraMeshData = extraStreamsMesh != nullptr ? extraStreamsMesh->AcquireSharedData() : nullptr;
    renderData.extraMeshBuffers = extraStreamsMesh != nullptr ? extraStreamsMesh->AcquireBuffers() : nullptr;
    renderData.rendererId = rendererId;
    Acquire(skinnedVertices);
    Acquire(previousSkinnedVertices);
    renderData.skinnedVertices = skinnedVertices;
    renderData.previousSkinnedVertices = previousSkinnedVertices;
    renderData.propertySheet = nullptr;
}

// The fill, inlined into each caller: a draw's look-up builds its sources on the stack, and reading
// them back through a call stalled on the vector stores that wrote them, most of a node draw's time.
// defaultChannels is the installed default-channel mask the caller read for this draw (unused when
// the index buffer is skipped).
[[gnu::always_inline]] inline bool FillDrawBuffers(const MeshDrawSources& sources, uint32_t requestedChannels,
                                                   uint32_t defaultChannels, MeshDrawBuffers& out, bool skipIndexBuffer)
{
    const VertexData& vertices = sources.data->vertexData;
    if (sources.buffers->vertexLayout == nullptr || vertices.GetVertexCount() == 0)
    {
        out = MeshDrawBuffers{};
        return false;
    }
    if (!skipIndexBuffer)
    {
        out.indexBuffer = sources.buffers->indexBuffer;
        out.streamCount = 0;
    }
    AppendStreams(*sources.buffers, out);
    uint32_t available = vertices.GetChannelMask();
    if (sources.skinned != nullptr)
    {
        // Skinned vertices take the place of the first stream, with its stride.
        if (out.streamCount == 0)
            out.streams[out.streamCount++] = VertexStream{nullptr, sources.buffers->streams[0].stride};
        out.streams[0].buffer = sources.skinned->GetBuffer();
    }
    const VertexLayout* second = nullptr;
    if (sources.extraBuffers != nullptr && sources.extraBuffers->streams[0].buffer != nullptr &&
        AppendStreams(*sources.extraBuffers, out))
    {
        second = sources.extraBuffers->vertexLayout;
        available |= sources.extraData->vertexData.GetChannelMask();
    }
    if (sources.previousSkinned != nullptr && out.streamCount < kMaxMeshDrawStreams)
    {
        // Last frame's skinned positions reach the shader through the normal channel.
        out.streams[out.streamCount++] = VertexStream{sources.previousSkinned->GetBuffer(), out.streams[0].stride};
        requestedChannels |= 1u << kVertexChannelNormal;
        available |= 1u << kVertexChannelNormal;
        second = FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), 1u << kVertexChannelNormal);
    }
    if (!skipIndexBuffer)
    {
        // With nothing missing the default streams add nothing, and the common draw, whose mesh
        // has every channel the shader reads, asks no device.
        if ((requestedChannels & defaultChannels & ~available) != 0)
        {
            GfxDevice* device = GetGfxDeviceForThreadOrMain();
            if (device != nullptr)
                AddDefaultChannelStreams(*device, out.streams, out.streamCount, kMaxMeshDrawStreams,
                                         vertices.GetVertexCount(), requestedChannels, available);
        }
        out.vertexDeclaration = sources.buffers->declarationMemo.Get(*sources.buffers->vertexLayout, requestedChannels,
                                                                     defaultChannels, second);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

uint32_t DefaultChannelsUnlessSkipped(bool skipIndexBuffer)
{
    return skipIndexBuffer ? 0u : GetDefaultVertexChannelMask();
}

} // namespace

bool FillDrawBuffersFromSources(const MeshDrawSources& sources, uint32_t requestedChannels, MeshDrawBuffers& out,
                                bool skipIndexBuffer)
{
    return FillDrawBuffers(sources, requestedChannels, DefaultChannelsUnlessSkipped(skipIndexBuffer), out,
                           skipIndexBuffer);
}

void MeshRenderData::Init(MeshRenderData& renderData, Mesh& mesh, Mesh* extraStreamsMesh, int32_t rendererId,
                          SkinnedVertexBuffer* skinnedVertices, SkinnedVertexBuffer* previousSkinnedVertices)
{
    renderData.meshData = mesh.AcquireSharedData();
    renderData.meshBuffers = mesh.AcquireBuffers();
    InitBesideMesh(renderData, extraStreamsMesh, rendererId, skinnedVertices, previousSkinnedVertices);
}

void MeshRenderData::Init(MeshRenderData& renderData, Mesh& mesh, Mesh* extraStreamsMesh, int32_t rendererId,
                          MeshRenderReferenceRuns& runs)
{
    renderData.meshData = mesh.AcquireSharedData(runs.meshData);
    renderData.meshBuffers = mesh.AcquireBuffers(runs.meshBuffers);
    InitBesideMesh(renderData, extraStreamsMesh, rendererId, nullptr, nullptr);
}

void MeshRenderData::Release(MeshRenderData& renderData)
{
    ReleaseAndClear(renderData.meshData);
    ReleaseAndClear(renderData.extraMeshData);
    ReleaseAndClear(renderData.meshBuffers);
    ReleaseAndClear(renderData.extraMeshBuffers);
    ReleaseAndClear(renderData.skinnedVertices);
    ReleaseAndClear(renderData.previousSkinnedVertices);
}

// A draw of one mesh's own streams (no extra mesh, no skinned vertices): the descriptor comes from
// the record's entry when it was built from the same record, geometry record, channels and default
// channels, and is otherwise built and kept there. The geometry is known by its record: a record
// drawn with these buffers changes only through the mesh, which advances the buffers' change count
// first, and a new one comes only from the mesh's copy, which does so too. A descriptor with
// default streams, which come from the device, is built every time.
bool meshdraw::FillPlainDrawBuffers(const SharedMeshData& data, const MeshBuffers& buffers, uint32_t requestedChannels,
                                    uint32_t defaultChannels, const MeshDrawEntryMemo::Key& key, MeshDrawBuffers& out)
{
    const MeshDrawSources sources = {&data, &buffers, nullptr, nullptr, nullptr, nullptr};
    if (!FillDrawBuffers(sources, requestedChannels, defaultChannels, out, false))
        return false;
    if ((requestedChannels & defaultChannels & ~data.vertexData.GetChannelMask()) == 0)
        buffers.drawEntry.Remember(key, out);
    return true;
}

bool meshdraw::DeviceDrawsStrips()
{
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    return device != nullptr && (device->IsShaderActive(4) || device->IsShaderActive(5));
}

bool GetVertexStreamsForDraw(const MeshRenderData& renderData, uint32_t requestedChannels, uint32_t subMesh,
                             MeshDrawBuffers& out, DrawBuffersRange& range, bool skipIndexBuffer)
{
    if (!skipIndexBuffer && renderData.extraMeshBuffers == nullptr)
        return GetVertexStreamsForDrawWithDefaults(renderData, requestedChannels, subMesh, GetDefaultVertexChannelMask(),
                                                   out, range);
    const MeshDrawSources sources = {renderData.meshData,      renderData.meshBuffers, renderData.extraMeshData,
                                     renderData.extraMeshBuffers, nullptr,                nullptr};
    if (!FillDrawBuffers(sources, requestedChannels, DefaultChannelsUnlessSkipped(skipIndexBuffer), out,
                         skipIndexBuffer))
        return false;
    meshdraw::WriteSubMeshRangeForDraw(*renderData.meshData, subMesh, range);
    return true;
}

bool GetSkinnedVertexStreamsForDraw(const MeshRenderData& renderData, uint32_t requestedChannels, MeshDrawBuffers& out,
                                    bool skipIndexBuffer, bool withPreviousPositions)
{
    const MeshDrawSources sources = {renderData.meshData,
                                     renderData.meshBuffers,
                                     renderData.extraMeshData,
                                     renderData.extraMeshBuffers,
                                     renderData.skinnedVertices,
                                     withPreviousPositions ? renderData.previousSkinnedVertices : nullptr};
    return FillDrawBuffers(sources, requestedChannels, DefaultChannelsUnlessSkipped(skipIndexBuffer), out,
                           skipIndexBuffer);
}
