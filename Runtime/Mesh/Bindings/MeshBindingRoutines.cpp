#include "Runtime/Mesh/Bindings/MeshBindingRoutines.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
const char* const kEmptyColorBuffers = "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
const char* const kBadDepthBuffer = "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
const char* const kBadColorBuffer = "Graphics.SetRenderTarget called with bad color RenderBuffer.";
const char* const kMixedColorBuffers =
    "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
const char* const kColorFromScreen =
    "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
const char* const kDepthFromScreen =
    "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
const char* const kShapeIndexOutOfRange = "Blend shape index out of range.";
const char* const kFrameIndexOutOfRange = "Blend shape frame index out of range.";
const char* const kOutputSizeMismatch = "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
const char* const kInputSizeMismatch = "AddBlendShape() input arrays size must match mesh vertex count";
const char* const kNameExists = "Blend shape name already exists";
// The typo is kept: scripts and tools match this text.
const char* const kWeightNotIncreasing = "Blend shape frame weight must be greather than previous frame weight";

const int kMaxColorBuffers = 8;

bool FromScreen(const RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->backBuffer != 0;
}

const char* CheckShape(const BlendShapeData& shapes, int shapeIndex)
{
    return shapeIndex < 0 || static_cast<size_t>(shapeIndex) >= shapes.channels.size() ? kShapeIndexOutOfRange : nullptr;
}

const char* CheckFrame(const BlendShapeData& shapes, int shapeIndex, int frameIndex)
{
    if (const char* error = CheckShape(shapes, shapeIndex))
        return error;
    const MeshBlendShapeChannel& channel = shapes.channels[shapeIndex];
    if (frameIndex < 0 || frameIndex >= channel.frameCount)
        return kFrameIndexOutOfRange;
    // A channel that names frames beyond the lists (stored data) has none of them.
    const size_t frame = static_cast<size_t>(channel.frameIndex) + frameIndex;
    if (channel.frameIndex < 0 || frame >= shapes.shapes.size() || frame >= shapes.fullWeights.size())
        return kFrameIndexOutOfRange;
    return nullptr;
}

bool LengthsMatch(size_t vertexCount, size_t vertexLength, const void* normals, size_t normalLength,
                  const void* tangents, size_t tangentLength)
{
    return vertexLength == vertexCount && (normals == nullptr || normalLength == vertexCount) &&
           (tangents == nullptr || tangentLength == vertexCount);
}
} // namespace

const char* ValidateRenderTargetBuffers(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth)
{
    if (colorCount <= 0 || colors == nullptr)
        return kEmptyColorBuffers;
    if (depth == nullptr || depth->surface == nullptr)
        return kBadDepthBuffer;
    const bool depthFromScreen = FromScreen(depth->surface);
    const bool colorFromScreen = FromScreen(colors[0].surface);
    if (colorFromScreen == depthFromScreen)
    {
        const int examined = std::min(colorCount, kMaxColorBuffers);
        for (int i = 0; i < examined; ++i)
        {
            if (colors[i].surface == nullptr)
                return kBadColorBuffer;
            if (FromScreen(colors[i].surface) != colorFromScreen)
                return kMixedColorBuffers;
        }
        return nullptr;
    }
    if (colors[0].surface == nullptr)
        return kBadColorBuffer;
    return colorFromScreen ? kColorFromScreen : kDepthFromScreen;
}

namespace
{
// The render texture a RenderBuffer names: in memory, else loaded; none for id 0 or another class.
RenderTexture* FindRenderTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_RenderTextureClassRecord) ? static_cast<RenderTexture*>(object)
                                                                                   : nullptr;
}

uint8_t TakeLoadAction(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return 0;
    const uint8_t action = surface->loadAction;
    surface->loadAction = 0;
    return action;
}

uint8_t TakeStoreAction(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return 0;
    const uint8_t action = surface->storeHint;
    surface->storeHint = 0;
    return action;
}
} // namespace

void SetRenderTargetFull(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                         int mipLevel, int cubeFace, int depthSlice, const int32_t* colorLoadActions,
                         const int32_t* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction)
{
    const int count = std::clamp(colorCount, 0, kMaxColorBuffers);
    RenderTexture* textures[kMaxColorBuffers] = {};
    for (int i = 0; i < count; ++i)
        textures[i] = FindRenderTexture(colors[i].renderTextureInstanceID);
    if (count == 0 || textures[0] == nullptr || FromScreen(colors[0].surface))
    {
        RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
        return;
    }
    RenderTargetSetup setup = {};
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = colors[i].surface;
        setup.colorLoadAction[i] = static_cast<uint8_t>(colorLoadActions[i]);
        setup.colorStoreHint[i] = static_cast<uint8_t>(colorStoreActions[i]);
    }
    setup.colorCount = count;
    setup.depth = depth.surface;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.depthLoadAction = static_cast<uint8_t>(depthLoadAction);
    setup.depthStoreHint = static_cast<uint8_t>(depthStoreAction);
    ApplyRenderTargetSetup(setup, textures[0], 0);
}

void SetRenderTargetWithPendingActions(int colorCount, const ScriptingRenderBuffer* colors,
                                       const ScriptingRenderBuffer& depth, int mipLevel, int cubeFace, int depthSlice)
{
    const int count = std::clamp(colorCount, 0, kMaxColorBuffers);
    int32_t loadActions[kMaxColorBuffers] = {};
    int32_t storeActions[kMaxColorBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        loadActions[i] = TakeLoadAction(colors[i].surface);
        storeActions[i] = TakeStoreAction(colors[i].surface);
    }
    const int32_t depthLoad = TakeLoadAction(depth.surface);
    const int32_t depthStore = TakeStoreAction(depth.surface);
    SetRenderTargetFull(colorCount, colors, depth, mipLevel, cubeFace, depthSlice, loadActions, storeActions, depthLoad,
                        depthStore);
}

namespace
{
const int kColorChannel = 2;
const int kFirstTexCoordChannel = 3;
const int kTangentChannel = 7;

// The managed element a channel crosses as, or none (null class) for a dimension outside 2-4.
struct ChannelElement
{
    ScriptingClassPtr klass;
    size_t bytes;
};

ChannelElement ElementOf(int channel, bool asBytes, int dimension)
{
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    // Channel numbers past the table name nothing: the single-channel view is indexed by them.
    if (channel < 0 || channel >= kVertexChannelCount)
        return {nullptr, 0};
    if (channel == kColorChannel)
        return asBytes ? ChannelElement{classes.color32, 4} : ChannelElement{classes.color, 16};
    switch (dimension)
    {
    case 2: return {classes.vector2, 8};
    case 3: return {classes.vector3, 12};
    case 4: return {classes.vector4, 16};
    default: return {nullptr, 0};
    }
}

// The mesh's channel into floats (dimension a vertex) or colour bytes laid out as the array's
// elements; the array holds exactly the vertex count.
void CopyChannelOut(const Mesh& mesh, int channel, bool asBytes, int dimension, void* out)
{
    if (channel == kColorChannel)
    {
        if (asBytes)
            mesh.ExtractColors32(static_cast<uint8_t*>(out));
        else
            mesh.GetColors(static_cast<float*>(out));
        return;
    }
    const uint32_t count = mesh.GetVertexCount();
    VertexData view;
    view.InitSingleChannelView(out, count, channel, VertexChannelFormatInfo{kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    memset(out, 0, static_cast<size_t>(count) * dimension * sizeof(float));
    CopyVertexChannels(count, 1u << channel, mesh.GetVertexData(), view);
}

// How many elements the caller may pass: the count, but never more than the array holds.
uint32_t UsableCount(ScriptingArrayPtr values, int32_t count)
{
    if (values == nullptr || count <= 0)
        return 0;
    return static_cast<uint32_t>(std::min<uintptr_t>(static_cast<uintptr_t>(count), GetScriptingArraySize(values)));
}

ScriptingArrayPtr NewIntArray(const dynamic_array<uint32_t>& indices)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_int32_class(), sizeof(int32_t), static_cast<int32_t>(indices.size()));
    if (array != nullptr && !indices.empty())
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)), indices.data(), indices.size() * sizeof(int32_t));
    return array;
}
} // namespace

ScriptingArrayPtr NewArrayFromMeshChannel(const Mesh& mesh, int channel, bool asBytes, int dimension)
{
    const ChannelElement element = ElementOf(channel, asBytes, dimension);
    if (element.klass == nullptr)
        return nullptr;
    const uint32_t count = mesh.GetVertexCount();
    ScriptingArrayPtr array = CreateScriptingArray(element.klass, static_cast<int32_t>(element.bytes), static_cast<int32_t>(count));
    if (array != nullptr && count != 0)
        CopyChannelOut(mesh, channel, asBytes, dimension, GetScriptingArrayElementPtr(array, 0, element.bytes));
    return array;
}

void FillArrayFromMeshChannel(const Mesh& mesh, int channel, bool asBytes, int dimension, ScriptingArrayPtr values)
{
    const ChannelElement element = ElementOf(channel, asBytes, dimension);
    // Elements past the vertex count keep their values (a list's spare capacity); a shorter array
    // gets nothing.
    if (element.klass == nullptr || values == nullptr || GetScriptingArraySize(values) < mesh.GetVertexCount() ||
        mesh.GetVertexCount() == 0)
        return;
    CopyChannelOut(mesh, channel, asBytes, dimension, GetScriptingArrayElementPtr(values, 0, element.bytes));
}

void SetMeshChannelFromArray(Mesh& mesh, int channel, bool asBytes, int dimension, ScriptingArrayPtr values, int32_t count)
{
    const uint32_t used = UsableCount(values, count);
    const ChannelElement element = ElementOf(channel, asBytes, dimension);
    const void* data = used != 0 ? GetScriptingArrayElementPtr(values, 0, element.bytes != 0 ? element.bytes : 1) : nullptr;
    switch (channel)
    {
    case 0: mesh.SetVertices(static_cast<const Vector3f*>(data), used); break;
    case 1: mesh.SetNormals(static_cast<const Vector3f*>(data), used); break;
    case kColorChannel:
        if (asBytes)
            mesh.SetColors32(static_cast<const uint8_t*>(data), used);
        else
            mesh.SetColors(static_cast<const float*>(data), used);
        break;
    case kTangentChannel: mesh.SetTangents(static_cast<const Vector4f*>(data), used); break;
    default:
        if (channel >= kFirstTexCoordChannel && channel < kTangentChannel && element.klass != nullptr)
            mesh.SetUVs(channel - kFirstTexCoordChannel, static_cast<const float*>(data), dimension, used);
        break;
    }
}

namespace
{
const char kTrianglesBadSubMesh[] = "Failed getting triangles. Submesh index is out of bounds.";
const char kTrianglesWrongTopology[] = "Failed getting triangles. Submesh topology is lines or points.";
const char kIndicesBadSubMesh[] = "Failed getting indices. Submesh index is out of bounds.";

// Scripts see the mesh these errors are about.
void LogMeshError(const char* message, const Mesh& mesh)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, mesh.GetInstanceID(), 0, 0);
}

// The triangles of one submesh in range appended; a line or point submesh adds none.
void AppendTriangles(const Mesh& mesh, uint32_t subMesh, dynamic_array<uint32_t>& scratch, dynamic_array<uint32_t>& out)
{
    const int32_t topology = mesh.GetSharedData().m_SubMeshes[subMesh].topology;
    if (topology != kTopologyTriangles && topology != kTopologyTriangleStrip && topology != kTopologyQuads)
        return LogMeshError(kTrianglesWrongTopology, mesh);
    mesh.GetTriangles(scratch, subMesh);
    out.insert(out.end(), scratch.begin(), scratch.end());
}
} // namespace

ScriptingArrayPtr NewTrianglesArray(const Mesh& mesh, int32_t subMesh)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    if (subMesh == -1)
    {
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            AppendTriangles(mesh, i, scratch, indices);
    }
    else if (static_cast<uint32_t>(subMesh) >= mesh.GetSubMeshCount())
        LogMeshError(kTrianglesBadSubMesh, mesh);
    else
        AppendTriangles(mesh, static_cast<uint32_t>(subMesh), scratch, indices);
    return NewIntArray(indices);
}

ScriptingArrayPtr NewIndicesArray(const Mesh& mesh, int32_t subMesh)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    if (static_cast<uint32_t>(subMesh) >= mesh.GetSubMeshCount())
        LogMeshError(kIndicesBadSubMesh, mesh);
    else
        mesh.GetIndices(indices, static_cast<uint32_t>(subMesh));
    return NewIntArray(indices);
}

void SetMeshIndicesFromArray(Mesh& mesh, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices, int32_t count,
                         bool calculateBounds)
{
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    const uint32_t used = UsableCount(indices, count);
    const void* data = used != 0 ? GetScriptingArrayElementPtr(indices, 0, sizeof(int32_t)) : nullptr;
    const uint32_t options = calculateBounds ? kMeshInvalidateCollision : kMeshInvalidateCollision | kMeshKeepSubMeshBounds;
    mesh.SetIndices(data, used, static_cast<uint32_t>(subMesh), topology, options);
}

const char* MeshGetBlendShapeName(const BlendShapeData& shapes, int shapeIndex, const char** name)
{
    if (const char* error = CheckShape(shapes, shapeIndex))
        return error;
    *name = shapes.channels[shapeIndex].name.c_str();
    return nullptr;
}

const char* MeshGetBlendShapeFrameCount(const BlendShapeData& shapes, int shapeIndex, int* frameCount)
{
    if (const char* error = CheckShape(shapes, shapeIndex))
        return error;
    *frameCount = shapes.channels[shapeIndex].frameCount;
    return nullptr;
}

const char* MeshGetBlendShapeFrameWeight(const BlendShapeData& shapes, int shapeIndex, int frameIndex, float* weight)
{
    if (const char* error = CheckFrame(shapes, shapeIndex, frameIndex))
        return error;
    *weight = shapes.fullWeights[shapes.channels[shapeIndex].frameIndex + frameIndex];
    return nullptr;
}

const char* MeshGetBlendShapeFrameVertices(const BlendShapeData& shapes, size_t vertexCount, int shapeIndex, int frameIndex,
                                           Vector3f* deltaVertices, size_t vertexLength, Vector3f* deltaNormals,
                                           size_t normalLength, Vector3f* deltaTangents, size_t tangentLength)
{
    if (const char* error = CheckFrame(shapes, shapeIndex, frameIndex))
        return error;
    if (!LengthsMatch(vertexCount, vertexLength, deltaNormals, normalLength, deltaTangents, tangentLength))
        return kOutputSizeMismatch;
    const MeshBlendShape& frame = shapes.shapes[shapes.channels[shapeIndex].frameIndex + frameIndex];
    shapes.GetFrameVertices(deltaVertices, deltaNormals, deltaTangents, frame, vertexCount);
    return nullptr;
}

const char* MeshAddBlendShapeFrame(BlendShapeData& shapes, size_t vertexCount, const char* name, float weight,
                                   const Vector3f* deltaVertices, size_t vertexLength, const Vector3f* deltaNormals,
                                   size_t normalLength, const Vector3f* deltaTangents, size_t tangentLength)
{
    if (!LengthsMatch(vertexCount, vertexLength, deltaNormals, normalLength, deltaTangents, tangentLength))
        return kInputSizeMismatch;

    // Where the new frame goes (always after every frame there is) and its channel.
    size_t channelIndex = shapes.channels.size();
    int32_t firstFrame = 0;
    int32_t frameCount = 1;
    if (!shapes.channels.empty())
    {
        const int found = shapes.FindChannelByName(name);
        const MeshBlendShapeChannel& last = shapes.channels.back();
        const int32_t endOfLast = last.frameIndex + last.frameCount;
        if (found < 0)
        {
            firstFrame = endOfLast;
        }
        else if (static_cast<size_t>(found) != shapes.channels.size() - 1)
        {
            return kNameExists;
        }
        else
        {
            if (endOfLast < 1 || static_cast<size_t>(endOfLast) > shapes.fullWeights.size() ||
                !(weight > shapes.fullWeights[endOfLast - 1]))
                return kWeightNotIncreasing;
            channelIndex = static_cast<size_t>(found);
            firstFrame = last.frameIndex;
            frameCount = last.frameCount + 1;
        }
    }

    const size_t frame = static_cast<size_t>(firstFrame) + frameCount - 1;
    shapes.shapes.resize(frame + 1);
    shapes.fullWeights.resize(frame + 1);
    shapes.AddFrame(deltaVertices, deltaNormals, deltaTangents, vertexCount, shapes.shapes[frame]);
    shapes.fullWeights[frame] = weight;
    if (channelIndex == shapes.channels.size())
        shapes.channels.push_back(MeshBlendShapeChannel());
    BlendShapeData::InitChannel(name, firstFrame, frameCount, shapes.channels[channelIndex]);
    return nullptr;
}

namespace
{
// An empty array that was given still counts as given (its length is checked): it points here, and
// nothing is read or written through it after the length check.
Vector3f g_EmptyVector3Array;

// A managed Vector3 array in place: its elements (null when missing) and its length.
struct Vector3Array
{
    Vector3f* data;
    size_t length;
};

Vector3Array Vector3ArrayOf(ScriptingArrayPtr array)
{
    const size_t length = GetScriptingArraySize(array);
    if (array == nullptr)
        return {nullptr, 0};
    return {length != 0 ? static_cast<Vector3f*>(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f))) : &g_EmptyVector3Array,
            length};
}
} // namespace

ScriptingStringPtr GetBlendShapeNameChecked(const Mesh& mesh, int shapeIndex)
{
    const char* name = nullptr;
    if (const char* error = MeshGetBlendShapeName(mesh.GetBlendShapeData(), shapeIndex, &name))
        RaiseArgumentException("%s", error);
    return ScriptingStringNew(name);
}

int32_t GetBlendShapeFrameCountChecked(const Mesh& mesh, int shapeIndex)
{
    int frameCount = 0;
    if (const char* error = MeshGetBlendShapeFrameCount(mesh.GetBlendShapeData(), shapeIndex, &frameCount))
        RaiseArgumentException("%s", error);
    return frameCount;
}

float GetBlendShapeFrameWeightChecked(const Mesh& mesh, int shapeIndex, int frameIndex)
{
    float weight = 0.0f;
    if (const char* error = MeshGetBlendShapeFrameWeight(mesh.GetBlendShapeData(), shapeIndex, frameIndex, &weight))
        RaiseArgumentException("%s", error);
    return weight;
}

void GetBlendShapeFrameDeltas(const Mesh& mesh, int shapeIndex, int frameIndex, ScriptingArrayPtr deltaVertices,
                              ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    const Vector3Array vertices = Vector3ArrayOf(deltaVertices);
    const Vector3Array normals = Vector3ArrayOf(deltaNormals);
    const Vector3Array tangents = Vector3ArrayOf(deltaTangents);
    const char* error = MeshGetBlendShapeFrameVertices(
        mesh.GetBlendShapeData(), mesh.GetVertexCount(), shapeIndex, frameIndex, vertices.data, vertices.length,
        normals.data, normals.length, tangents.data,
        tangents.length);
    if (error != nullptr)
        RaiseArgumentException("%s", error);
}

void AddBlendShapeFrameFromArrays(Mesh& mesh, ScriptingStringPtr shapeName, float weight, ScriptingArrayPtr deltaVertices,
                                  ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents)
{
    const Vector3Array vertices = Vector3ArrayOf(deltaVertices);
    const Vector3Array normals = Vector3ArrayOf(deltaNormals);
    const Vector3Array tangents = Vector3ArrayOf(deltaTangents);
    const char* error = nullptr;
    {
        const std::string name = ScriptingStringToUtf8(shapeName);
        error = MeshAddBlendShapeFrame(mesh.GetBlendShapeData(), mesh.GetVertexCount(), name.c_str(), weight, vertices.data,
                                       vertices.length, normals.data, normals.length,
                                       tangents.data, tangents.length);
    }
    if (error != nullptr)
        RaiseArgumentException("%s", error);
}
