// The natives of ZanthEngine.Object (area 23). The generated entries check every required object
// argument (last first) before they call these; what may be null or destroyed arrives as the raw
// managed reference. Main thread, as scripts run.

#include "Runtime/BaseClasses/Cloning/CloneObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>
#include <string>

namespace
{
constexpr const char* kNotOnMainThread = "EnsureRunningOnMainThread can only be called from the main thread";
}

ScriptingObject* Object_CUSTOM_FindObjectsOfType(ScriptingObject* type)
{
    return FindAllObjectsOfType(type, kFindObjectsInScene);
}

ScriptingObject* Object_CUSTOM_FindSceneObjectsOfType(ScriptingObject* type)
{
    return FindAllObjectsOfType(type, kFindObjectsInScene);
}

ScriptingObject* Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObject* type)
{
    return FindAllObjectsOfType(type, kFindObjectsIncludingAssets);
}

void Object_CUSTOM_Destroy(ScriptingObject* obj, float t)
{
    DestroyDelayed(GetInstanceIDOfManagedObject(obj), t);
}

void Object_CUSTOM_DestroyObject(ScriptingObject* obj, float t)
{
    DestroyDelayed(GetInstanceIDOfManagedObject(obj), t);
}

void Object_CUSTOM_DestroyImmediate(ScriptingObject* obj, uint8_t allowDestroyingAssets)
{
    // Assets are never destroyed from scripts in the player, whatever the script asks.
    (void)allowDestroyingAssets;
    DestroyImmediateFromScript(GetScriptingObjectNativePointer(obj));
}

void Object_CUSTOM_DontDestroyOnLoad(ScriptingObject* target)
{
    Object* object = GetScriptingObjectNativePointer(target);
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    if (object != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(*object);
}

void Object_CUSTOM_EnsureRunningOnMainThread()
{
    if (!CurrentThreadIsMainThread())
        RaiseZanthException("%s", kNotOnMainThread);
}

int32_t Object_CUSTOM_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return static_cast<int32_t>(Object::GetOffsetOfInstanceIDInCPlusPlusObject());
}

int32_t Object_Get_Custom_PropHideFlags(Object& self)
{
    return static_cast<int32_t>(self.GetHideFlags());
}

void Object_Set_Custom_PropHideFlags(Object& self, int32_t value)
{
    self.SetHideFlags(static_cast<uint32_t>(value));
}

ScriptingObject* Object_Get_Custom_PropName(Object& self)
{
    return ScriptingStringNew(self.GetName());
}

void Object_Set_Custom_PropName(Object& self, ScriptingObject* value)
{
    ScriptingObjectRef name;
    StoreScriptingObjectRef(name, value);
    self.SetName(ScriptingStringToCpp(name).c_str());
}

ScriptingObject* Object_CUSTOM_ToString(ScriptingObject* self)
{
    const std::string text = ObjectToString(GetScriptingObjectNativePointer(self));
    return ScriptingStringNewLength(text.data(), text.size());
}

ScriptingObject* Object_CUSTOM_Internal_CloneSingle(Object& data)
{
    return GetManagedWrapper(DuplicateObject(data));
}

ScriptingObject* Object_CUSTOM_Internal_CloneSingleWithParent(Object& data, Transform& parent, uint8_t worldPositionStays)
{
    return GetManagedWrapper(DuplicateObjectWithParent(data, parent, worldPositionStays != 0));
}

ScriptingObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(Object& data, const Vector3f* pos, const Quaternionf* rot)
{
    return GetManagedWrapper(InstantiateObject(data, *pos, *rot));
}

ScriptingObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingleWithParent(Object& data, Transform& parent,
                                                                                 const Vector3f* pos, const Quaternionf* rot)
{
    return GetManagedWrapper(InstantiateObjectWithParent(data, parent, *pos, *rot));
}

bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return DoesObjectWithInstanceIDExist(instanceID);
}
