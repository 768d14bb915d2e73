// The natives behind static batching: a combined mesh made from the vertices of many mesh
// instances, its triangles written one submesh per instance, and a stored mesh id turned back into
// a mesh. The managed StaticBatchingUtility groups the renderers and passes the instances of one
// combined mesh in its order; the geometry work is the mesh combining routines'. Nothing here
// raises.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshCombine.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace
{
// The managed StaticBatchMeshInstance as an array element.
struct ScriptingStaticBatchMeshInstance
{
    int32_t meshInstanceID;
    int32_t unused;
    int32_t streamsMeshInstanceID;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
static_assert(sizeof(ScriptingStaticBatchMeshInstance) == 108 &&
                  std::is_trivially_copyable<ScriptingStaticBatchMeshInstance>::value,
              "mesh instances cross as 108 bytes of plain values on every word size");

// The managed StaticBatchSubMeshInstance as an array element.
struct ScriptingStaticBatchSubMeshInstance
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    int32_t unused;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(ScriptingStaticBatchSubMeshInstance) == 80 &&
                  std::is_trivially_copyable<ScriptingStaticBatchSubMeshInstance>::value,
              "submesh instances cross as 80 bytes of plain values on every word size");

Mesh* ResolveMesh(int32_t instanceID)
{
    return ResolveStoredReferenceAs<Mesh>(instanceID, g_MeshClassRecord);
}

template <class T>
T ReadElement(ScriptingArrayPtr array, uintptr_t index)
{
    T element;
    memcpy(&element, GetScriptingArrayElementPtr(array, index, sizeof(T)), sizeof(T));
    return element;
}

// The offsets come from scripts: a record whose vertices would reach past the combined mesh, or
// past what 16-bit indices address, would make indices the mesh cannot draw.
bool VertexRangeFits(const Mesh& source, int32_t vertexOffset, uint32_t combinedVertexCount)
{
    if (vertexOffset < 0)
        return false;
    const uint64_t end = static_cast<uint64_t>(vertexOffset) + source.GetVertexCount();
    return end <= combinedVertexCount && end <= kMaxCombinedVertices;
}
} // namespace

ScriptingObject* CombineInstance_CUSTOM_InternalGetMesh(int32_t instanceID)
{
    return GetManagedWrapper(ResolveMesh(instanceID));
}

ScriptingObject* StaticBatchingUtility_CUSTOM_InternalCombineVertices(ScriptingObject* meshes, ScriptingObject* meshName)
{
    ScriptingObjectRef name;
    StoreScriptingObjectRef(name, meshName);
    const uintptr_t count = GetScriptingArraySize(meshes);
    dynamic_array<CombineInstance> records(kMemTempAlloc);
    records.resize(count);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const ScriptingStaticBatchMeshInstance element = ReadElement<ScriptingStaticBatchMeshInstance>(meshes, i);
        CombineInstance& record = records[i];
        record.mesh = ResolveMesh(element.meshInstanceID);
        record.streamsMesh = ResolveMesh(element.streamsMeshInstanceID);
        record.transform = element.transform;
        record.lightmapScaleOffset = element.lightmapScaleOffset;
        record.realtimeLightmapScaleOffset = element.realtimeLightmapScaleOffset;
    }

    Object* object = Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    object->ResetToDefaults();
    object->AfterLoad(kAfterLoadChangedInPlace);
    Mesh& combined = *static_cast<Mesh*>(object);
    const std::string text = ScriptingStringToCpp(name);
    CombineMeshVertices(records.data(), records.size(), text.c_str(), combined, true);
    return GetManagedWrapper(&combined);
}

void StaticBatchingUtility_CUSTOM_InternalCombineIndices(ScriptingObject* submeshes, ScriptingObject* combinedMesh)
{
    // Not tested by the managed caller either: a null or destroyed mesh is refused like any self.
    Mesh* combined = NativeObjectAs<Mesh>(combinedMesh, g_MeshClassRecord);
    if (combined == nullptr)
        RaiseNullReferenceExceptionEmpty();
    const uintptr_t count = GetScriptingArraySize(submeshes);
    const uint32_t combinedVertexCount = combined->GetVertexCount();
    dynamic_array<CombineInstance> records(kMemTempAlloc);
    records.resize(count);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const ScriptingStaticBatchSubMeshInstance element = ReadElement<ScriptingStaticBatchSubMeshInstance>(submeshes, i);
        CombineInstance& record = records[i];
        Mesh* source = ResolveMesh(element.meshInstanceID);
        record.mesh = source != nullptr && VertexRangeFits(*source, element.vertexOffset, combinedVertexCount) ? source : nullptr;
        record.vertexOffset = element.vertexOffset;
        record.subMeshIndex = element.subMeshIndex;
        record.transform = element.transform;
    }
    CombineMeshIndices(records.data(), records.size(), *combined, false, true);
    combined->SetIsReadable(false);
    combined->SetKeepIndices(true);
    combined->AfterLoad(kAfterLoadChangedInPlace);
}
