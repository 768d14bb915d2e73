// The natives of area 47: billboard assets and renderers. Arrays are copied in one block both ways
// (the native and managed elements share their layout); lists are read and filled through the
// scripting list routines, which keep a backing array that is long enough and never read past it.
// A null array raises before the asset is looked at; nothing else is checked.
//
// Main thread, like every script.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{
// The parameter names of the array setters' refusals.
const char* const kImageTexCoordsParameter = "imageTexCoords";
const char* const kVerticesParameter = "vertices";
const char* const kIndicesParameter = "indices";

ScriptingClassPtr UInt16Class()
{
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    return registry != nullptr ? registry->m_CommonClasses.uInt16 : nullptr;
}

template<class T>
ScriptingObject* ArrayCopy(ScriptingClassPtr elementClass, const dynamic_array<T>& values)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(T), values.size());
    if (array != nullptr && !values.empty())
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

template<class T>
void WriteList(ScriptingArrayPtr items, int32_t count, void* userData)
{
    const T* source = static_cast<const T*>(userData);
    for (int32_t i = 0; i < count; ++i)
        memcpy(GetScriptingArrayElementPtr(items, static_cast<uintptr_t>(i), sizeof(T)), &source[i], sizeof(T));
}

template<class T>
void FillList(ScriptingObject* list, ScriptingClassPtr elementClass, const dynamic_array<T>& values)
{
    FillScriptingList(list, elementClass, static_cast<int32_t>(values.size()), &WriteList<T>,
                      const_cast<T*>(values.data()));
}

// The array's first element and length; a null array raises with the parameter's name.
template<class T>
const T* ArrayElements(ScriptingObject* array, const char* parameter, int32_t& count)
{
    if (array == nullptr)
        RaiseArgumentNullException(parameter);
    count = static_cast<int32_t>(GetScriptingArraySize(array));
    return count > 0 ? static_cast<const T*>(GetScriptingArrayElementPtr(array, 0, sizeof(T))) : nullptr;
}

// The list's elements in use, never more than its backing array holds; none for a null list.
template<class T>
const T* ListElements(ScriptingObject* list, int32_t& count)
{
    ScriptingListContents contents;
    count = 0;
    if (!ReadScriptingList(list, contents) || contents.items == nullptr || contents.count <= 0)
        return nullptr;
    count = contents.count;
    return static_cast<const T*>(GetScriptingArrayElementPtr(contents.items, 0, sizeof(T)));
}

ScriptingObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}
} // namespace

void BillboardAsset_CUSTOM_Internal_Create(ScriptingObject* obj)
{
    BillboardAsset* asset = new (NewWithLabel(sizeof(BillboardAsset), kMemBaseObject, 16, __FILE__, __LINE__))
        BillboardAsset(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(asset);
    asset->ResetToDefaults();
    asset->AfterLoad(kAfterLoadCreatedByCode);
    BindManagedWrapper(obj, asset);
}

float BillboardAsset_Get_Custom_PropWidth(BillboardAsset& self)
{
    return self.GetWidth();
}

void BillboardAsset_Set_Custom_PropWidth(BillboardAsset& self, float value)
{
    self.SetWidth(value);
}

float BillboardAsset_Get_Custom_PropHeight(BillboardAsset& self)
{
    return self.GetHeight();
}

void BillboardAsset_Set_Custom_PropHeight(BillboardAsset& self, float value)
{
    self.SetHeight(value);
}

float BillboardAsset_Get_Custom_PropBottom(BillboardAsset& self)
{
    return self.GetBottom();
}

void BillboardAsset_Set_Custom_PropBottom(BillboardAsset& self, float value)
{
    self.SetBottom(value);
}

int32_t BillboardAsset_Get_Custom_PropImageCount(BillboardAsset& self)
{
    return self.GetImageCount();
}

int32_t BillboardAsset_Get_Custom_PropVertexCount(BillboardAsset& self)
{
    return self.GetVertexCount();
}

int32_t BillboardAsset_Get_Custom_PropIndexCount(BillboardAsset& self)
{
    return self.GetIndexCount();
}

ScriptingObject* BillboardAsset_Get_Custom_PropMaterial(BillboardAsset& self)
{
    return WrapperOrNull(static_cast<Object*>(self.GetMaterial()));
}

// The value's id is taken before the asset is looked at; no class test.
void BillboardAsset_Set_Custom_PropMaterial(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t material = GetInstanceIDOfManagedObject(value);
    BillboardAsset& asset = NativeObjectOrRaise<BillboardAsset>(self);
    if (asset.GetMaterialID() != material)
        asset.SetMaterialID(material);
}

ScriptingObject* BillboardAsset_CUSTOM_GetImageTexCoords(BillboardAsset& self)
{
    return ArrayCopy(GetCoreManagedClasses().vector4, self.GetData().imageTexCoords);
}

void BillboardAsset_CUSTOM_GetImageTexCoordsInternal(BillboardAsset& self, ScriptingObject* imageTexCoords)
{
    FillList(imageTexCoords, GetCoreManagedClasses().vector4, self.GetData().imageTexCoords);
}

void BillboardAsset_CUSTOM_SetImageTexCoords(ScriptingObject* self, ScriptingObject* imageTexCoords)
{
    int32_t count = 0;
    const Vector4f* elements = ArrayElements<Vector4f>(imageTexCoords, kImageTexCoordsParameter, count);
    NativeObjectOrRaise<BillboardAsset>(self).SetImageTexCoords(elements, count);
}

void BillboardAsset_CUSTOM_SetImageTexCoordsInternalList(ScriptingObject* self, ScriptingObject* imageTexCoords)
{
    int32_t count = 0;
    const Vector4f* elements = ListElements<Vector4f>(imageTexCoords, count);
    NativeObjectOrRaise<BillboardAsset>(self).SetImageTexCoords(elements, count);
}

ScriptingObject* BillboardAsset_CUSTOM_GetVertices(BillboardAsset& self)
{
    return ArrayCopy(GetCoreManagedClasses().vector2, self.GetData().vertices);
}

void BillboardAsset_CUSTOM_GetVerticesInternal(BillboardAsset& self, ScriptingObject* vertices)
{
    FillList(vertices, GetCoreManagedClasses().vector2, self.GetData().vertices);
}

void BillboardAsset_CUSTOM_SetVertices(ScriptingObject* self, ScriptingObject* vertices)
{
    int32_t count = 0;
    const Vector2f* elements = ArrayElements<Vector2f>(vertices, kVerticesParameter, count);
    NativeObjectOrRaise<BillboardAsset>(self).SetVertices(elements, count);
}

void BillboardAsset_CUSTOM_SetVerticesInternalList(ScriptingObject* self, ScriptingObject* vertices)
{
    int32_t count = 0;
    const Vector2f* elements = ListElements<Vector2f>(vertices, count);
    NativeObjectOrRaise<BillboardAsset>(self).SetVertices(elements, count);
}

ScriptingObject* BillboardAsset_CUSTOM_GetIndices(BillboardAsset& self)
{
    return ArrayCopy(UInt16Class(), self.GetData().indices);
}

void BillboardAsset_CUSTOM_GetIndicesInternal(BillboardAsset& self, ScriptingObject* indices)
{
    FillList(indices, UInt16Class(), self.GetData().indices);
}

void BillboardAsset_CUSTOM_SetIndices(ScriptingObject* self, ScriptingObject* indices)
{
    int32_t count = 0;
    const uint16_t* elements = ArrayElements<uint16_t>(indices, kIndicesParameter, count);
    NativeObjectOrRaise<BillboardAsset>(self).SetIndices(elements, count);
}

void BillboardAsset_CUSTOM_SetIndicesInternalList(ScriptingObject* self, ScriptingObject* indices)
{
    int32_t count = 0;
    const uint16_t* elements = ListElements<uint16_t>(indices, count);
    NativeObjectOrRaise<BillboardAsset>(self).SetIndices(elements, count);
}

// The checks run in the order asset, camera, property block.
void BillboardAsset_CUSTOM_MakeMaterialProperties(ScriptingObject* self, ScriptingObject* properties, ScriptingObject* camera)
{
    BillboardAsset& asset = NativeObjectOrRaise<BillboardAsset>(self);
    Camera& view = NativeObjectOrRaise<Camera>(camera);
    ShaderPropertySheet& sheet = NativeRecordOrRaise<ShaderPropertySheet>(properties);
    MakeBillboardMaterialProperties(sheet, view, asset.GetData());
}

ScriptingObject* BillboardRenderer_Get_Custom_PropBillboard(BillboardRenderer& self)
{
    return WrapperOrNull(self.GetBillboard());
}

void BillboardRenderer_Set_Custom_PropBillboard(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t billboard = GetInstanceIDOfManagedObject(value);
    NativeObjectOrRaise<BillboardRenderer>(self).SetBillboard(billboard);
}
