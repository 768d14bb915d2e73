// The natives of the managed Renderer, shared by every renderer kind: enabled state, shadow, probe
// and motion-vector settings, materials (shared, or the renderer's own instances made on first
// access), bounds and matrices, lightmaps, static batches, the per-renderer property block, sorting
// and the reflection probes that light it. Those taking `Renderer& self` are refused for a null or
// destroyed renderer by the generated entry; set_materials, set_sharedMaterials and
// GetPropertyBlock test their argument first and then the renderer themselves. A raise unwinds past
// these frames without running destructors, so nothing is allocated before the last test.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ReflectionProbeBlendList.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char kMaterialArrayNullMessage[] = "material array is null";
const char kDestPropertyBlockNullMessage[] = "dest property block is null";
const char kStaticBatchScaleOffsetWarning[] =
    "The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the "
    "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.";
const char kReflectionProbeListParameter[] = "result";

ScriptingClassPtr MaterialArrayClass()
{
    return ManagedClassForNativeType(&g_MaterialClassRecord);
}

// The renderer's own material list, not a kind's answer (a billboard answers with its asset's).
int StoredMaterialCount(const Renderer& self)
{
    return self.Renderer::GetMaterialCount();
}

ScriptingObjectPtr MaterialInstanceWrapper(Renderer& self, int index)
{
    return GetManagedWrapper(self.GetMaterialInstance(index, false));
}

// The list's contents replaced by the array's instance ids; a null or destroyed element is none.
void StoreMaterialArray(Renderer& self, ScriptingArrayPtr materials)
{
    const int count = static_cast<int>(GetScriptingArraySize(materials));
    self.SetMaterialCount(count);
    // A list that could not grow keeps the slots it has.
    const int stored = StoredMaterialCount(self) < count ? StoredMaterialCount(self) : count;
    for (int i = 0; i < stored; ++i)
        self.SetMaterialAt(GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(materials, i)), i);
}

void StoreFirstMaterial(Renderer& self, ScriptingObjectPtr material)
{
    const int count = StoredMaterialCount(self);
    self.SetMaterialCount(count >= 1 ? count : 1);
    if (StoredMaterialCount(self) >= 1)
        self.SetMaterialAt(GetInstanceIDOfManagedObject(material), 0);
}

Transform* ProbeAnchorTransform(const Renderer& self)
{
    Object* object = ResolveStoredReference(self.GetProbeAnchor());
    return object != nullptr && object->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(object) : nullptr;
}

} // namespace

bool Renderer_Get_Custom_PropEnabled(Renderer& self)
{
    return self.GetEnabled();
}

void Renderer_Set_Custom_PropEnabled(Renderer& self, uint8_t value)
{
    self.SetEnabled(value != 0);
}

int32_t Renderer_Get_Custom_PropShadowCastingMode(Renderer& self)
{
    return self.GetRendererData().castShadows;
}

void Renderer_Set_Custom_PropShadowCastingMode(Renderer& self, int32_t value)
{
    self.GetRendererData().castShadows = static_cast<uint8_t>(value) & 3;
}

bool Renderer_Get_Custom_PropCastShadows(Renderer& self)
{
    return self.GetRendererData().castShadows != 0;
}

void Renderer_Set_Custom_PropCastShadows(Renderer& self, uint8_t value)
{
    self.GetRendererData().castShadows = value != 0 ? 1 : 0;
}

bool Renderer_Get_Custom_PropReceiveShadows(Renderer& self)
{
    return self.GetRendererData().receiveShadows != 0;
}

void Renderer_Set_Custom_PropReceiveShadows(Renderer& self, uint8_t value)
{
    self.GetRendererData().receiveShadows = value != 0 ? 1 : 0;
}

int32_t Renderer_Get_Custom_PropMotionVectorGenerationMode(Renderer& self)
{
    return self.GetRendererData().motionVectors;
}

void Renderer_Set_Custom_PropMotionVectorGenerationMode(Renderer& self, int32_t value)
{
    self.SetMotionVectors(value);
}

int32_t Renderer_Get_Custom_PropLightProbeUsage(Renderer& self)
{
    return self.GetRendererData().lightProbeUsage;
}

void Renderer_Set_Custom_PropLightProbeUsage(Renderer& self, int32_t value)
{
    self.GetRendererData().lightProbeUsage = static_cast<uint8_t>(value) & 3;
}

bool Renderer_Get_Custom_PropUseLightProbes(Renderer& self)
{
    return self.GetRendererData().lightProbeUsage != 0;
}

void Renderer_Set_Custom_PropUseLightProbes(Renderer& self, uint8_t value)
{
    self.GetRendererData().lightProbeUsage = value != 0 ? kLightProbeUsageBlendProbes : kLightProbeUsageOff;
}

int32_t Renderer_Get_Custom_PropReflectionProbeUsage(Renderer& self)
{
    return self.GetRendererData().reflectionProbeUsage;
}

void Renderer_Set_Custom_PropReflectionProbeUsage(Renderer& self, int32_t value)
{
    self.GetRendererData().reflectionProbeUsage = static_cast<uint8_t>(value) & 3;
}

bool Renderer_Get_Custom_PropIsVisible(Renderer& self)
{
    return self.IsVisibleInScene();
}

ScriptingObject* Renderer_Get_Custom_PropMaterial(Renderer& self)
{
    return MaterialInstanceWrapper(self, 0);
}

ScriptingObject* Renderer_Get_Custom_PropMaterials(Renderer& self)
{
    const int count = self.GetMaterialCount();
    ScriptingArrayPtr array = CreateScriptingArray(MaterialArrayClass(), sizeof(ScriptingObjectPtr), count);
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        SetScriptingArrayElementRef(array, i, MaterialInstanceWrapper(self, i));
    return array;
}

ScriptingObject* Renderer_Get_Custom_PropSharedMaterial(Renderer& self)
{
    if (self.GetMaterialCount() == 0)
        return nullptr;
    return GetManagedWrapperFromInstanceID(self.GetMaterial(0));
}

ScriptingObject* Renderer_Get_Custom_PropSharedMaterials(Renderer& self)
{
    const int count = StoredMaterialCount(self);
    ScriptingArrayPtr array = CreateScriptingArray(MaterialArrayClass(), sizeof(ScriptingObjectPtr), count);
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapperFromInstanceID(self.Renderer::GetMaterial(i)));
    return array;
}

void Renderer_Set_Custom_PropMaterial(Renderer& self, ScriptingObject* value)
{
    StoreFirstMaterial(self, value);
}

void Renderer_Set_Custom_PropSharedMaterial(Renderer& self, ScriptingObject* value)
{
    StoreFirstMaterial(self, value);
}

void Renderer_Set_Custom_PropMaterials(ScriptingObject* self, ScriptingObject* value)
{
    if (value == nullptr)
        RaiseNullReferenceException(kMaterialArrayNullMessage);
    StoreMaterialArray(NativeObjectOrRaise<Renderer>(self), value);
}

void Renderer_Set_Custom_PropSharedMaterials(ScriptingObject* self, ScriptingObject* value)
{
    if (value == nullptr)
        RaiseNullReferenceException(kMaterialArrayNullMessage);
    StoreMaterialArray(NativeObjectOrRaise<Renderer>(self), value);
}

void Renderer_CUSTOM_INTERNAL_get_bounds(Renderer& self, AABB* value)
{
    GameObject* gameObject = self.GetGameObject();
    *value = gameObject != nullptr ? GetRendererWorldAABB(*gameObject) : self.GetWorldAABB();
}

void Renderer_CUSTOM_INTERNAL_get_worldToLocalMatrix(Renderer& self, Matrix4x4f* value)
{
    *value = self.GetWorldToLocalMatrix();
}

void Renderer_CUSTOM_INTERNAL_get_localToWorldMatrix(Renderer& self, Matrix4x4f* value)
{
    *value = self.GetLocalToWorldMatrix();
}

int32_t Renderer_Get_Custom_PropLightmapIndex(Renderer& self)
{
    return self.GetLightmapIndex(0);
}

void Renderer_Set_Custom_PropLightmapIndex(Renderer& self, int32_t value)
{
    self.SetLightmapIndex(value, 0);
}

int32_t Renderer_Get_Custom_PropRealtimeLightmapIndex(Renderer& self)
{
    return self.GetLightmapIndex(1);
}

void Renderer_Set_Custom_PropRealtimeLightmapIndex(Renderer& self, int32_t value)
{
    self.SetLightmapIndex(value, 1);
}

void Renderer_CUSTOM_INTERNAL_get_lightmapScaleOffset(Renderer& self, Vector4f* value)
{
    *value = self.GetLightmapST(0);
}

// The batch's lightmap UVs were written with the old values, so a new one cannot show.
void Renderer_CUSTOM_INTERNAL_set_lightmapScaleOffset(Renderer& self, const Vector4f* value)
{
    if (self.GetRendererData().staticBatchSubMeshCount != 0)
    {
        const GameObject* gameObject = self.GetGameObject();
        const std::string name = gameObject != nullptr ? gameObject->GetName() : "";
        std::string message(sizeof(kStaticBatchScaleOffsetWarning) + name.size(), '\0');
        const int length = snprintf(message.data(), message.size(), kStaticBatchScaleOffsetWarning, name.c_str());
        message.resize(length > 0 ? static_cast<size_t>(length) : 0);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, self.GetInstanceID(), 0, 0);
    }
    self.SetLightmapST(*value, 0);
}

void Renderer_CUSTOM_INTERNAL_get_realtimeLightmapScaleOffset(Renderer& self, Vector4f* value)
{
    *value = self.GetLightmapST(1);
}

void Renderer_CUSTOM_INTERNAL_set_realtimeLightmapScaleOffset(Renderer& self, const Vector4f* value)
{
    self.SetLightmapST(*value, 1);
}

ScriptingObject* Renderer_Get_Custom_PropStaticBatchRootTransform(Renderer& self)
{
    return GetManagedWrapperFromInstanceID(self.GetStaticBatchRoot());
}

void Renderer_Set_Custom_PropStaticBatchRootTransform(Renderer& self, ScriptingObject* value)
{
    self.SetStaticBatchRoot(GetInstanceIDOfManagedObject(value));
}

void Renderer_CUSTOM_SetStaticBatchInfo(Renderer& self, int32_t firstSubMesh, int32_t subMeshCount)
{
    self.SetStaticBatchInfo(static_cast<uint16_t>(firstSubMesh), static_cast<uint16_t>(subMeshCount));
}

int32_t Renderer_Get_Custom_PropStaticBatchIndex(Renderer& self)
{
    return self.GetStaticBatchMeshID();
}

bool Renderer_Get_Custom_PropIsPartOfStaticBatch(Renderer& self)
{
    return self.GetRendererData().staticBatchSubMeshCount != 0;
}

ScriptingObject* Renderer_Get_Custom_PropLightProbeProxyVolumeOverride(Renderer& self)
{
    return GetManagedWrapperFromInstanceID(self.GetLightProbeVolumeOverride());
}

void Renderer_Set_Custom_PropLightProbeProxyVolumeOverride(Renderer& self, ScriptingObject* value)
{
    self.SetLightProbeVolumeOverride(GetInstanceIDOfManagedObject(value));
}

ScriptingObject* Renderer_Get_Custom_PropProbeAnchor(Renderer& self)
{
    return GetManagedWrapperFromInstanceID(self.GetProbeAnchor());
}

void Renderer_Set_Custom_PropProbeAnchor(Renderer& self, ScriptingObject* value)
{
    self.SetProbeAnchor(GetInstanceIDOfManagedObject(value));
}

void Renderer_CUSTOM_SetPropertyBlock(Renderer& self, ScriptingObject* properties)
{
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(properties));
    if (sheet == nullptr)
    {
        self.ClearPropertyBlock();
        return;
    }
    sheet->ComputeHash();
    self.SetPropertyBlock(*sheet);
}

void Renderer_CUSTOM_GetPropertyBlock(ScriptingObject* self, ScriptingObject* dest)
{
    ShaderPropertySheet* destination = static_cast<ShaderPropertySheet*>(GetScriptingRecordPointer(dest));
    if (destination == nullptr)
        RaiseNullReferenceException(kDestPropertyBlockNullMessage);
    Renderer& renderer = NativeObjectOrRaise<Renderer>(self);
    if (const ShaderPropertySheet* custom = renderer.GetCustomProperties())
        destination->CopyFrom(*custom);
    else
        destination->Clear(true);
}

int32_t Renderer_Get_Custom_PropSortingLayerID(Renderer& self)
{
    return self.GetSortingLayerID();
}

void Renderer_Set_Custom_PropSortingLayerID(Renderer& self, int32_t value)
{
    self.SetSortingLayerID(value);
}

ScriptingObject* Renderer_Get_Custom_PropSortingLayerName(Renderer& self)
{
    const InlineString name = self.GetSortingLayerName();
    return NewScriptingStringOrEmpty(name.c_str(), name.size());
}

void Renderer_Set_Custom_PropSortingLayerName(Renderer& self, ScriptingObject* value)
{
    ScriptingObjectRef holder;
    const std::string text = ScriptingStringToCpp(StoreScriptingObjectRef(holder, value));
    self.SetSortingLayerName(InlineString(text.c_str(), text.size(), kMemString));
}

int32_t Renderer_Get_Custom_PropSortingOrder(Renderer& self)
{
    return self.GetSortingOrder();
}

void Renderer_Set_Custom_PropSortingOrder(Renderer& self, int32_t value)
{
    self.SetSortingOrder(static_cast<int16_t>(static_cast<uint16_t>(value)));
}

void Renderer_CUSTOM_GetClosestReflectionProbesInternal(Renderer& self, ScriptingObject* result)
{
    if (result == nullptr)
        RaiseArgumentNullException(kReflectionProbeListParameter);
    const int usage = self.GetRendererData().reflectionProbeUsage;
    Transform* anchor = ProbeAnchorTransform(self);
    GameObject* gameObject = self.GetGameObject();
    const AABB bounds = gameObject != nullptr ? GetRendererWorldAABB(*gameObject) : self.GetWorldAABB();

    dynamic_array<ReflectionProbeBlendEntry> entries(kMemTempAlloc);
    if (const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->GetClosestProbes(bounds, anchor, usage, entries);

    FillReflectionProbeBlendList(result, entries);
}
