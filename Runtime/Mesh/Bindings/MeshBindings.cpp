// The natives of the managed class Mesh: life and flags, the vertex channels as arrays, triangles and
// indices, submeshes, bounds and normals, blend shapes, bone weights and bind poses, device buffer
// handles, combining and uploads. The ones taking `Mesh& self` are refused for a null or destroyed
// mesh by the generated entry; the others take the wrapper and check it where their order needs it.
// A raise unwinds past these frames without running destructors, so whatever a native converted
// first (text, the combine list) is gone before it raises.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshCombine.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mesh/Bindings/MeshBindingRoutines.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The managed element a CombineInstance array holds: the mesh's instance id, the submesh and the
// placement, packed.
struct ScriptingCombineInstance
{
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(ScriptingCombineInstance) == 72, "CombineInstance crosses as 72 bytes");
// BoneWeight and Matrix4x4 arrays are copied as blocks from and to the stored records.
static_assert(sizeof(BoneInfluence) == 32, "BoneWeight crosses as 32 bytes");
static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4 crosses as 64 bytes");

const char* const kChannelMessageNames[kVertexChannelCount] = {"vertices", "normals", "colors", "uv",
                                                               "uv2",      "uv3",     "uv4",    "tangents"};
const char kMeshListSizeFieldName[] = "_size";
const char kMeshListVersionFieldName[] = "_version";

void LogMeshError(const char* message, int32_t contextInstanceID = 0)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, contextInstanceID, 0, 0);
}

// A mesh error naming the mesh, without a context object.
void LogNamedMeshError(const char* format, const Mesh& mesh)
{
    char message[1024];
    snprintf(message, sizeof(message), format, mesh.GetName());
    LogMeshError(message);
}

Mesh* MeshOrNull(ScriptingObject* wrapper)
{
    return static_cast<Mesh*>(GetScriptingObjectNativePointer(wrapper));
}

int32_t InstanceIDOrZero(ScriptingObject* wrapper)
{
    const Mesh* mesh = MeshOrNull(wrapper);
    return mesh != nullptr ? mesh->GetInstanceID() : 0;
}

// The three fields of a managed List<T> the natives use, found by name on the list's own class.
struct ManagedList
{
    void* itemsSlot;
    char* sizeField;
    char* versionField;
};

bool FindListFields(ScriptingObject* list, ManagedList& out)
{
    if (list == nullptr)
        return false;
    ScriptingClassPtr klass = ScriptingObjectGetClass(list);
    ScriptingFieldPtr items = GetManagedListItemsField(klass);
    ScriptingFieldPtr size = ScriptingClassGetFieldByName(klass, kMeshListSizeFieldName);
    ScriptingFieldPtr version = ScriptingClassGetFieldByName(klass, kMeshListVersionFieldName);
    if (items == nullptr || size == nullptr || version == nullptr)
        return false;
    char* base = reinterpret_cast<char*>(list);
    out.itemsSlot = base + ScriptingFieldGetOffset(items);
    out.sizeField = base + ScriptingFieldGetOffset(size);
    out.versionField = base + ScriptingFieldGetOffset(version);
    return true;
}

ScriptingArrayPtr ListItems(const ManagedList& list)
{
    ScriptingArrayPtr items = nullptr;
    memcpy(&items, list.itemsSlot, sizeof(items));
    return items;
}

int32_t ReadInt32(const char* field)
{
    int32_t value;
    memcpy(&value, field, sizeof(value));
    return value;
}

void WriteInt32(char* field, int32_t value)
{
    memcpy(field, &value, sizeof(value));
}

// The list then holds the n elements: its backing array is kept when it is long enough (elements
// past n keep their values), else replaced by one of exactly n elements of the class.
void FillList(ScriptingObject* values, ScriptingClassPtr elementClass, size_t elementSize, const void* elements, size_t n)
{
    ManagedList list;
    if (!FindListFields(values, list))
        return;
    ScriptingArrayPtr items = ListItems(list);
    if (items == nullptr || GetScriptingArraySize(items) < n)
    {
        items = CreateScriptingArray(elementClass, static_cast<int32_t>(elementSize), n);
        if (items == nullptr)
            return;
        ScriptingStoreReference(list.itemsSlot, items);
    }
    if (n != 0)
        memcpy(GetScriptingArrayElementPtr(items, 0, elementSize), elements, n * elementSize);
    WriteInt32(list.versionField, ReadInt32(list.versionField) + 1);
    WriteInt32(list.sizeField, static_cast<int32_t>(n));
}

void FillListWithIndices(ScriptingObject* values, const dynamic_array<uint32_t>& indices)
{
    FillList(values, GetMonoRuntimeFunctions().mono_get_int32_class(), sizeof(int32_t), indices.data(), indices.size());
}

// A copy of a stored array as a new managed array of its element class (empty for none).
template<class T>
ScriptingArrayPtr NewArrayOf(ScriptingClassPtr elementClass, const dynamic_array<T>& source)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(T), source.size());
    if (array != nullptr && !source.empty())
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(T)), source.data(), source.size() * sizeof(T));
    return array;
}

template<class T>
const T* FirstElement(ScriptingObject* array)
{
    return GetScriptingArraySize(array) != 0 ? static_cast<const T*>(GetScriptingArrayElementPtr(array, 0, sizeof(T)))
                                             : nullptr;
}

// The device vertex buffers, one per stream up to the first without one, and the index buffer.
struct MeshBufferHandles
{
    GfxBuffer* vertexBuffers[kMaxVertexStreams];
    int32_t vertexBufferCount;
    GfxBuffer* indexBuffer;
};

MeshBufferHandles GetBufferHandles(Mesh& mesh)
{
    MeshBufferHandles handles = {};
    MeshDrawBuffers buffers = {};
    if (!mesh.FillDrawBuffers(buffers, mesh.GetVertexData().GetChannelMask(), nullptr, false))
        return handles;
    handles.indexBuffer = buffers.indexBuffer;
    for (uint32_t i = 0; i < buffers.streamCount && i < kMaxVertexStreams && buffers.streams[i].buffer != nullptr; ++i)
        handles.vertexBuffers[handles.vertexBufferCount++] = buffers.streams[i].buffer;
    return handles;
}

// What an instance id names for combining: a mesh in memory or loaded; anything else counts as no mesh.
Mesh* ResolveCombineMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
}

bool SubMeshInRange(const Mesh& mesh, int32_t subMesh)
{
    return static_cast<uint32_t>(subMesh) < mesh.GetSubMeshCount();
}
} // namespace

void Mesh_CUSTOM_Internal_Create(ScriptingObject* mono)
{
    Object* object = Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return;
    object->ResetToDefaults();
    BindManagedWrapper(mono, object);
    object->AfterLoad(kAfterLoadCreatedByCode);
}

void Mesh_CUSTOM_Clear(Mesh& self, uint8_t keepVertexLayout)
{
    self.Clear(keepVertexLayout != 0);
}

bool Mesh_Get_Custom_PropIsReadable(Mesh& self)
{
    return self.IsReadable();
}

bool Mesh_Get_Custom_PropCanAccess(Mesh& self)
{
    return self.IsReadable();
}

void Mesh_CUSTOM_PrintErrorCantAccessMesh(Mesh& self, int32_t channel)
{
    // Only the managed side calls this, with a channel it read; anything else has no name to show.
    if (channel < 0 || channel >= kVertexChannelCount)
        return;
    char message[1024];
    snprintf(message, sizeof(message), "Not allowed to access %s on mesh '%s'", kChannelMessageNames[channel], self.GetName());
    LogMeshError(message);
}

void Mesh_CUSTOM_PrintErrorCantAccessMeshForIndices(Mesh& self)
{
    LogNamedMeshError("Not allowed to access triangles/indices on mesh '%s'", self);
}

void Mesh_CUSTOM_PrintErrorBadSubmeshIndexTriangles(ScriptingObject* self)
{
    LogMeshError("Failed getting triangles. Submesh index is out of bounds.", InstanceIDOrZero(self));
}

void Mesh_CUSTOM_PrintErrorBadSubmeshIndexIndices(ScriptingObject* self)
{
    LogMeshError("Failed getting indices. Submesh index is out of bounds.", InstanceIDOrZero(self));
}

void Mesh_CUSTOM_SetArrayForChannelImpl(Mesh& self, int32_t channel, int32_t format, int32_t dim, ScriptingObject* values,
                                        int32_t arraySize)
{
    SetMeshChannelFromArray(self, channel, format != 0, dim, values, arraySize);
}

ScriptingObject* Mesh_CUSTOM_GetAllocArrayFromChannelImpl(Mesh& self, int32_t channel, int32_t format, int32_t dim)
{
    return NewArrayFromMeshChannel(self, channel, format != 0, dim);
}

void Mesh_CUSTOM_GetArrayFromChannelImpl(Mesh& self, int32_t channel, int32_t format, int32_t dim, ScriptingObject* values)
{
    FillArrayFromMeshChannel(self, channel, format != 0, dim, values);
}

bool Mesh_CUSTOM_HasChannel(Mesh& self, int32_t channel)
{
    if (channel < 0 || channel >= kVertexChannelCount)
        return false;
    return self.GetVertexData().GetChannel(channel).dimension != 0;
}

void Mesh_CUSTOM_ResizeList(ScriptingObject* list, int32_t size)
{
    ManagedList fields;
    if (!FindListFields(list, fields))
        return;
    // A count past the backing array would let the list's own code read beyond it.
    ScriptingArrayPtr items = ListItems(fields);
    const int64_t length = items != nullptr ? static_cast<int64_t>(GetScriptingArraySize(items)) : 0;
    int64_t count = size < 0 ? 0 : size;
    if (count > length)
        count = length;
    WriteInt32(fields.sizeField, static_cast<int32_t>(count));
}

ScriptingObject* Mesh_CUSTOM_ExtractArrayFromList(ScriptingObject* list)
{
    ManagedList fields;
    return FindListFields(list, fields) ? ListItems(fields) : nullptr;
}

ScriptingObject* Mesh_CUSTOM_GetTrianglesImpl(Mesh& self, int32_t submesh)
{
    return NewTrianglesArray(self, submesh);
}

void Mesh_CUSTOM_GetTrianglesNonAllocImpl(Mesh& self, ScriptingObject* values, int32_t submesh)
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    self.GetTriangles(triangles, static_cast<uint32_t>(submesh));
    FillListWithIndices(values, triangles);
}

ScriptingObject* Mesh_CUSTOM_GetIndicesImpl(Mesh& self, int32_t submesh)
{
    return NewIndicesArray(self, submesh);
}

void Mesh_CUSTOM_GetIndicesNonAllocImpl(Mesh& self, ScriptingObject* values, int32_t submesh)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    self.GetIndices(indices, static_cast<uint32_t>(submesh));
    FillListWithIndices(values, indices);
}

void Mesh_CUSTOM_SetTrianglesImpl(Mesh& self, int32_t submesh, ScriptingObject* triangles, int32_t arraySize,
                                  uint8_t calculateBounds)
{
    SetMeshIndicesFromArray(self, submesh, kTopologyTriangles, triangles, arraySize, calculateBounds != 0);
}

void Mesh_CUSTOM_SetIndicesImpl(Mesh& self, int32_t submesh, int32_t topology, ScriptingObject* indices, int32_t arraySize,
                                uint8_t calculateBounds)
{
    SetMeshIndicesFromArray(self, submesh, topology, indices, arraySize, calculateBounds != 0);
}

int32_t Mesh_Get_Custom_PropBlendShapeCount(Mesh& self)
{
    return static_cast<int32_t>(self.GetBlendShapeData().channels.size());
}

void Mesh_CUSTOM_ClearBlendShapes(Mesh& self)
{
    self.GetBlendShapeData().Clear();
}

ScriptingObject* Mesh_CUSTOM_GetBlendShapeName(Mesh& self, int32_t shapeIndex)
{
    return GetBlendShapeNameChecked(self, shapeIndex);
}

int32_t Mesh_CUSTOM_GetBlendShapeFrameCount(Mesh& self, int32_t shapeIndex)
{
    return GetBlendShapeFrameCountChecked(self, shapeIndex);
}

float Mesh_CUSTOM_GetBlendShapeFrameWeight(Mesh& self, int32_t shapeIndex, int32_t frameIndex)
{
    return GetBlendShapeFrameWeightChecked(self, shapeIndex, frameIndex);
}

void Mesh_CUSTOM_GetBlendShapeFrameVertices(Mesh& self, int32_t shapeIndex, int32_t frameIndex, ScriptingObject* deltaVertices,
                                            ScriptingObject* deltaNormals, ScriptingObject* deltaTangents)
{
    GetBlendShapeFrameDeltas(self, shapeIndex, frameIndex, deltaVertices, deltaNormals, deltaTangents);
}

void Mesh_CUSTOM_AddBlendShapeFrame(Mesh& self, ScriptingObject* shapeName, float frameWeight, ScriptingObject* deltaVertices,
                                    ScriptingObject* deltaNormals, ScriptingObject* deltaTangents)
{
    AddBlendShapeFrameFromArrays(self, shapeName, frameWeight, deltaVertices, deltaNormals, deltaTangents);
}

int32_t Mesh_Get_Custom_PropVertexBufferCount(ScriptingObject* self)
{
    Mesh* mesh = MeshOrNull(self);
    RaiseNullReferenceIfNull(mesh);
    return GetBufferHandles(*mesh).vertexBufferCount;
}

void Mesh_CUSTOM_INTERNAL_CALL_GetNativeVertexBufferPtr(ScriptingObject* self, int32_t bufferIndex, intptr_t* value)
{
    Mesh* mesh = MeshOrNull(self);
    RaiseNullReferenceIfNull(mesh);
    const MeshBufferHandles handles = GetBufferHandles(*mesh);
    if (bufferIndex < 0 || bufferIndex >= handles.vertexBufferCount)
        RaiseZanthException("Invalid buffer index - got %i, should be [0,%i)", bufferIndex, handles.vertexBufferCount);
    GfxDevice* device = GetGfxDevice();
    *value = device != nullptr ? device->GetNativeVertexBufferPointer(handles.vertexBuffers[bufferIndex]) : 0;
}

void Mesh_CUSTOM_INTERNAL_CALL_GetNativeIndexBufferPtr(ScriptingObject* self, intptr_t* value)
{
    Mesh* mesh = MeshOrNull(self);
    RaiseNullReferenceIfNull(mesh);
    const MeshBufferHandles handles = GetBufferHandles(*mesh);
    GfxDevice* device = GetGfxDevice();
    *value = device != nullptr && handles.indexBuffer != nullptr ? device->GetNativeIndexBufferPointer(handles.indexBuffer) : 0;
}

void Mesh_CUSTOM_INTERNAL_get_bounds(Mesh& self, AABB* value)
{
    *value = self.GetLocalAABB();
}

void Mesh_CUSTOM_INTERNAL_set_bounds(Mesh& self, const AABB* value)
{
    self.SetBounds(*value);
}

void Mesh_CUSTOM_RecalculateBounds(Mesh& self)
{
    if (self.IsReadable())
        self.NotifyUsers();
    else
        LogNamedMeshError("Not allowed to call RecalculateBounds() on mesh '%s'", self);
}

void Mesh_CUSTOM_RecalculateNormals(Mesh& self)
{
    if (self.IsReadable())
        self.RecalculateNormals();
    else
        LogNamedMeshError("Not allowed to call RecalculateNormals() on mesh '%s'", self);
}

void Mesh_CUSTOM_Optimize(ScriptingObject*)
{
}

int32_t Mesh_CUSTOM_GetTopology(Mesh& self, int32_t submesh)
{
    if (!SubMeshInRange(self, submesh))
    {
        LogMeshError("Failed getting topology. Submesh index is out of bounds.");
        return kTopologyTriangles;
    }
    return self.GetSharedData().m_SubMeshes[submesh].topology;
}

int32_t Mesh_Get_Custom_PropVertexCount(Mesh& self)
{
    return static_cast<int32_t>(self.GetVertexCount());
}

int32_t Mesh_Get_Custom_PropSubMeshCount(Mesh& self)
{
    return static_cast<int32_t>(self.GetSubMeshCount());
}

void Mesh_Set_Custom_PropSubMeshCount(ScriptingObject* self, int32_t value)
{
    if (value < 0)
    {
        LogMeshError("subMeshCount can't be set to negative value");
        return;
    }
    Mesh* mesh = MeshOrNull(self);
    if (mesh == nullptr)
        RaiseNullReferenceExceptionEmpty();
    mesh->SetSubMeshCount(static_cast<uint32_t>(value), true);
}

uint32_t Mesh_CUSTOM_GetIndexStart(Mesh& self, int32_t submesh)
{
    if (!SubMeshInRange(self, submesh))
        RaiseIndexOutOfRangeException("Submesh index (%d) is out of bounds (0-%d)", submesh,
                                      static_cast<int32_t>(self.GetSubMeshCount()) - 1);
    // Indices are 16 bits.
    return self.GetSharedData().m_SubMeshes[submesh].firstByte / 2;
}

uint32_t Mesh_CUSTOM_GetIndexCount(Mesh& self, int32_t submesh)
{
    if (!SubMeshInRange(self, submesh))
        RaiseIndexOutOfRangeException("Submesh index (%d) is out of bounds (0-%d)", submesh,
                                      static_cast<int32_t>(self.GetSubMeshCount()) - 1);
    return self.GetSharedData().m_SubMeshes[submesh].indexCount;
}

void Mesh_CUSTOM_CombineMeshes(ScriptingObject* self, ScriptingObject* combine, uint8_t mergeSubMeshes, uint8_t useMatrices)
{
    Mesh* target = nullptr;
    {
        // The inputs are resolved (and may load) before the target is looked at; the list is gone
        // before a refusal raises.
        const uintptr_t count = GetScriptingArraySize(combine);
        dynamic_array<CombineInstance> instances(kMemTempAlloc);
        instances.resize(count);
        const ScriptingCombineInstance* elements = FirstElement<ScriptingCombineInstance>(combine);
        for (uintptr_t i = 0; i < count; ++i)
        {
            instances[i].mesh = ResolveCombineMesh(elements[i].meshInstanceID);
            instances[i].subMeshIndex = elements[i].subMeshIndex;
            instances[i].transform = elements[i].transform;
        }
        target = MeshOrNull(self);
        if (target != nullptr)
            CombineMeshes(instances.data(), instances.size(), *target, mergeSubMeshes != 0, useMatrices != 0);
    }
    if (target == nullptr)
        RaiseNullReferenceExceptionEmpty();
}

ScriptingObject* Mesh_Get_Custom_PropBoneWeights(Mesh& self)
{
    return NewArrayOf(GetCoreManagedClasses().boneWeight, self.GetSharedData().m_Skin);
}

void Mesh_Set_Custom_PropBoneWeights(ScriptingObject* self, ScriptingObject* value)
{
    const uint32_t count = static_cast<uint32_t>(GetScriptingArraySize(value));
    const BoneInfluence* first = FirstElement<BoneInfluence>(value);
    Mesh* mesh = MeshOrNull(self);
    if (mesh == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // Refused here, where the mesh can be named as the error's context; the mesh is unchanged.
    if (count != 0 && count != mesh->GetVertexCount())
        return LogMeshError("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                            "Mesh.vertices array.",
                            mesh->GetInstanceID());
    mesh->SetBoneWeights(first, count);
}

void Mesh_CUSTOM_GetBoneWeightsNonAllocImpl(Mesh& self, ScriptingObject* values)
{
    const dynamic_array<BoneInfluence>& skin = self.GetSharedData().m_Skin;
    FillList(values, GetCoreManagedClasses().boneWeight, sizeof(BoneInfluence), skin.data(), skin.size());
}

ScriptingObject* Mesh_Get_Custom_PropBindposes(Mesh& self)
{
    return NewArrayOf(GetCoreManagedClasses().matrix4x4, self.GetSharedData().m_BindPose);
}

void Mesh_Set_Custom_PropBindposes(ScriptingObject* self, ScriptingObject* value)
{
    const uint32_t count = static_cast<uint32_t>(GetScriptingArraySize(value));
    const Matrix4x4f* first = FirstElement<Matrix4x4f>(value);
    Mesh* mesh = MeshOrNull(self);
    if (mesh == nullptr)
        RaiseNullReferenceExceptionEmpty();
    mesh->SetBindposes(first, count);
}

int32_t Mesh_CUSTOM_GetBindposeCount(Mesh& self)
{
    return static_cast<int32_t>(self.GetSharedData().m_BindPose.size());
}

void Mesh_CUSTOM_GetBindposesNonAllocImpl(Mesh& self, ScriptingObject* values)
{
    const dynamic_array<Matrix4x4f>& poses = self.GetSharedData().m_BindPose;
    FillList(values, GetCoreManagedClasses().matrix4x4, sizeof(Matrix4x4f), poses.data(), poses.size());
}

void Mesh_CUSTOM_MarkDynamic(Mesh& self)
{
    if (self.IsReadable())
        self.MarkDynamic();
}

void Mesh_CUSTOM_UploadMeshData(Mesh& self, uint8_t markNoLongerReadable)
{
    if (self.IsReadable())
        self.UploadMeshData(markNoLongerReadable != 0);
}

int32_t Mesh_CUSTOM_GetBlendShapeIndex(ScriptingObject* self, ScriptingObject* blendShapeName)
{
    Mesh* mesh = nullptr;
    int32_t index = -1;
    {
        const std::string name = ScriptingStringToUtf8(blendShapeName);
        mesh = MeshOrNull(self);
        if (mesh != nullptr)
            index = mesh->GetBlendShapeData().FindChannelByName(name.c_str());
    }
    if (mesh == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return index;
}
