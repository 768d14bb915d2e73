#include "Runtime/Mesh/Asset/MeshCombine.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Every text the combine can print.
const char kTargetNotReadable[] = "Cannot combine into mesh that does not allow access: %s";
const char kInstanceIsNull[] = "Combine mesh instance %zu is null.";
const char kTargetIsInput[] = "Cannot combine into a mesh that is also in the CombineInstances input: %s";
const char kSubMeshInvalid[] = "Submesh index %d is invalid for mesh %s.";
const char kInputNotReadable[] = "Cannot combine mesh that does not allow access: %s";
const char kCannotCombine[] = "Cannot combine mesh: %s";
const char kTooManyVertices[] = "Cannot combine into mesh %s: %u vertices exceed 65535";

const float kScaleEpsilon = 0.00001f;
const int kTexCoordSets = 4;

void Report(const std::string& message, uint32_t mode)
{
    EmitLogMessage(message.c_str(), 0, "", 0, mode, 0, 0, 0);
}

bool IsUsable(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetData() == nullptr)
        return false;
    if (instance.subMeshIndex < 0 || static_cast<uint32_t>(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    return instance.streamsMesh == nullptr || instance.streamsMesh->GetVertexCount() == mesh->GetVertexCount();
}

bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

bool HasChannel(const Mesh* mesh, int channel)
{
    return mesh != nullptr && mesh->GetVertexData().HasChannel(channel);
}

bool IsFloatChannel(const Mesh& mesh, int channel, int minimumDimension)
{
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    return mesh.GetVertexData().HasChannel(channel) && info.format == kVertexFormatFloat &&
           info.dimension >= minimumDimension;
}

// The mesh that supplies a channel of the input: the streams mesh when it has it.
const Mesh& SourceOf(const CombineInstance& instance, int channel)
{
    return HasChannel(instance.streamsMesh, channel) ? *instance.streamsMesh : *instance.mesh;
}

// The channels of one input, with the texture-coordinate sets lightmap offsets add.
uint32_t InstanceChannels(const CombineInstance& instance, int dimensions[kTexCoordSets])
{
    uint32_t mask = instance.mesh->GetVertexData().GetChannelMask();
    if (instance.streamsMesh != nullptr)
        mask |= instance.streamsMesh->GetVertexData().GetChannelMask();
    for (int set = 0; set < kTexCoordSets; ++set)
    {
        const int channel = kVertexChannelTexCoord0 + set;
        dimensions[set] = (mask & (1u << channel)) != 0 ? SourceOf(instance, channel).GetVertexData().GetChannel(channel).dimension : 0;
    }
    const Vector4f* offsets[2] = {&instance.lightmapScaleOffset, &instance.realtimeLightmapScaleOffset};
    for (int set = 1; set <= 2; ++set)
    {
        const uint32_t bit = 1u << (kVertexChannelTexCoord0 + set);
        if ((mask & (1u << kVertexChannelTexCoord0)) != 0 && (mask & bit) == 0 && !IsIdentityScaleOffset(*offsets[set - 1]))
        {
            mask |= bit;
            dimensions[set] = dimensions[0];
        }
    }
    return mask;
}

void NormalMatrices(const Matrix4x4f& transform, Matrix3x3f& normals, Matrix3x3f& tangents, bool& nonUniform)
{
    Matrix3x3f basis(transform);
    const int scale = transform.ClassifyScale(kScaleEpsilon);
    nonUniform = scale == kNonUniformScaleTransform;
    tangents = basis;
    normals = basis;
    if (nonUniform)
    {
        normals.InvertTranspose();
        return;
    }
    if (scale == kUniformScaleTransform)
    {
        const float length = Magnitude(basis.GetColumn(0));
        normals.MultiplyScalar(1.0f / length);
        tangents = normals;
    }
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kScaleEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

void CopyPositions(const CombineInstance& instance, bool useMatrices, Vector3f* out)
{
    const Mesh& source = SourceOf(instance, kVertexChannelVertex);
    if (!IsFloatChannel(source, kVertexChannelVertex, 3))
        return;
    source.GetVertices(out);
    if (!useMatrices)
        return;
    const uint32_t count = instance.mesh->GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
        out[i] = instance.transform.MultiplyPoint3(out[i]);
}

// Normals or tangents of the input into out: the fallback where the source has none, else its own,
// moved by `move` (which gets the two matrices and the non-uniform flag) when matrices are used.
template<class Direction, class Read, class Move>
void CopyDirections(const CombineInstance& instance, int channel, const Direction& fallback, bool useMatrices,
                    Direction* out, Read read, Move move)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = SourceOf(instance, channel);
    if (!source.GetVertexData().HasChannel(channel))
    {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = fallback;
        return;
    }
    read(source, out);
    if (!useMatrices)
        return;
    Matrix3x3f normals, tangents;
    bool nonUniform = false;
    NormalMatrices(instance.transform, normals, tangents, nonUniform);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = move(out[i], normals, tangents, nonUniform);
}

void CopyNormals(const CombineInstance& instance, bool useMatrices, Vector3f* out)
{
    CopyDirections(
        instance, kVertexChannelNormal, Vector3f(0.0f, 1.0f, 0.0f), useMatrices, out,
        [](const Mesh& source, Vector3f* values) { source.GetNormals(values); },
        [](const Vector3f& normal, const Matrix3x3f& normals, const Matrix3x3f&, bool nonUniform) {
            const Vector3f moved = normals.MultiplyVector3(normal);
            return nonUniform ? NormalizedOrZero(moved) : moved;
        });
}

// Non-uniform scale moves tangents by the basis itself, not its inverse transpose; w stays.
void CopyTangents(const CombineInstance& instance, bool useMatrices, Vector4f* out)
{
    CopyDirections(
        instance, kVertexChannelTangent, Vector4f(1.0f, 0.0f, 0.0f, 1.0f), useMatrices, out,
        [](const Mesh& source, Vector4f* values) { source.GetTangents(values); },
        [](const Vector4f& tangent, const Matrix3x3f&, const Matrix3x3f& tangents, bool nonUniform) {
            Vector3f moved = tangents.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
            if (nonUniform)
                moved = NormalizedOrZero(moved);
            return Vector4f(moved.x, moved.y, moved.z, tangent.w);
        });
}

// Set `set` of the input, `dimension` floats a vertex; a missing set is filled from the source's
// highest lower set, or with zeros.
void CopyTexCoords(const CombineInstance& instance, int set, int dimension, float* out)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    memset(out, 0, sizeof(float) * dimension * count);
    const Mesh& source = SourceOf(instance, kVertexChannelTexCoord0 + set);
    int from = set;
    while (from >= 0 && !source.GetVertexData().HasChannel(kVertexChannelTexCoord0 + from))
        --from;
    if (from >= 0 && IsFloatChannel(source, kVertexChannelTexCoord0 + from, 1))
    {
        const int sourceDimension = source.GetVertexData().GetChannel(kVertexChannelTexCoord0 + from).dimension;
        const int copied = sourceDimension < dimension ? sourceDimension : dimension;
        dynamic_array<float> values(static_cast<size_t>(sourceDimension) * count, kMemTempAlloc);
        source.GetUVs(from, values.data(), sourceDimension);
        for (uint32_t i = 0; i < count; ++i)
            memcpy(out + static_cast<size_t>(i) * dimension, values.data() + static_cast<size_t>(i) * sourceDimension,
                   sizeof(float) * copied);
    }
    const Vector4f* scaleOffset = set == 1 ? &instance.lightmapScaleOffset
                                           : (set == 2 ? &instance.realtimeLightmapScaleOffset : nullptr);
    if (scaleOffset == nullptr || dimension < 2 || IsIdentityScaleOffset(*scaleOffset))
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        float* uv = out + static_cast<size_t>(i) * dimension;
        uv[0] = uv[0] * scaleOffset->x + scaleOffset->z;
        uv[1] = uv[1] * scaleOffset->y + scaleOffset->w;
    }
}

// The channels' packed arrays interleaved into each of the target's streams as its layout places
// them. The mesh's vertex writers stop at 65000 vertices; the combine reaches what 16-bit indices do.
void WriteStreams(Mesh& target, const void* const channelValues[kVertexChannelCount],
                  const VertexChannelFormatInfo formats[kVertexChannelCount], uint32_t vertexCount)
{
    const VertexData& data = target.GetVertexData();
    if (data.GetVertexCount() != vertexCount || vertexCount == 0)
        return;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        const StreamInfo& info = data.GetStream(stream);
        if (info.stride == 0 || info.channelMask == 0)
            continue;
        bytes.resize_uninitialized(static_cast<size_t>(info.stride) * vertexCount);
        memset(bytes.data(), 0, bytes.size());
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            if ((info.channelMask & (1u << channel)) == 0 || channelValues[channel] == nullptr)
                continue;
            const ChannelInfo& layout = data.GetChannel(channel);
            const size_t size = static_cast<size_t>(formats[channel].dimension) *
                                (formats[channel].format == kVertexFormatUNorm8 ? 1 : sizeof(float));
            const uint8_t* from = static_cast<const uint8_t*>(channelValues[channel]);
            for (uint32_t v = 0; v < vertexCount; ++v)
                memcpy(bytes.data() + static_cast<size_t>(v) * info.stride + layout.offset, from + v * size, size);
        }
        target.SetVertexDataRange(bytes.data(), info.stride, vertexCount, 0, static_cast<uint32_t>(stream));
    }
}

void CopyColors(const CombineInstance& instance, uint8_t* out)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = SourceOf(instance, kVertexChannelColor);
    if (!source.GetVertexData().HasChannel(kVertexChannelColor))
    {
        memset(out, 0xFF, static_cast<size_t>(count) * 4);
        return;
    }
    source.ExtractColors32(out);
}
} // namespace

void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices)
{
    if (!target.IsReadable())
        return Report(FormatString(kTargetNotReadable, target.GetName()), kLogModeError);
    dynamic_array<CombineInstance> accepted(kMemTempAlloc);
    accepted.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            Report(FormatString(kInstanceIsNull, i), kLogModeWarning);
            continue;
        }
        if (mesh == &target)
            return Report(FormatString(kTargetIsInput, target.GetName()), kLogModeError);
        if (instance.subMeshIndex < 0 || static_cast<uint32_t>(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            Report(FormatString(kSubMeshInvalid, instance.subMeshIndex, mesh->GetName()), kLogModeWarning);
            continue;
        }
        if (!mesh->IsReadable())
        {
            Report(FormatString(kInputNotReadable, mesh->GetName()), kLogModeWarning);
            continue;
        }
        if (mesh->GetVertexCount() == 0)
            continue;
        if (IsUsable(instance))
            accepted.push_back(instance);
        else
            Report(FormatString(kCannotCombine, mesh->GetName()), kLogModeWarning);
    }
    const std::string name = target.GetName();
    if (!CombineMeshVertices(accepted.data(), accepted.size(), name.c_str(), target, useMatrices))
        return;
    CombineMeshIndices(accepted.data(), accepted.size(), target, mergeSubMeshes, false);
    target.NotifyUsers();
    target.ConvertToDeviceFormats();
}

bool CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target,
                         bool useMatrices)
{
    uint64_t totalVertices = 0;
    uint32_t targetMask = 1u << kVertexChannelVertex;
    int dimensions[kTexCoordSets] = {0, 0, 0, 0};
    bool skinned = false;
    uint32_t totalBindposes = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsUsable(instance))
            continue;
        totalVertices += instance.mesh->GetVertexCount();
        int instanceDimensions[kTexCoordSets];
        targetMask |= InstanceChannels(instance, instanceDimensions);
        for (int set = 0; set < kTexCoordSets; ++set)
            dimensions[set] = instanceDimensions[set] > dimensions[set] ? instanceDimensions[set] : dimensions[set];
        const SharedMeshData& shared = instance.mesh->GetSharedData();
        skinned = skinned || (!shared.m_Skin.empty() && !shared.m_BindPose.empty());
        totalBindposes += static_cast<uint32_t>(shared.m_BindPose.size());
    }
    // Indices are 16-bit: more vertices would wrap them. Refused before the target changes.
    if (totalVertices > kMaxCombinedVertices)
    {
        Report(FormatString(kTooManyVertices, target.GetName(), static_cast<unsigned>(totalVertices)), kLogModeError);
        return false;
    }
    for (int set = 0; set < kTexCoordSets; ++set)
    {
        if (dimensions[set] < 2)
            dimensions[set] = 2;
        if (set > 0 && dimensions[set] < dimensions[set - 1])
            dimensions[set] = dimensions[set - 1];
    }
    const uint32_t total = static_cast<uint32_t>(totalVertices);

    dynamic_array<Vector3f> positions(total, Vector3f(0.0f, 0.0f, 0.0f), kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<uint8_t> colors(kMemTempAlloc);
    dynamic_array<float> texCoords[kTexCoordSets] = {dynamic_array<float>(kMemTempAlloc), dynamic_array<float>(kMemTempAlloc),
                                                     dynamic_array<float>(kMemTempAlloc), dynamic_array<float>(kMemTempAlloc)};
    const bool hasNormals = (targetMask & (1u << kVertexChannelNormal)) != 0;
    const bool hasTangents = (targetMask & (1u << kVertexChannelTangent)) != 0;
    const bool hasColors = (targetMask & (1u << kVertexChannelColor)) != 0;
    if (hasNormals)
        normals.resize_uninitialized(total);
    if (hasTangents)
        tangents.resize_uninitialized(total);
    if (hasColors)
        colors.resize_uninitialized(static_cast<size_t>(total) * 4);
    for (int set = 0; set < kTexCoordSets; ++set)
    {
        if ((targetMask & (1u << (kVertexChannelTexCoord0 + set))) != 0)
            texCoords[set].resize_uninitialized(static_cast<size_t>(total) * dimensions[set]);
    }
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    dynamic_array<Matrix4x4f> bindposes(kMemTempAlloc);
    if (skinned)
    {
        skin.resize_uninitialized(total);
        bindposes.reserve(totalBindposes);
    }

    uint32_t first = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsUsable(instance))
            continue;
        const uint32_t vertices = instance.mesh->GetVertexCount();
        CopyPositions(instance, useMatrices, positions.data() + first);
        if (hasNormals)
            CopyNormals(instance, useMatrices, normals.data() + first);
        if (hasTangents)
            CopyTangents(instance, useMatrices, tangents.data() + first);
        for (int set = 0; set < kTexCoordSets; ++set)
        {
            if (!texCoords[set].empty())
                CopyTexCoords(instance, set, dimensions[set], texCoords[set].data() + static_cast<size_t>(first) * dimensions[set]);
        }
        if (hasColors)
            CopyColors(instance, colors.data() + static_cast<size_t>(first) * 4);
        if (skinned)
        {
            const SharedMeshData& shared = instance.mesh->GetSharedData();
            const int32_t boneBase = static_cast<int32_t>(bindposes.size());
            for (uint32_t v = 0; v < vertices; ++v)
            {
                BoneInfluence& influence = skin[first + v];
                if (shared.m_Skin.size() == vertices)
                {
                    influence = shared.m_Skin[v];
                    for (int32_t& bone : influence.boneIndex)
                        bone += boneBase;
                }
                else
                {
                    memset(&influence, 0, sizeof(influence));
                }
            }
            for (const Matrix4x4f& pose : shared.m_BindPose)
                bindposes.push_back(pose);
        }
        first += vertices;
    }

    VertexChannelFormatInfo formats[kVertexChannelCount] = {};
    formats[kVertexChannelVertex] = {kVertexFormatFloat, 3};
    formats[kVertexChannelNormal] = {kVertexFormatFloat, 3};
    formats[kVertexChannelColor] = {kVertexFormatUNorm8, 4};
    for (int set = 0; set < kTexCoordSets; ++set)
        formats[kVertexChannelTexCoord0 + set] = {kVertexFormatFloat, static_cast<uint8_t>(dimensions[set])};
    formats[kVertexChannelTangent] = {kVertexFormatFloat, 4};
    const void* channelValues[kVertexChannelCount] = {positions.data(), normals.data(), colors.data(),
                                                      texCoords[0].data(), texCoords[1].data(), texCoords[2].data(),
                                                      texCoords[3].data(), tangents.data()};

    target.Clear(false);
    target.SetVertexLayout(total, targetMask, targetMask, formats);
    if (skinned)
    {
        // Before the vertices are written: a skin moves the channels skinning rewrites to a stream
        // of their own.
        target.SetBoneWeights(skin.data(), total);
        target.SetBindposes(bindposes.data(), static_cast<uint32_t>(bindposes.size()));
    }
    WriteStreams(target, channelValues, formats, total);
    if (hasColors)
        target.ApplyColorSwizzle(true);
    if (name != nullptr && strcmp(name, target.GetName()) != 0)
        target.SetName(name);
    return true;
}

uint32_t AppendInstanceTriangles(dynamic_array<uint32_t>& scratch, const CombineInstance& instance,
                                 bool useVertexOffset, uint32_t& runningVertexCount, uint16_t* out)
{
    const uint32_t base = useVertexOffset ? static_cast<uint32_t>(instance.vertexOffset) : runningVertexCount;
    if (!useVertexOffset)
        runningVertexCount += instance.mesh->GetVertexCount();
    scratch.clear();
    instance.mesh->GetTriangles(scratch, static_cast<uint32_t>(instance.subMeshIndex));
    const uint32_t count = static_cast<uint32_t>(scratch.size());
    // A mirroring placement would turn every triangle inside out: the winding is reversed instead.
    const bool mirrored = Matrix3x3f(instance.transform).GetDeterminant() < 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(base + scratch[mirrored ? count - 1 - i : i]);
    return count;
}

void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                        bool useVertexOffsets)
{
    // The budget comes from the triangle lists themselves: a strip or quad submesh holds more
    // triangle indices than it stores, whether or not it was uploaded since its last change.
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    size_t budget = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsUsable(instances[i]))
            continue;
        scratch.clear();
        instances[i].mesh->GetTriangles(scratch, static_cast<uint32_t>(instances[i].subMeshIndex));
        budget = mergeSubMeshes ? budget + scratch.size() : (scratch.size() > budget ? scratch.size() : budget);
    }
    dynamic_array<uint16_t> buffer(budget + 1, kMemTempAlloc);
    scratch.reserve(budget + 1);

    uint32_t running = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, false);
        uint32_t written = 0;
        for (size_t i = 0; i < count; ++i)
        {
            if (IsUsable(instances[i]))
                written += AppendInstanceTriangles(scratch, instances[i], useVertexOffsets, running, buffer.data() + written);
        }
        target.SetIndices(buffer.data(), written, 0, 0, kMeshIndices16Bit);
        return;
    }
    target.SetSubMeshCount(static_cast<uint32_t>(count), false);
    for (size_t i = 0; i < count; ++i)
    {
        // An unusable record's submesh is emptied: a combine into a mesh that has its submeshes
        // already would otherwise keep the triangles an earlier combine wrote there.
        if (!IsUsable(instances[i]))
        {
            target.SetIndices(buffer.data(), 0, static_cast<uint32_t>(i), 0, kMeshIndices16Bit);
            continue;
        }
        const uint32_t written = AppendInstanceTriangles(scratch, instances[i], useVertexOffsets, running, buffer.data());
        target.SetIndices(buffer.data(), written, static_cast<uint32_t>(i), 0, kMeshIndices16Bit);
    }
}
