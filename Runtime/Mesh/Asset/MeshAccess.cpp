// The mesh's reads and raw writes of vertex streams, the channel set, index queries, the skin and
// its derived caches, and the whole-mesh operations (normals, transformed copies, blend shapes).
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Mesh/Asset/MeshInternal.h"
#include "Runtime/Mesh/Asset/MeshNormals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace meshinternal;

namespace
{
const char kGetStreamInvalid[] = "Invalid stream index in GetVertexData";
const char kSetStreamInvalid[] = "Invalid stream index in SetVertexData";
const char kGetElementSizeFormat[] = "Array in GetVertexData() has wrong element size. Got %zu but expected %d.";
const char kSetElementSizeFormat[] = "Array in SetVertexData() has wrong element size. Got %zu but expected %d.";
const char kGetCountFormat[] = "Array in GetVertexData() has wrong size. Got %zu but expected %zu.";
const char kBadDestOffset[] = "Invalid destOffset in SetVertexDataRange()";
const char kBadRangeCount[] = "Invalid count in SetVertexDataRange()";
const char kBoneWeightsOutOfBounds[] =
    "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
const char kBoneIndexOutOfRange[] = "Bone influences index is not within the number of bones.";

// Below this many bytes of positions the per-vertex boxes of the bone bounds live on the stack.
const size_t kStackBoxBytes = 2000;

// One channel copied out through a view in the caller's layout; zeros when the mesh lacks it.
void ReadChannel(const VertexData& data, int channel, void* out, VertexChannelFormatInfo format)
{
    const uint32_t count = data.GetVertexCount();
    memset(out, 0, static_cast<size_t>(count) * format.dimension * VertexFormatComponentSize(format.format));
    if (!data.HasChannel(channel) || data.GetData() == nullptr || count == 0)
        return;
    VertexData view;
    view.InitSingleChannelView(out, count, channel, format);
    CopyVertexChannels(count, 1u << channel, data, view);
}

bool IsFloat3OrMore(const VertexData& data, int channel)
{
    if (!data.HasChannel(channel))
        return false;
    const ChannelInfo& info = data.GetChannel(channel);
    return info.format == kVertexFormatFloat && info.dimension >= 3;
}

bool IsFloat4(const VertexData& data, int channel)
{
    return data.HasChannel(channel) && data.GetChannel(channel).format == kVertexFormatFloat &&
           data.GetChannel(channel).dimension == 4;
}

Vector3f ReadVector3(const uint8_t* bytes)
{
    float xyz[3];
    memcpy(xyz, bytes, sizeof(xyz));
    return Vector3f(xyz[0], xyz[1], xyz[2]);
}

void WriteVector3(uint8_t* bytes, const Vector3f& value)
{
    const float xyz[3] = {value.x, value.y, value.z};
    memcpy(bytes, xyz, sizeof(xyz));
}

// Unit length, or zero for a direction too short to keep.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

// --- Vertex channels ---

void Mesh::GetVertices(Vector3f* positions) const
{
    ReadChannel(m_SharedData->vertexData, kVertexChannelVertex, positions, kFloat3);
}

void Mesh::GetNormals(Vector3f* normals) const
{
    ReadChannel(m_SharedData->vertexData, kVertexChannelNormal, normals, kFloat3);
}

void Mesh::GetTangents(Vector4f* tangents) const
{
    ReadChannel(m_SharedData->vertexData, kVertexChannelTangent, tangents, kFloat4);
}

void Mesh::GetUVs(int set, float* values, int dimension) const
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    const VertexChannelFormatInfo format = {kVertexFormatFloat, static_cast<uint8_t>(dimension)};
    ReadChannel(m_SharedData->vertexData, kVertexChannelTexCoord0 + set, values, format);
}

void Mesh::FillDefaultsForNewVertices(uint32_t first, uint32_t count, uint32_t channelMask)
{
    UnshareDataIfNeeded();
    m_SharedData->vertexData.FillDefaults(first, count, channelMask);
}

void Mesh::GetVertexData(void* destination, size_t elementSize, size_t vertexCount, uint32_t stream)
{
    if (stream >= kMaxVertexStreams)
        return ReportError(kGetStreamInvalid);
    const VertexData& data = m_SharedData->vertexData;
    const StreamInfo& info = data.GetStream(static_cast<int>(stream));
    char message[160];
    if (elementSize != info.stride)
    {
        snprintf(message, sizeof(message), kGetElementSizeFormat, elementSize, static_cast<int>(info.stride));
        return ReportError(message);
    }
    if (vertexCount != data.GetVertexCount())
    {
        snprintf(message, sizeof(message), kGetCountFormat, vertexCount, static_cast<size_t>(data.GetVertexCount()));
        return ReportError(message);
    }
    const size_t bytes = vertexCount * info.stride;
    if (bytes != 0 && data.GetData() != nullptr)
        memcpy(destination, data.GetData() + info.offset, bytes);
    // Callers write through what they read back, so the stream counts as changed.
    MarkDataDirty(info.channelMask, false);
}

void Mesh::SetVertexDataRange(const void* source, size_t elementSize, size_t count, size_t destOffset, uint32_t stream)
{
    if (stream >= kMaxVertexStreams)
        return ReportError(kSetStreamInvalid);
    const StreamInfo& info = m_SharedData->vertexData.GetStream(static_cast<int>(stream));
    if (elementSize != info.stride)
    {
        char message[160];
        snprintf(message, sizeof(message), kSetElementSizeFormat, elementSize, static_cast<int>(info.stride));
        return ReportError(message);
    }
    const size_t vertexCount = m_SharedData->vertexData.GetVertexCount();
    if (destOffset > vertexCount)
        return ReportError(kBadDestOffset);
    if (count > vertexCount - destOffset)
        return ReportError(kBadRangeCount);
    UnshareDataIfNeeded();
    VertexData& data = m_SharedData->vertexData;
    const StreamInfo& written = data.GetStream(static_cast<int>(stream));
    if (count != 0 && data.GetData() != nullptr)
        memcpy(data.GetData() + written.offset + destOffset * written.stride, source, count * written.stride);
    MarkDataDirty(written.channelMask, false);
}

uint8_t* Mesh::GetWritableVertexStream(uint32_t stream, size_t elementSize)
{
    if (stream >= kMaxVertexStreams)
        return nullptr;
    const StreamInfo& info = m_SharedData->vertexData.GetStream(static_cast<int>(stream));
    if (elementSize != info.stride || m_SharedData->vertexData.GetVertexCount() == 0)
        return nullptr;
    UnshareDataIfNeeded();
    VertexData& data = m_SharedData->vertexData;
    return data.GetData() != nullptr ? data.GetData() + data.GetStream(static_cast<int>(stream)).offset : nullptr;
}

void Mesh::AddChannel(int channel)
{
    FormatChannel(channel, GetDefaultVertexChannelFormats()[channel]);
}

void Mesh::AddChannelWithFormat(int channel, uint8_t format, uint8_t dimension)
{
    FormatChannel(channel, VertexChannelFormatInfo{format, dimension});
}

void Mesh::SetVertexLayout(uint32_t vertexCount, uint32_t channelMask, uint32_t reformatMask,
                           const VertexChannelFormatInfo formats[kVertexChannelCount])
{
    const VertexData& current = m_SharedData->vertexData;
    if (vertexCount == current.GetVertexCount() && channelMask == current.GetChannelMask() && reformatMask == 0)
        return;
    UnshareDataIfNeeded();
    VertexData& data = m_SharedData->vertexData;
    const uint32_t present = data.GetChannelMask();
    uint32_t streams[kMaxVertexStreams];
    GetStreamLayout(streams);
    data.Resize(vertexCount, reformatMask | (channelMask & ~present), present & ~channelMask, streams, formats);
    ResizeSkin(vertexCount);
    m_Flags |= kMeshVertexDataChanged;
}

int Mesh::GetHighestTexCoordChannel(int limit) const
{
    if (limit < 3)
        return -1;
    const int last = kVertexChannelTexCoord0 + std::min(limit - 3, 3);
    for (int channel = last; channel >= kVertexChannelTexCoord0; --channel)
    {
        if (m_SharedData->vertexData.HasChannel(channel))
            return channel;
    }
    return -1;
}

void Mesh::DescribeVertexData(VertexDataDescription& out) const
{
    const VertexData& data = m_SharedData->vertexData;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
        out.channels[channel] = data.GetChannel(channel);
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        out.streams[stream] = data.GetStream(stream);
    out.data = data.GetData();
    out.dataSize = data.GetDataSize();
    out.vertexCount = data.GetVertexCount();
}

// --- Indices ---

bool Mesh::SetTriangles16(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds)
{
    const uint32_t options = kMeshIndices16Bit | kMeshInvalidateCollision | (calculateBounds ? 0u : kMeshKeepSubMeshBounds);
    return SetIndices(indices, count, subMesh, topology, options);
}

bool Mesh::SetTriangles32(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds)
{
    const uint32_t options = kMeshInvalidateCollision | (calculateBounds ? 0u : kMeshKeepSubMeshBounds);
    return SetIndices(indices, count, subMesh, topology, options);
}

const uint16_t* Mesh::GetSubMeshIndices(uint32_t subMesh) const
{
    const dynamic_array<uint8_t>& bytes = m_SharedData->m_IndexBuffer;
    if (subMesh >= GetSubMeshCount() || bytes.empty() || m_SharedData->m_SubMeshes[subMesh].firstByte >= bytes.size())
        return nullptr;
    // Index bytes are written two at a time from an even start.
    return reinterpret_cast<const uint16_t*>(bytes.data() + m_SharedData->m_SubMeshes[subMesh].firstByte);
}

bool Mesh::GetTriangle(uint32_t triangleIndex, uint32_t out[3]) const
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetTrianglesAllSubMeshes(triangles);
    const uint64_t first = 3 * static_cast<uint64_t>(triangleIndex);
    if (first + 3 > triangles.size())
        return false;
    memcpy(out, triangles.data() + first, 3 * sizeof(uint32_t));
    return true;
}

bool Mesh::CheckIndicesBelow(uint32_t vertexCount, const uint32_t* indices, uint32_t count) const
{
    if (indices == nullptr)
    {
        const dynamic_array<uint8_t>& bytes = m_SharedData->m_IndexBuffer;
        for (size_t offset = 0; offset + 1 < bytes.size(); offset += 2)
        {
            if (IndexAt(bytes, offset) >= vertexCount)
                return false;
        }
        return true;
    }
    return std::all_of(indices, indices + count, [vertexCount](uint32_t index) { return index < vertexCount; });
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        if (subMesh.topology >= 0 && subMesh.topology < 32)
            mask |= 1u << subMesh.topology;
    }
    return mask;
}

bool Mesh::AllSubMeshesAtMost300Vertices() const
{
    return std::all_of(m_SharedData->m_SubMeshes.begin(), m_SharedData->m_SubMeshes.end(),
                       [](const SubMesh& subMesh) { return subMesh.vertexCount <= 300; });
}

void Mesh::NotifySubMeshBoundsChanged(uint32_t subMesh)
{
    RecalculateSubMeshBounds(subMesh);
    TellBoundsChanged();
}

void Mesh::SetSubMeshBounds(uint32_t subMesh, const AABB& bounds)
{
    if (subMesh >= GetSubMeshCount())
        return;
    UnshareDataIfNeeded();
    m_SharedData->m_SubMeshes[subMesh].localAABB = bounds;
    TellBoundsChanged();
}

// --- Skin ---

bool Mesh::SetBoneWeights(const BoneInfluence* influences, uint32_t count)
{
    UnshareDataIfNeeded();
    DropDerivedData();
    if (count > 0 && count != GetVertexCount())
    {
        ReportError(kBoneWeightsOutOfBounds);
        return false;
    }
    if (count > 0)
    {
        m_SharedData->m_Skin.assign(influences, influences + count);
        MarkDataDirty(0, false);
    }
    else
        m_SharedData->m_Skin.free_memory();
    // The stream split depends on whether the mesh is skinned.
    ConvertToDeviceFormats();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* matrices, uint32_t count)
{
    UnshareDataIfNeeded();
    m_SharedData->m_BindPose.assign(matrices, matrices + count);
}

bool Mesh::BoneIndicesBelow(int32_t boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex == -1)
    {
        m_MaxBoneIndex = -2;
        int32_t largest = 0;
        for (const BoneInfluence& influence : m_SharedData->m_Skin)
        {
            for (int32_t index : influence.boneIndex)
            {
                if (index < 0)
                    return false;
                largest = std::max(largest, index);
            }
        }
        m_MaxBoneIndex = largest;
    }
    return m_MaxBoneIndex < boneCount;
}

const void* Mesh::GetBoneInfluences(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedData;
    if (data.m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4: return data.m_Skin.data();
    case 2:
        if (data.twoBoneCache.empty())
        {
            data.twoBoneCache.resize(data.m_Skin.size());
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
            {
                const BoneInfluence& source = data.m_Skin[v];
                BoneInfluence2& target = data.twoBoneCache[v];
                const float sum = source.weight[0] + source.weight[1];
                // A vertex weighed by neither bone follows the first one.
                target.weight[0] = sum != 0.0f ? source.weight[0] / sum : 1.0f;
                target.weight[1] = sum != 0.0f ? source.weight[1] / sum : 0.0f;
                target.boneIndex[0] = source.boneIndex[0];
                target.boneIndex[1] = source.boneIndex[1];
            }
        }
        return data.twoBoneCache.data();
    case 1:
        if (data.oneBoneCache.empty())
        {
            data.oneBoneCache.resize(data.m_Skin.size());
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
                data.oneBoneCache[v] = data.m_Skin[v].boneIndex[0];
        }
        return data.oneBoneCache.data();
    default: return nullptr;
    }
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBoneBounds()
{
    const SharedMeshData& data = *m_SharedData;
    const size_t boneCount = data.m_BindPose.size();
    if (m_BoneBoundsCache.size() == boneCount)
        return m_BoneBoundsCache;
    if (!BoneIndicesBelow(static_cast<int32_t>(boneCount)))
    {
        ReportError(kBoneIndexOutOfRange);
        m_BoneBoundsCache.free_memory();
        return m_BoneBoundsCache;
    }
    m_BoneBoundsCache.resize(boneCount);
    std::fill(m_BoneBoundsCache.begin(), m_BoneBoundsCache.end(), MinMaxAABB());
    const VertexData& vertices = data.vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (!HasReadablePositions(vertices) || data.m_Skin.size() < vertexCount)
        return m_BoneBoundsCache;

    Vector3f stackMin[kStackBoxBytes / sizeof(Vector3f)];
    Vector3f stackMax[kStackBoxBytes / sizeof(Vector3f)];
    dynamic_array<Vector3f> heapMin(kMemTempAlloc);
    dynamic_array<Vector3f> heapMax(kMemTempAlloc);
    Vector3f* boxMin = stackMin;
    Vector3f* boxMax = stackMax;
    if (static_cast<size_t>(vertexCount) * sizeof(Vector3f) >= kStackBoxBytes)
    {
        heapMin.resize(vertexCount);
        heapMax.resize(vertexCount);
        boxMin = heapMin.data();
        boxMax = heapMax.data();
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        boxMin[v] = boxMax[v] = PositionAt(vertices, v);
    for (const BlendShapeVertex& moved : m_Shapes.vertices)
    {
        // Stored shapes may name vertices the mesh no longer has.
        if (moved.index >= vertexCount)
            continue;
        const Vector3f shaped = PositionAt(vertices, moved.index) + moved.vertex;
        boxMin[moved.index] = Min(boxMin[moved.index], shaped);
        boxMax[moved.index] = Max(boxMax[moved.index], shaped);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const BoneInfluence& influence = data.m_Skin[v];
        for (int k = 0; k < 4; ++k)
        {
            if (!(influence.weight[k] > 0.0f))
                continue;
            const Matrix4x4f& bindPose = data.m_BindPose[static_cast<size_t>(influence.boneIndex[k])];
            MinMaxAABB& bone = m_BoneBoundsCache[static_cast<size_t>(influence.boneIndex[k])];
            bone.Encapsulate(bindPose.MultiplyPoint3(boxMin[v]));
            bone.Encapsulate(bindPose.MultiplyPoint3(boxMax[v]));
        }
    }
    return m_BoneBoundsCache;
}

// --- Whole-mesh operations ---

void Mesh::RecalculateNormals()
{
    UnshareDataIfNeeded();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        FormatChannel(kVertexChannelVertex, kFloat3);
        FormatChannel(kVertexChannelNormal, kFloat3);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetTrianglesAllSubMeshes(triangles);
        VertexData& data = m_SharedData->vertexData;
        if (data.GetData() != nullptr)
        {
            CalculateVertexNormals(data.GetChannelPointer(kVertexChannelVertex, 0), data.GetChannelStride(kVertexChannelVertex),
                                   triangles.data(), vertexCount, triangles.size() / 3,
                                   data.GetChannelPointer(kVertexChannelNormal, 0), data.GetChannelStride(kVertexChannelNormal));
        }
    }
    MarkDataDirty(1u << kVertexChannelNormal, false);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareDataIfNeeded();
    const SharedMeshData& from = *source.m_SharedData;
    // The copy is made beside the current data: the source may be this mesh.
    VertexData copy;
    copy.CopyFrom(from.vertexData, from.vertexData.GetChannelMask());
    const uint32_t vertexCount = copy.GetVertexCount();
    if (copy.GetData() != nullptr)
    {
        if (IsFloat3OrMore(copy, kVertexChannelVertex))
        {
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                uint8_t* position = copy.GetChannelPointer(kVertexChannelVertex, v);
                WriteVector3(position, matrix.MultiplyPoint3(ReadVector3(position)));
            }
        }
        if (IsFloat3OrMore(copy, kVertexChannelNormal))
        {
            Matrix3x3f normalMatrix(matrix);
            normalMatrix.InvertTranspose();
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                uint8_t* normal = copy.GetChannelPointer(kVertexChannelNormal, v);
                WriteVector3(normal, NormalizeOrZero(normalMatrix.MultiplyVector3(ReadVector3(normal))));
            }
        }
        if (IsFloat4(copy, kVertexChannelTangent))
        {
            const Matrix3x3f tangentMatrix(matrix);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                uint8_t* tangent = copy.GetChannelPointer(kVertexChannelTangent, v);
                WriteVector3(tangent, NormalizeOrZero(tangentMatrix.MultiplyVector3(ReadVector3(tangent))));
            }
        }
    }
    SharedMeshData& data = *m_SharedData;
    data.vertexData.Swap(copy);
    if (&data != &from)
    {
        data.m_IndexBuffer = from.m_IndexBuffer;
        data.m_SubMeshes = from.m_SubMeshes;
        data.m_Skin = from.m_Skin;
    }
    m_Flags = static_cast<uint8_t>((m_Flags & ~kMeshColorsSwizzled) | (source.m_Flags & kMeshColorsSwizzled));
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionData.Invalidate();
    MarkDataDirty(0xFFu, true);
    DropDerivedData();
}

void Mesh::SetBlendShapeData(const BlendShapeData& source)
{
    CompleteUsersJobs();
    UnshareDataIfNeeded();
    if (&source != &m_Shapes)
    {
        m_Shapes.vertices = source.vertices;
        m_Shapes.shapes = source.shapes;
        m_Shapes.channels = source.channels;
        m_Shapes.fullWeights = source.fullWeights;
    }
    SendMessageToUsers(kOnDidModifyMesh);
}
