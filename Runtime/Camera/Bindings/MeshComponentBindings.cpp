// The natives of the managed MeshFilter, MeshRenderer and SkinnedMeshRenderer: their meshes (a
// filter's own instance or the shared one), the additional vertex streams, the bones and root bone,
// the skinning settings, bounds, baking and blend-shape weights. Those taking the component as `T&`
// are refused for a null or destroyed one by the generated entry; set_bones converts its array and
// BakeMesh tests its target before the component. A raise unwinds past these frames without running
// destructors, so nothing is allocated before the last test.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace
{
Mesh* MeshArgument(ScriptingObjectPtr mesh)
{
    return NativeObjectAs<Mesh>(mesh, g_MeshClassRecord);
}
} // namespace

ScriptingObject* MeshFilter_Get_Custom_PropMesh(MeshFilter& self)
{
    return GetManagedWrapper(self.GetInstantiatedMesh());
}

void MeshFilter_Set_Custom_PropMesh(MeshFilter& self, ScriptingObject* value)
{
    self.SetMesh(MeshArgument(value));
}

ScriptingObject* MeshFilter_Get_Custom_PropSharedMesh(MeshFilter& self)
{
    return GetManagedWrapperFromInstanceID(self.GetMeshReference());
}

void MeshFilter_Set_Custom_PropSharedMesh(MeshFilter& self, ScriptingObject* value)
{
    self.SetSharedMesh(GetInstanceIDOfManagedObject(value));
}

ScriptingObject* MeshRenderer_Get_Custom_PropAdditionalVertexStreams(MeshRenderer& self)
{
    return GetManagedWrapper(self.GetAdditionalVertexStreams());
}

void MeshRenderer_Set_Custom_PropAdditionalVertexStreams(MeshRenderer& self, ScriptingObject* value)
{
    self.SetAdditionalVertexStreams(MeshArgument(value));
}

// A bone that no longer resolves to a transform (a destroyed one) reads as null at its place.
ScriptingObject* SkinnedMeshRenderer_Get_Custom_PropBones(SkinnedMeshRenderer& self)
{
    const dynamic_array<int32_t>& bones = self.GetBones();
    ScriptingArrayPtr array =
        CreateScriptingArray(ManagedClassForNativeType(&g_TransformClassRecord), sizeof(ScriptingObjectPtr), bones.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < bones.size(); ++i)
    {
        Transform* bone = ResolveStoredReferenceAs<Transform>(bones[i], g_TransformClassRecord);
        SetScriptingArrayElementRef(array, i, GetManagedWrapper(bone));
    }
    return array;
}

void SkinnedMeshRenderer_Set_Custom_PropBones(ScriptingObject* self, ScriptingObject* value)
{
    // The renderer is looked at before the list is made, so that a raise leaves nothing behind;
    // reading the array first changes nothing a script could see.
    if (GetScriptingObjectNativePointer(self) == nullptr)
        RaiseNullReferenceExceptionEmpty();
    SkinnedMeshRenderer& renderer = NativeObjectOrRaise<SkinnedMeshRenderer>(self);
    const uintptr_t count = GetScriptingArraySize(value);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_uninitialized(count);
    const size_t made = ids.size();
    for (size_t i = 0; i < made; ++i)
        ids[i] = GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(value, i));
    renderer.SetBones(ids.data(), made);
}

ScriptingObject* SkinnedMeshRenderer_Get_Custom_PropRootBone(SkinnedMeshRenderer& self)
{
    return GetManagedWrapper(self.GetRootBone());
}

void SkinnedMeshRenderer_Set_Custom_PropRootBone(SkinnedMeshRenderer& self, ScriptingObject* value)
{
    self.SetRootBone(NativeObjectAs<Transform>(value, g_TransformClassRecord));
}

int32_t SkinnedMeshRenderer_Get_Custom_PropQuality(SkinnedMeshRenderer& self)
{
    return self.GetQuality();
}

void SkinnedMeshRenderer_Set_Custom_PropQuality(SkinnedMeshRenderer& self, int32_t value)
{
    self.SetQuality(value);
}

ScriptingObject* SkinnedMeshRenderer_Get_Custom_PropSharedMesh(SkinnedMeshRenderer& self)
{
    return GetManagedWrapper(ResolveStoredReferenceAs<Mesh>(self.GetMeshReference(), g_MeshClassRecord));
}

void SkinnedMeshRenderer_Set_Custom_PropSharedMesh(SkinnedMeshRenderer& self, ScriptingObject* value)
{
    self.SetMesh(MeshArgument(value));
}

bool SkinnedMeshRenderer_Get_Custom_PropUpdateWhenOffscreen(SkinnedMeshRenderer& self)
{
    return self.GetUpdateWhenOffscreen();
}

void SkinnedMeshRenderer_Set_Custom_PropUpdateWhenOffscreen(SkinnedMeshRenderer& self, uint8_t value)
{
    self.SetUpdateWhenOffscreen(value != 0);
}

bool SkinnedMeshRenderer_Get_Custom_PropSkinnedMotionVectors(SkinnedMeshRenderer& self)
{
    return self.GetSkinnedMotionVectors();
}

void SkinnedMeshRenderer_Set_Custom_PropSkinnedMotionVectors(SkinnedMeshRenderer& self, uint8_t value)
{
    self.SetSkinnedMotionVectors(value != 0);
}

void SkinnedMeshRenderer_CUSTOM_INTERNAL_get_localBounds(SkinnedMeshRenderer& self, AABB* value)
{
    *value = self.GetLocalAABB();
}

void SkinnedMeshRenderer_CUSTOM_INTERNAL_set_localBounds(SkinnedMeshRenderer& self, const AABB* value)
{
    self.SetLocalAABB(*value);
}

void SkinnedMeshRenderer_CUSTOM_BakeMesh(ScriptingObject* self, ScriptingObject* mesh)
{
    Mesh* target = MeshArgument(mesh);
    if (target == nullptr)
        RaiseNullReferenceExceptionEmpty();
    NativeObjectOrRaise<SkinnedMeshRenderer>(self).BakeMesh(target);
}

float SkinnedMeshRenderer_CUSTOM_GetBlendShapeWeight(SkinnedMeshRenderer& self, int32_t index)
{
    return self.GetBlendShapeWeight(static_cast<uint32_t>(index));
}

void SkinnedMeshRenderer_CUSTOM_SetBlendShapeWeight(SkinnedMeshRenderer& self, int32_t index, float value)
{
    self.SetBlendShapeWeight(static_cast<uint32_t>(index), value);
}
