#include "Runtime/Mesh/Asset/MeshRenderData.h"

#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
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
[[gnu::always_inline]] inline bool FillDrawBuffers(const MeshDrawSources& sources, uint32_t requestedChannels,
                                                   MeshDrawBuffers& out, bool skipIndexBuffer)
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
        // Read once for both uses; with nothing missing the default streams add nothing, and the
        // common draw, whose mesh has every channel the shader reads, asks no device.
        const uint32_t defaultChannels = GetDefaultVertexChannelMask();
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
} // namespace

bool FillDrawBuffersFromSources(const MeshDrawSources& sources, uint32_t requestedChannels, MeshDrawBuffers& out,
                                bool skipIndexBuffer)
{
    return FillDrawBuffers(sources, requestedChannels, out, skipIndexBuffer);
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

bool GetVertexStreamsForDraw(const MeshRenderData& renderData, uint32_t requestedChannels, uint32_t subMesh,
                             MeshDrawBuffers& out, DrawBuffersRange& range, bool skipIndexBuffer)
{
    const MeshDrawSources sources = {renderData.meshData,      renderData.meshBuffers, renderData.extraMeshData,
                                     renderData.extraMeshBuffers, nullptr,                nullptr};
    if (!FillDrawBuffers(sources, requestedChannels, out, skipIndexBuffer))
        return false;
    const dynamic_array<SubMesh>& subMeshes = renderData.meshData->m_SubMeshes;
    if (subMeshes.empty())
    {
        range = DrawBuffersRange{};
        return true;
    }
    const size_t index = subMesh < subMeshes.size() ? subMesh : subMeshes.size() - 1;
    const SubMesh& source = subMeshes[index];
    // Only strips and quads draw differently by the bound stages: the device is asked for those alone.
    bool convertStrips = false;
    if (source.topology == kTopologyTriangleStrip || source.topology == kTopologyQuads)
    {
        GfxDevice* device = GetGfxDeviceForThreadOrMain();
        convertStrips = device != nullptr && (device->IsShaderActive(4) || device->IsShaderActive(5));
    }
    meshinternal::WriteDrawRangeOfSubMesh(source, convertStrips, range);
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
    return FillDrawBuffers(sources, requestedChannels, out, skipIndexBuffer);
}
