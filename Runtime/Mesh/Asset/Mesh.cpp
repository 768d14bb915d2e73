#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshInternal.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace meshinternal;

namespace
{
// Every text a mesh reports.
const char kVerticesTooLarge[] = "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
const char kVerticesTooSmall[] =
    "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.";
const char kChannelOutOfBoundsFormat[] =
    "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
const char* const kChannelNames[kVertexChannelCount] = {"vertices", "normals", "colors", "uv",
                                                         "uv2",      "uv3",     "uv4",    "tangents"};
const char kTrianglesBadSubMesh[] = "Failed getting triangles. Submesh index is out of bounds.";
const char kTrianglesWrongTopology[] = "Failed getting triangles. Submesh topology is lines or points.";
const char kIndicesBadSubMesh[] = "Failed getting indices. Submesh index is out of bounds.";
// The lower-case start is kept: the text is matched as it stands.
const char kSetTrianglesNull[] = "failed setting triangles. triangles is NULL";
const char kSetTrianglesBadSubMesh[] = "Failed setting triangles. Submesh index is out of bounds.";
const char kSetTrianglesNotMultipleOfThree[] =
    "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.";
const char kSetTrianglesOutOfBoundsFormat[] =
    "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d";

using meshinternal::kMaxVertexCount;

void ReportOutOfBounds(int channel)
{
    char message[160];
    snprintf(message, sizeof(message), kChannelOutOfBoundsFormat, kChannelNames[channel]);
    ReportError(message);
}

// Empty index buffers have no storage at all.
void CopyBytes(uint8_t* destination, const uint8_t* source, size_t bytes)
{
    if (bytes != 0)
        memcpy(destination, source, bytes);
}

} // namespace

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedData(ZANTH_NEW(SharedMeshData, kMemVertexData)()),
      m_Buffers(ZANTH_NEW(MeshBuffers, kMemVertexData)()),
      m_Flags(kMeshVertexDataChanged | kMeshIndexDataChanged), m_IsReadable(true), m_KeepVertices(false), m_KeepIndices(false), m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_BoneBoundsCache(label), m_MaxBoneIndex(-1), m_SkinBuffers{}, m_MeshUsageFlags(0),
      m_BoneNameHashes(label), m_RootBoneNameHash(0), m_MeshCompression(0), m_MeshId(0), m_InstanceOwner(0)
{
    m_Users.prev = m_Users.next = &m_Users;
    m_Listeners.prev = m_Listeners.next = &m_Listeners;
}

Mesh::~Mesh()
{
    // Nodes still linked (a mesh destroyed without its destruction step) are let go.
    while (m_Users.next != &m_Users)
        m_Users.next->Unlink();
    while (m_Listeners.next != &m_Listeners)
        m_Listeners.next->Unlink();
    m_CollisionData.Release();
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    if (m_Buffers != nullptr)
        m_Buffers->Release();
}

const ClassRecord* Mesh::GetClassRecord() const
{
    return &g_MeshClassRecord;
}

void Mesh::InstallClassHooks()
{
    InstallCoreClassHooks(g_MeshClassRecord, CoreClassHooks{&ObjectFactory<Mesh>, nullptr, nullptr, nullptr});
}

void InstallMeshAssetClassHooks()
{
    Mesh::InstallClassHooks();
}

namespace
{
template<class T>
void LinkAtBack(MeshListNode<T>& head, MeshListNode<T>& node)
{
    node.Unlink();
    node.prev = head.prev;
    node.next = &head;
    head.prev->next = &node;
    head.prev = &node;
}

template<class T>
void UnlinkAll(MeshListNode<T>& head)
{
    while (head.next != &head)
        head.next->Unlink();
}
} // namespace

void Mesh::AddUser(MeshUserNode& node)
{
    LinkAtBack(m_Users, node);
}

void Mesh::AddListener(MeshListenerNode& node)
{
    LinkAtBack(m_Listeners, node);
}

void Mesh::SendMessageToUsers(const MessageDescriptor& message)
{
    MessageData data;
    for (MeshUserNode* node = m_Users.next; node != &m_Users;)
    {
        // A receiver may unlink itself.
        MeshUserNode* next = node->next;
        DeliverMessageToComponent(*node->object, message, data);
        node = next;
    }
}

void Mesh::TellBoundsChanged()
{
    SendMessageToUsers(kOnDidModifyMeshBounds);
    for (MeshListenerNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        MeshListenerNode* next = node->next;
        node->object->OnMeshChanged(*this);
        node = next;
    }
}

void Mesh::NotifyUsers()
{
    RecalculateBounds();
    TellBoundsChanged();
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    TellBoundsChanged();
}

namespace
{
MeshUserJobsWait g_MeshUserJobsWait = nullptr;
}

void SetMeshUserJobsWait(MeshUserJobsWait function)
{
    g_MeshUserJobsWait = function;
}

void Mesh::CompleteUsersJobs()
{
    if (g_MeshUserJobsWait == nullptr)
        return;
    for (MeshUserNode* node = m_Users.next; node != &m_Users; node = node->next)
        g_MeshUserJobsWait(*node->object);
}

void Mesh::PrepareForDestruction()
{
    CompleteUsersJobs();
    MessageData self = MessageData::FromPointer(&g_MeshClassRecord, this);
    for (MeshUserNode* node = m_Users.next; node != &m_Users;)
    {
        MeshUserNode* next = node->next;
        DeliverMessageToComponent(*node->object, kOnDidModifyMeshDelete, self);
        node = next;
    }
    UnlinkAll(m_Users);
    for (MeshListenerNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        MeshListenerNode* next = node->next;
        node->object->OnMeshDestroyed(*this);
        node = next;
    }
    UnlinkAll(m_Listeners);
    m_CollisionData.Release();
    if (m_Buffers != nullptr)
    {
        MakeBuffersUnique();
        m_Buffers->ReleaseAll();
        m_Buffers->Release();
        m_Buffers = nullptr;
    }
    ReleaseSkinBuffers();
    m_Flags |= kMeshVertexDataChanged | kMeshIndexDataChanged;
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
    ReturnMeshId(m_MeshId);
    m_MeshId = 0;
}

MeshBuffers* Mesh::AcquireBuffers()
{
    m_Buffers->AddRef();
    return m_Buffers;
}

MeshBuffers* Mesh::AcquireBuffers(CountedReferenceTakeRun<MeshBuffers>& run)
{
    return run.Take(m_Buffers);
}

void Mesh::MakeBuffersUnique()
{
    if (m_Buffers->GetRefCount() == 1)
        return;
    MeshBuffers* copy = ZANTH_NEW(MeshBuffers, kMemVertexData)(*m_Buffers);
    m_Buffers->Release();
    m_Buffers = copy;
}

namespace
{
// The triangle-list forms of the strip and quad submeshes, appended to the indices; each converted
// submesh records where its list starts. The fields are the upload's, kept in the record as it is.
void AppendTriangleLists(SharedMeshData& data, dynamic_array<uint16_t>& indices)
{
    const uint16_t* source = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data());
    const size_t stored = data.m_IndexBuffer.size() / 2;
    for (SubMesh& subMesh : data.m_SubMeshes)
    {
        const size_t first = subMesh.firstByte / 2;
        if (first > stored)
            continue;
        const size_t count = std::min<size_t>(subMesh.indexCount, stored - first);
        const size_t start = indices.size();
        if (subMesh.topology == kTopologyQuads && count >= 4)
        {
            for (size_t q = 0; q + 3 < count; q += 4)
            {
                const uint16_t* quad = source + first + q;
                const uint16_t pair[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
                for (uint16_t index : pair)
                    indices.push_back(index);
            }
        }
        else if (subMesh.topology == kTopologyTriangleStrip && count >= 3)
            AppendStripAsTriangles(source + first, count, indices);
        else
            continue;
        subMesh.triangleFirstByte = static_cast<uint32_t>(2 * start);
        subMesh.triangleIndexCount = static_cast<uint32_t>(indices.size() - start);
    }
}
} // namespace

void Mesh::UpdateGPUBuffers()
{
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    if (device == nullptr)
        return;
    const int usage = (m_Flags & kMeshDynamic) != 0 ? 1 : 0;
    const int mode = (m_Flags & kMeshSecondBufferHint) != 0 ? 1 : 0;
    // The uploads may point into the record until the device has consumed them.
    SharedMeshData* data = AcquireSharedData();
    MakeBuffersUnique();
    MeshBuffers& buffers = *m_Buffers;
    if ((m_Flags & kMeshVertexDataChanged) != 0)
    {
        ReleaseSkinBuffers();
        const VertexData& vertices = data->vertexData;
        const uint32_t vertexCount = vertices.GetVertexCount();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            if (stream.channelMask == 0 || vertexCount == 0 || vertices.GetData() == nullptr)
            {
                buffers.ReleaseVertexBuffer(s);
                continue;
            }
            MeshBufferStream& slot = buffers.streams[s];
            if (slot.buffer == nullptr)
                slot.buffer = device->CreateVertexBuffer();
            device->UpdateBuffer(slot.buffer, usage, mode, static_cast<int>(stream.stride * vertexCount),
                                 vertices.GetData() + stream.offset, 1);
            device->SetBufferName(slot.buffer, GetName());
            slot.stride = stream.stride;
        }
        buffers.vertexLayout = FindOrCreateVertexLayout(GetVertexLayoutRegistry(), vertices.GetChannels());
    }
    if ((m_Flags & kMeshIndexDataChanged) != 0)
    {
        const size_t count = data->m_IndexBuffer.size() / 2;
        if (count == 0)
            buffers.ReleaseIndexBuffer();
        else
        {
            if (buffers.indexBuffer == nullptr)
                buffers.CreateIndexBuffer();
            bool converts = false;
            for (const SubMesh& subMesh : data->m_SubMeshes)
                converts = converts || subMesh.topology == kTopologyQuads || subMesh.topology == kTopologyTriangleStrip;
            if (converts)
            {
                dynamic_array<uint16_t> indices(kMemTempAlloc);
                indices.resize(count);
                memcpy(indices.data(), data->m_IndexBuffer.data(), 2 * count);
                AppendTriangleLists(*data, indices);
                device->UpdateBuffer(buffers.indexBuffer, usage, mode, static_cast<int>(2 * indices.size()), indices.data(), 0);
            }
            else
                device->UpdateBuffer(buffers.indexBuffer, usage, mode, static_cast<int>(2 * count), data->m_IndexBuffer.data(), 1);
            device->SetBufferName(buffers.indexBuffer, GetName());
        }
    }
    buffers.NoteChanged();
    device->ReleaseSharedVertexData(data);
    m_Flags &= static_cast<uint8_t>(~(kMeshVertexDataChanged | kMeshIndexDataChanged));
    ReleaseSkinBuffers();
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool convertStrips) const
{
    if (subMesh >= GetSubMeshCount())
        return DrawBuffersRange{};
    return DrawRangeOfSubMesh(m_SharedData->m_SubMeshes[subMesh], convertStrips);
}

SharedMeshData* Mesh::AcquireSharedData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

SharedMeshData* Mesh::AcquireSharedData(CountedReferenceTakeRun<SharedMeshData>& run)
{
    return run.Take(m_SharedData);
}

void Mesh::UnshareData()
{
    NoteGeometryChanging();
    SharedMeshData* copy = ZANTH_NEW(SharedMeshData, kMemVertexData)(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Mesh::UnshareDataIfNeeded()
{
    if (m_SharedData->GetRefCount() != 1)
        UnshareData();
    else
        NoteGeometryChanging();
}

void Mesh::NoteGeometryChanging()
{
    // A draw of the buffers keeps its descriptor by the geometry record it was drawn with.
    if (m_Buffers != nullptr)
        m_Buffers->NoteChanged();
}

void Mesh::MarkDataDirty(uint32_t vertexChannelsChanged, bool indicesChanged)
{
    NoteGeometryChanging();
    if (vertexChannelsChanged != 0)
        m_Flags |= kMeshVertexDataChanged;
    if (indicesChanged)
        m_Flags |= kMeshIndexDataChanged;
    if (vertexChannelsChanged != 0 || indicesChanged)
    {
        m_CollisionData.Invalidate();
        m_BoneBoundsCache.free_memory();
    }
    SendMessageToUsers(kOnDidModifyMesh);
}

void Mesh::DropDerivedData()
{
    m_BoneBoundsCache.free_memory();
    if (!m_SharedData->twoBoneCache.empty() || !m_SharedData->oneBoneCache.empty())
    {
        UnshareDataIfNeeded();
        m_SharedData->twoBoneCache.free_memory();
        m_SharedData->oneBoneCache.free_memory();
    }
    m_MaxBoneIndex = -1;
    ReleaseSkinBuffers();
}

void Mesh::Clear(bool keepVertexLayout)
{
    CompleteUsersJobs();
    UnshareDataIfNeeded();
    SharedMeshData& data = *m_SharedData;
    const uint32_t oldChannels = data.vertexData.GetChannelMask();
    data.m_SubMeshes.clear();
    data.m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    data.m_IndexBuffer.free_memory();
    if (data.vertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
        {
            VertexChannelFormatInfo formats[kVertexChannelCount];
            data.vertexData.GetChannelFormats(formats);
            uint32_t streams[kMaxVertexStreams];
            GetStreamLayout(streams);
            data.vertexData.Resize(0, 0, 0, streams, formats);
        }
        else
        {
            VertexData empty;
            data.vertexData.Swap(empty);
            m_Flags |= kMeshVertexDataChanged;
        }
    }
    data.m_Skin.free_memory();
    m_Flags &= static_cast<uint8_t>(~kMeshColorsSwizzled);
    DropDerivedData();
    MarkDataDirty(oldChannels, true);
}

uint8_t* Mesh::TakeGeometryForBake(const Mesh& source, uint32_t channelMask)
{
    SetBoneWeights(nullptr, 0);
    UnshareDataIfNeeded();
    const VertexData& from = source.m_SharedData->vertexData;
    VertexData& to = m_SharedData->vertexData;
    uint32_t streams[kMaxVertexStreams];
    from.GetStreamMasks(streams);
    VertexChannelFormatInfo formats[kVertexChannelCount];
    from.GetChannelFormats(formats);
    channelMask &= from.GetChannelMask();
    if (!to.Resize(from.GetVertexCount(), channelMask, to.GetChannelMask() & ~channelMask, streams, formats))
        return nullptr;
    CopyVertexChannels(from.GetVertexCount(), channelMask, from, to);
    m_SharedData->m_IndexBuffer = source.m_SharedData->m_IndexBuffer;
    m_SharedData->m_SubMeshes = source.m_SharedData->m_SubMeshes;
    m_Flags = static_cast<uint8_t>((m_Flags & ~kMeshColorsSwizzled) | (source.m_Flags & kMeshColorsSwizzled));
    return to.GetData() != nullptr ? to.GetData() + to.GetStream(0).offset : nullptr;
}

void Mesh::ConvertToDeviceFormats()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool halves = caps != nullptr && caps->hasHalfVertexFormat;
    const bool signedBytes = caps != nullptr && caps->hasSNorm8VertexFormat;
    VertexData& data = m_SharedData->vertexData;
    VertexChannelFormatInfo formats[kVertexChannelCount];
    data.GetChannelFormats(formats);
    // CPU skinning and blend shapes read and rewrite position, normal and tangent as 32-bit floats,
    // so a skinned mesh keeps them so even where the device would draw compact ones.
    const bool skinned = !m_SharedData->m_Skin.empty() || !m_Shapes.channels.empty();
    const uint32_t skinnedChannels =
        (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTangent);
    uint32_t changed = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!data.HasChannel(channel))
            continue;
        const uint8_t format = formats[channel].format;
        const bool skinnedChannel = skinned && (skinnedChannels & (1u << channel)) != 0;
        if ((format == kVertexFormatFloat16 && (!halves || skinnedChannel)) ||
            (format == kVertexFormatSNorm8 && (!signedBytes || skinnedChannel)))
        {
            formats[channel].format = kVertexFormatFloat;
            if (channel == kVertexChannelNormal)
                formats[channel].dimension = 3;
            changed |= 1u << channel;
        }
    }
    uint32_t streams[kMaxVertexStreams];
    GetStreamLayout(streams);
    uint32_t current[kMaxVertexStreams];
    data.GetStreamMasks(current);
    const uint32_t present = data.GetChannelMask();
    bool sameStreams = true;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        sameStreams = sameStreams && (current[stream] & present) == (streams[stream] & present);
    if (changed != 0 || !sameStreams)
    {
        UnshareDataIfNeeded();
        m_SharedData->vertexData.Resize(m_SharedData->vertexData.GetVertexCount(), changed, 0, streams, formats);
    }
    ApplyColorSwizzle(true);
}

void Mesh::SwapColorBytes()
{
    // Only byte colours have their red and blue in bytes 0 and 2.
    const VertexData& current = m_SharedData->vertexData;
    if (!current.HasChannel(kVertexChannelColor) || current.GetChannel(kVertexChannelColor).format != kVertexFormatUNorm8)
        return;
    UnshareDataIfNeeded();
    VertexData& data = m_SharedData->vertexData;
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        uint8_t* color = data.GetChannelPointer(kVertexChannelColor, v);
        std::swap(color[0], color[2]);
    }
}

void Mesh::SetColorSwizzle(bool convert)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool deviceWantsSwizzle = caps != nullptr && caps->hasBGRAVertexColors;
    const bool swizzled = (m_Flags & kMeshColorsSwizzled) != 0;
    if (deviceWantsSwizzle == swizzled)
        return;
    if (convert)
        SwapColorBytes();
    m_Flags = static_cast<uint8_t>(deviceWantsSwizzle ? m_Flags | kMeshColorsSwizzled : m_Flags & ~kMeshColorsSwizzled);
}

void Mesh::UnswizzleColors(bool convert)
{
    if ((m_Flags & kMeshColorsSwizzled) != 0 && convert)
        SwapColorBytes();
    m_Flags &= static_cast<uint8_t>(~kMeshColorsSwizzled);
}

void Mesh::ApplyColorSwizzle(bool convert)
{
    const VertexData& data = m_SharedData->vertexData;
    if (data.HasChannel(kVertexChannelColor) && data.GetChannel(kVertexChannelColor).format == kVertexFormatUNorm8)
        SetColorSwizzle(convert);
    else
        m_Flags &= static_cast<uint8_t>(~kMeshColorsSwizzled);
}

void Mesh::MarkDynamic()
{
    if ((m_Flags & kMeshDynamic) != 0)
        return;
    m_Flags |= kMeshDynamic;
    MarkDataDirty(m_SharedData->vertexData.GetChannelMask(), true);
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask)
{
    const VertexData& current = m_SharedData->vertexData;
    const uint32_t oldChannels = current.GetChannelMask();
    if (vertexCount == current.GetVertexCount() && channelMask == oldChannels)
        return;
    UnshareDataIfNeeded();
    VertexData& data = m_SharedData->vertexData;
    VertexChannelFormatInfo formats[kVertexChannelCount];
    data.GetChannelFormats(formats);
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!data.HasChannel(channel))
            formats[channel] = GetDefaultVertexChannelFormats()[channel];
    }
    uint32_t streams[kMaxVertexStreams];
    GetStreamLayout(streams);
    data.Resize(vertexCount, channelMask & ~oldChannels, oldChannels & ~channelMask, streams, formats);
    ResizeSkin(vertexCount);
    m_Flags |= kMeshVertexDataChanged;
}

void Mesh::ResizeSkin(uint32_t vertexCount)
{
    dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skin;
    if (skin.empty())
        return;
    const size_t kept = std::min<size_t>(skin.size(), vertexCount);
    skin.resize(vertexCount);
    if (vertexCount > kept)
        memset(skin.data() + kept, 0, (vertexCount - kept) * sizeof(BoneInfluence));
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        const uint32_t n = subMesh.indexCount;
        switch (subMesh.topology)
        {
        case kTopologyTriangles: count += n / 3; break;
        case kTopologyTriangleStrip: count += n >= 2 ? n - 2 : 0; break;
        case kTopologyQuads: count += n / 4 * 2; break;
        case kTopologyLines: count += n / 2; break;
        case kTopologyLineStrip: count += n >= 1 ? n - 1 : 0; break;
        case kTopologyPoints: count += n; break;
        default: break;
        }
    }
    return count;
}

uint32_t Mesh::GetTriangleCount() const
{
    const dynamic_array<uint8_t>& indices = m_SharedData->m_IndexBuffer;
    uint32_t count = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        if (subMesh.topology == kTopologyTriangles)
            count += subMesh.indexCount / 3;
        else if (subMesh.topology == kTopologyTriangleStrip && subMesh.firstByte < indices.size())
        {
            // Only what the buffer holds is read.
            const size_t available = (indices.size() - subMesh.firstByte) / 2;
            const size_t length = std::min<size_t>(subMesh.indexCount, available);
            count += static_cast<uint32_t>(
                CountStripTriangles(reinterpret_cast<const uint16_t*>(indices.data() + subMesh.firstByte), length));
        }
    }
    return count;
}

void Mesh::GetStreamLayout(uint32_t masks[kMaxVertexStreams]) const
{
    if (!m_SharedData->m_Skin.empty() || !m_Shapes.channels.empty())
    {
        const uint32_t skinning[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};
        memcpy(masks, skinning, sizeof(skinning));
        return;
    }
    m_SharedData->vertexData.GetStreamMasks(masks);
    masks[0] = 0xFFu & ~(masks[1] | masks[2] | masks[3]);
}

namespace
{
AABB BoxOf(const MinMaxAABB& box)
{
    return box.IsValid() ? AABB(box) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
} // namespace

void Mesh::RecalculateBounds()
{
    UnshareDataIfNeeded();
    const VertexData& data = m_SharedData->vertexData;
    const uint32_t vertexCount = data.GetVertexCount();
    MinMaxAABB box;
    if (HasReadablePositions(data))
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            box.Encapsulate(PositionAt(data, v));
        for (const BlendShapeVertex& moved : m_Shapes.vertices)
        {
            // Stored shapes may name vertices the mesh no longer has.
            if (moved.index < vertexCount)
                box.Encapsulate(PositionAt(data, moved.index) + moved.vertex);
        }
    }
    m_LocalAABB = vertexCount != 0 ? BoxOf(box) : BoxOf(MinMaxAABB());
    for (uint32_t subMesh = 0; subMesh < GetSubMeshCount(); ++subMesh)
        RecalculateSubMeshBounds(subMesh);
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    UnshareDataIfNeeded();
    SubMesh& range = m_SharedData->m_SubMeshes[subMesh];
    const VertexData& data = m_SharedData->vertexData;
    const dynamic_array<uint8_t>& indices = m_SharedData->m_IndexBuffer;
    MinMaxAABB box;
    if (HasReadablePositions(data))
    {
        for (uint32_t i = 0; i < range.indexCount && range.firstByte + 2 * static_cast<size_t>(i) + 1 < indices.size(); ++i)
        {
            const uint32_t index = IndexAt(indices, range.firstByte + 2 * static_cast<size_t>(i));
            if (index < data.GetVertexCount())
                box.Encapsulate(PositionAt(data, index));
        }
    }
    range.localAABB = BoxOf(box);
}

void Mesh::FormatChannel(int channel, VertexChannelFormatInfo format)
{
    const ChannelInfo& info = m_SharedData->vertexData.GetChannel(channel);
    if (m_SharedData->vertexData.HasChannel(channel) && info.format == format.format && info.dimension == format.dimension)
        return;
    UnshareDataIfNeeded();
    VertexChannelFormatInfo formats[kVertexChannelCount];
    m_SharedData->vertexData.GetChannelFormats(formats);
    formats[channel] = format;
    uint32_t streams[kMaxVertexStreams];
    GetStreamLayout(streams);
    m_SharedData->vertexData.Resize(m_SharedData->vertexData.GetVertexCount(), 1u << channel, 0, streams, formats);
}

void Mesh::RemoveChannel(int channel)
{
    UnshareDataIfNeeded();
    VertexChannelFormatInfo formats[kVertexChannelCount];
    m_SharedData->vertexData.GetChannelFormats(formats);
    uint32_t streams[kMaxVertexStreams];
    GetStreamLayout(streams);
    m_SharedData->vertexData.Resize(m_SharedData->vertexData.GetVertexCount(), 0, 1u << channel, streams, formats);
    m_Flags |= kMeshVertexDataChanged;
}

void Mesh::WriteChannel(int channel, const void* values, VertexChannelFormatInfo format)
{
    UnshareDataIfNeeded();
    VertexData view;
    view.InitSingleChannelView(const_cast<void*>(values), m_SharedData->vertexData.GetVertexCount(), channel, format);
    CopyVertexChannels(m_SharedData->vertexData.GetVertexCount(), 1u << channel, view, m_SharedData->vertexData);
    m_Flags |= kMeshVertexDataChanged;
}

bool Mesh::AnyIndexAtLeast(uint32_t vertexCount) const
{
    for (size_t offset = 0; offset + 1 < m_SharedData->m_IndexBuffer.size(); offset += 2)
    {
        if (IndexAt(m_SharedData->m_IndexBuffer, offset) >= vertexCount)
            return true;
    }
    return false;
}

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxVertexCount)
    {
        ReportError(kVerticesTooLarge);
        return;
    }
    const uint32_t oldCount = m_SharedData->vertexData.GetVertexCount();
    if (count < oldCount && AnyIndexAtLeast(count))
    {
        ReportError(kVerticesTooSmall);
        return;
    }
    if (count != oldCount)
    {
        UnshareDataIfNeeded();
        VertexChannelFormatInfo formats[kVertexChannelCount];
        m_SharedData->vertexData.GetChannelFormats(formats);
        if (!m_SharedData->vertexData.HasChannel(kVertexChannelVertex))
            formats[kVertexChannelVertex] = GetDefaultVertexChannelFormats()[kVertexChannelVertex];
        const uint32_t channels = m_SharedData->vertexData.GetChannelMask() | (1u << kVertexChannelVertex);
        uint32_t streams[kMaxVertexStreams];
        GetStreamLayout(streams);
        m_SharedData->vertexData.Resize(count, channels, 0, streams, formats);
        const uint32_t others = channels & ~(1u << kVertexChannelVertex);
        if (oldCount != 0 && count > oldCount && others != 0)
            m_SharedData->vertexData.FillDefaults(oldCount, count - oldCount, others);
    }
    FormatChannel(kVertexChannelVertex, GetDefaultVertexChannelFormats()[kVertexChannelVertex]);
    if (positions != nullptr && count != 0)
        WriteChannel(kVertexChannelVertex, positions, GetDefaultVertexChannelFormats()[kVertexChannelVertex]);
    MarkDataDirty(1u << kVertexChannelVertex, false);
    if (count != oldCount)
        NotifyUsers();
}

// Null or no values remove the channel; any other count than the vertex count leaves it as it was.
void Mesh::SetWholeChannel(int channel, const void* values, uint32_t count, VertexChannelFormatInfo format)
{
    if (count != 0 && values != nullptr && count != GetVertexCount())
        return ReportOutOfBounds(channel);
    if (values == nullptr || count == 0)
        RemoveChannel(channel);
    else
    {
        FormatChannel(channel, format);
        WriteChannel(channel, values, format);
    }
    MarkDataDirty(1u << channel, false);
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetWholeChannel(kVertexChannelNormal, normals, count, kFloat3);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetWholeChannel(kVertexChannelTangent, tangents, count, kFloat4);
}

void Mesh::SetColors(const float* colors, uint32_t count)
{
    SetColorChannel(colors, count, kFloat4);
}

// Byte colours are stored in the order the device reads them.
void Mesh::SetColors32(const uint8_t* colors, uint32_t count)
{
    SetColorChannel(colors, count, kBytes4);
}

void Mesh::SetColorChannel(const void* colors, uint32_t count, VertexChannelFormatInfo format)
{
    const bool removing = colors == nullptr || count == 0;
    if (!removing && count != GetVertexCount())
        return ReportOutOfBounds(kVertexChannelColor);
    m_Flags &= static_cast<uint8_t>(~kMeshColorsSwizzled);
    if (removing)
        RemoveChannel(kVertexChannelColor);
    else
    {
        FormatChannel(kVertexChannelColor, format);
        WriteChannel(kVertexChannelColor, colors, format);
        const GraphicsCaps* caps = GetGraphicsCaps();
        if (format.format == kVertexFormatUNorm8 && caps != nullptr && caps->hasBGRAVertexColors)
        {
            SwapColorBytes();
            m_Flags |= kMeshColorsSwizzled;
        }
    }
    MarkDataDirty(1u << kVertexChannelColor, false);
}

void Mesh::SetUVs(int set, const float* values, int dimension, uint32_t count)
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    const VertexChannelFormatInfo format = {kVertexFormatFloat, static_cast<uint8_t>(dimension)};
    SetWholeChannel(kVertexChannelTexCoord0 + set, values, count, format);
}

namespace
{
// Either colour form out of the colour channel, all zeros without one. Byte colours are copied
// in RGBA order whatever order they are stored in; other formats are converted.
template<class T, class FromByte>
void ExtractColorChannel(const VertexData& data, uint32_t count, bool swizzled, T* colors,
                         VertexChannelFormatInfo format, FromByte fromByte)
{
    memset(colors, 0, static_cast<size_t>(count) * 4 * sizeof(T));
    if (!data.HasChannel(kVertexChannelColor))
        return;
    const ChannelInfo& info = data.GetChannel(kVertexChannelColor);
    if (info.format == kVertexFormatUNorm8)
    {
        if (info.dimension < 4)
            return;
        for (uint32_t v = 0; v < count; ++v)
        {
            const uint8_t* bytes = data.GetChannelPointer(kVertexChannelColor, v);
            for (int k = 0; k < 4; ++k)
            {
                const int from = swizzled && k != 1 && k != 3 ? 2 - k : k;
                colors[4 * v + k] = fromByte(bytes[from]);
            }
        }
        return;
    }
    VertexData view;
    view.InitSingleChannelView(colors, count, kVertexChannelColor, format);
    CopyVertexChannels(count, 1u << kVertexChannelColor, data, view);
}
} // namespace

void Mesh::GetColors(float* colors) const
{
    ExtractColorChannel(m_SharedData->vertexData, GetVertexCount(), (m_Flags & kMeshColorsSwizzled) != 0, colors, kFloat4,
                        [](uint8_t byte) { return static_cast<float>(byte) / 255.0f; });
}

void Mesh::ExtractColors32(uint8_t* colors) const
{
    ExtractColorChannel(m_SharedData->vertexData, GetVertexCount(), (m_Flags & kMeshColorsSwizzled) != 0, colors, kBytes4,
                        [](uint8_t byte) { return byte; });
}

void Mesh::AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    if (subMesh >= m_SharedData->m_SubMeshes.size())
        return ReportError(kTrianglesBadSubMesh);
    const SubMesh& range = m_SharedData->m_SubMeshes[subMesh];
    // Stored ranges may claim more than the buffer holds: only what it holds is read.
    const uint32_t available = range.firstByte < m_SharedData->m_IndexBuffer.size()
                                   ? static_cast<uint32_t>((m_SharedData->m_IndexBuffer.size() - range.firstByte) / 2)
                                   : 0;
    const uint32_t count = std::min(range.indexCount, available);
    switch (range.topology)
    {
    case kTopologyTriangles:
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * i));
        break;
    case kTopologyTriangleStrip:
        // Index bytes are written two at a time from an even start: they read as 16-bit values.
        AppendStripAsTriangles16To32(reinterpret_cast<const uint16_t*>(m_SharedData->m_IndexBuffer.data() + range.firstByte), count,
                                     out);
        break;
    case kTopologyQuads:
        for (uint32_t q = 0; q + 3 < count; q += 4)
        {
            const uint32_t a = IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * q);
            const uint32_t b = IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * (q + 1));
            const uint32_t c = IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * (q + 2));
            const uint32_t d = IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * (q + 3));
            const uint32_t pair[6] = {a, b, c, a, c, d};
            for (uint32_t index : pair)
                out.push_back(index);
        }
        break;
    default: ReportError(kTrianglesWrongTopology); break;
    }
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    out.clear();
    AppendSubMeshTriangles(out, subMesh);
}

void Mesh::GetTrianglesAllSubMeshes(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t subMesh = 0; subMesh < m_SharedData->m_SubMeshes.size(); ++subMesh)
        AppendSubMeshTriangles(out, subMesh);
}

void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    out.clear();
    if (subMesh >= m_SharedData->m_SubMeshes.size())
        return ReportError(kIndicesBadSubMesh);
    const SubMesh& range = m_SharedData->m_SubMeshes[subMesh];
    for (uint32_t i = 0; i < range.indexCount && range.firstByte + 2 * i + 1 < m_SharedData->m_IndexBuffer.size(); ++i)
        out.push_back(IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * i));
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options)
{
    const bool keepValues = (options & kMeshKeepIndexValues) != 0;
    const bool sixteenBit = (options & kMeshIndices16Bit) != 0;
    if (count > 0 && indices == nullptr && !keepValues)
    {
        ReportError(kSetTrianglesNull);
        return false;
    }
    if (subMesh >= m_SharedData->m_SubMeshes.size())
    {
        ReportError(kSetTrianglesBadSubMesh);
        return false;
    }
    if (topology == kTopologyTriangles && count % 3 != 0)
    {
        ReportError(kSetTrianglesNotMultipleOfThree);
        return false;
    }
    const auto indexAt = [&](uint32_t i) -> uint32_t {
        if (sixteenBit)
            return static_cast<const uint16_t*>(indices)[i];
        return static_cast<const uint32_t*>(indices)[i];
    };
    const uint32_t vertexCount = GetVertexCount();
    if (!keepValues && (options & kMeshIndicesInRange) == 0)
    {
        // 16-bit lists are checked by their largest index, a loop the compiler widens.
        uint32_t firstBad = 0;
        if (sixteenBit)
        {
            const uint16_t* values = static_cast<const uint16_t*>(indices);
            uint16_t largest = 0;
            for (uint32_t i = 0; i < count; ++i)
                largest = std::max(largest, values[i]);
            firstBad = count > 0 && largest >= vertexCount ? 0 : count;
        }
        for (uint32_t i = firstBad; i < count; ++i)
        {
            if (indexAt(i) >= vertexCount)
            {
                char message[200];
                snprintf(message, sizeof(message), kSetTrianglesOutOfBoundsFormat, static_cast<int>(count),
                         static_cast<int>(vertexCount));
                ReportError(message);
                return false;
            }
        }
    }

    // The submesh's region grows or shrinks in place; the later submeshes follow it.
    UnshareDataIfNeeded();
    SubMesh& target = m_SharedData->m_SubMeshes[subMesh];
    const size_t start = std::min<size_t>(target.firstByte, m_SharedData->m_IndexBuffer.size());
    const size_t oldEnd = std::min<size_t>(start + 2 * static_cast<size_t>(target.indexCount), m_SharedData->m_IndexBuffer.size());
    const size_t newBytes = 2 * static_cast<size_t>(count);
    // A region of unchanged size is overwritten where it lies: no other submesh moves.
    const bool inPlace = !keepValues && newBytes == oldEnd - start;
    if (inPlace && sixteenBit)
    {
        CopyBytes(m_SharedData->m_IndexBuffer.data() + start, static_cast<const uint8_t*>(indices), newBytes);
    }
    else if (inPlace)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint16_t stored = static_cast<uint16_t>(indexAt(i));
            memcpy(m_SharedData->m_IndexBuffer.data() + start + 2 * i, &stored, sizeof(stored));
        }
    }
    if (!inPlace)
    {
        dynamic_array<uint8_t> rebuilt(kMemGeometry);
        // Every byte is written below unless the old values are kept, whose new tail reads as zeros.
        const size_t rebuiltSize = start + newBytes + (m_SharedData->m_IndexBuffer.size() - oldEnd);
        if (keepValues)
            rebuilt.resize(rebuiltSize);
        else
            rebuilt.resize_uninitialized(rebuiltSize);
        CopyBytes(rebuilt.data(), m_SharedData->m_IndexBuffer.data(), start);
        if (!keepValues && sixteenBit)
        {
            CopyBytes(rebuilt.data() + start, static_cast<const uint8_t*>(indices), newBytes);
        }
        else if (!keepValues)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint16_t stored = static_cast<uint16_t>(indexAt(i));
                memcpy(rebuilt.data() + start + 2 * i, &stored, sizeof(stored));
            }
        }
        else
        {
            CopyBytes(rebuilt.data() + start, m_SharedData->m_IndexBuffer.data() + start, std::min(newBytes, oldEnd - start));
        }
        CopyBytes(rebuilt.data() + start + newBytes, m_SharedData->m_IndexBuffer.data() + oldEnd, m_SharedData->m_IndexBuffer.size() - oldEnd);
        m_SharedData->m_IndexBuffer.swap(rebuilt);
    }
    target.firstByte = static_cast<uint32_t>(start);
    target.indexCount = count;
    target.topology = topology;
    for (size_t later = subMesh + 1; later < m_SharedData->m_SubMeshes.size(); ++later)
        m_SharedData->m_SubMeshes[later].firstByte = m_SharedData->m_SubMeshes[later - 1].firstByte + 2 * m_SharedData->m_SubMeshes[later - 1].indexCount;

    if ((options & kMeshWholeMeshBounds) != 0)
    {
        m_SharedData->m_SubMeshes[0].firstVertex = 0;
        m_SharedData->m_SubMeshes[0].vertexCount = vertexCount;
        m_SharedData->m_SubMeshes[0].localAABB = m_LocalAABB;
    }
    else
    {
        RecalculateSubMeshVertexRange(subMesh);
        if ((options & kMeshKeepSubMeshBounds) == 0)
            NotifySubMeshBoundsChanged(subMesh);
    }
    if ((options & kMeshInvalidateCollision) != 0)
        m_CollisionData.Invalidate();
    MarkDataDirty(0, true);
    return true;
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t subMesh)
{
    SubMesh& range = m_SharedData->m_SubMeshes[subMesh];
    if (range.indexCount == 0)
    {
        range.firstVertex = 0;
        range.vertexCount = 0;
        return;
    }
    uint32_t lowest = 0xFFFFFFFFu;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < range.indexCount; ++i)
    {
        const uint32_t index = IndexAt(m_SharedData->m_IndexBuffer, range.firstByte + 2 * i);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    range.firstVertex = lowest;
    range.vertexCount = highest - lowest + 1;
}

void Mesh::SetSubMeshCount(uint32_t count, bool notify)
{
    const uint32_t current = GetSubMeshCount();
    if (count == current)
        return;
    UnshareDataIfNeeded();
    if (count == 0)
    {
        m_SharedData->m_IndexBuffer.clear();
        m_SharedData->m_SubMeshes.clear();
    }
    else if (count < current)
    {
        m_SharedData->m_IndexBuffer.resize(std::min<size_t>(m_SharedData->m_SubMeshes[count].firstByte, m_SharedData->m_IndexBuffer.size()));
        m_SharedData->m_SubMeshes.resize(count);
    }
    else
    {
        while (m_SharedData->m_SubMeshes.size() < count)
        {
            SubMesh added;
            added.firstByte = static_cast<uint32_t>(m_SharedData->m_IndexBuffer.size());
            m_SharedData->m_SubMeshes.push_back(added);
        }
        if (notify)
            NotifyUsers();
    }
    m_Flags |= kMeshIndexDataChanged;
}
