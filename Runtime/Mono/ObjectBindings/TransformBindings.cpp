#include "Runtime/Mono/ObjectBindings/TransformBindings.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr const char* kChildOutOfBoundsMessage = "Transform child out of bounds";
constexpr const char* kCapacityBelowCountFormat =
    "Changing desired transform hierarchy capacity (%i) to the current transform count (%i)";

// The index SetAsLastSibling asks for: clamped to the last place, and never "already there".
constexpr uint32_t kLastSiblingIndex = 2147483647u;
// A look-at target closer than this to the transform gives no direction to turn to.
constexpr float kLookAtMinimumDistance = 1e-5f;

ScriptingObjectPtr WrapperOf(Transform* transform);
Transform* OptionalTransform(ScriptingObjectPtr wrapper);
bool IsSameLiveObject(const Object* object, int32_t instanceID);
}

void Transform_CUSTOM_INTERNAL_get_position(Transform& self, Vector3f* value)
{
    const Vector3f result = self.GetPosition();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_set_position(Transform& self, const Vector3f* value)
{
    self.SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(Transform& self, Vector3f* value)
{
    const Vector3f result = self.GetLocalPosition();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_set_localPosition(Transform& self, const Vector3f* value)
{
    self.SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_CALL_GetLocalEulerAngles(Transform& self, int32_t order, Vector3f* value)
{
    const Vector3f result = self.GetLocalEulerAngles(order);
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_SetLocalEulerAngles(Transform& self, const Vector3f* euler, int32_t order)
{
    self.SetLocalEulerAngles(*euler, order);
}

void Transform_CUSTOM_INTERNAL_get_rotation(Transform& self, Quaternionf* value)
{
    const Quaternionf result = self.GetRotation();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_set_rotation(Transform& self, const Quaternionf* value)
{
    self.SetRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(Transform& self, Quaternionf* value)
{
    const Quaternionf result = self.GetLocalRotation();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_set_localRotation(Transform& self, const Quaternionf* value)
{
    self.SetLocalRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localScale(Transform& self, Vector3f* value)
{
    const Vector3f result = self.GetLocalScale();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_set_localScale(Transform& self, const Vector3f* value)
{
    self.SetLocalScale(*value);
}

ScriptingObject* Transform_Get_Custom_PropParentInternal(Transform& self)
{
    return WrapperOf(self.GetParent());
}

void Transform_Set_Custom_PropParentInternal(Transform& self, ScriptingObject* parent)
{
    self.SetParent(OptionalTransform(parent), KeepWorldPose);
}

void Transform_CUSTOM_SetParent(Transform& self, ScriptingObject* parent, uint8_t worldPositionStays)
{
    self.SetParent(OptionalTransform(parent), worldPositionStays != 0 ? KeepWorldPose : KeepLocalPose);
}

void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(Transform& self, Matrix4x4f* value)
{
    const Matrix4x4f result = self.GetWorldToLocalMatrix();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(Transform& self, Matrix4x4f* value)
{
    const Matrix4x4f result = self.GetLocalToWorldMatrix();
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal(Transform& self, const Vector3f* axis, float angle)
{
    self.RotateAround(*axis, angle);
}

void Transform_CUSTOM_INTERNAL_CALL_LookAt(Transform& self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    const Vector3f position = self.GetPosition();
    const Vector3f forward(worldPosition->x - position.x, worldPosition->y - position.y, worldPosition->z - position.z);
    // A direction that is not a number would pass the basis test and store a rotation of NaNs.
    if (!std::isfinite(forward.x) || !std::isfinite(forward.y) || !std::isfinite(forward.z))
        return;
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (!LookRotationToQuaternion(forward, *worldUp, rotation))
    {
        // No basis from this up vector (parallel to the direction, or zero): turn the forward axis
        // onto the direction the shortest way, unless there is no direction at all.
        const float distance = Magnitude(forward);
        if (!(distance > kLookAtMinimumDistance))
            return;
        rotation = QuaternionFromToRotationUnchecked(Vector3f(0.0f, 0.0f, 1.0f), forward / distance);
    }
    self.SetRotation(rotation);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(Transform& self, const Vector3f* direction, Vector3f* value)
{
    const Vector3f result = self.TransformDirection(*direction);
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(Transform& self, const Vector3f* direction, Vector3f* value)
{
    const Vector3f result = self.InverseTransformDirection(*direction);
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_TransformVector(Transform& self, const Vector3f* vector, Vector3f* value)
{
    const Vector3f result = self.TransformVector(*vector);
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformVector(Transform& self, const Vector3f* vector, Vector3f* value)
{
    const Vector3f result = self.InverseTransformVector(*vector);
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(Transform& self, const Vector3f* point, Vector3f* value)
{
    const Vector3f result = self.TransformPoint(*point);
    *value = result;
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(Transform& self, const Vector3f* point, Vector3f* value)
{
    const Vector3f result = self.InverseTransformPoint(*point);
    *value = result;
}

ScriptingObject* Transform_Get_Custom_PropRoot(Transform& self)
{
    return WrapperOf(self.GetRoot());
}

int32_t Transform_Get_Custom_PropChildCount(Transform& self)
{
    return static_cast<int32_t>(self.GetChildrenCount());
}

void Transform_CUSTOM_DetachChildren(Transform& self)
{
    // Each move runs script handlers, which may destroy self or reorder its children, so the list
    // is read afresh after every move and self is looked up again by id. A child the hierarchy
    // refuses to move keeps its place; the pass steps over it, so it ends even when every child
    // is refused (as while self's game object is being activated).
    const int32_t selfID = self.GetInstanceID();
    size_t next = 0;
    while (next < self.GetChildrenCount())
    {
        Transform* child = self.GetChild(next);
        const int32_t childID = child->GetInstanceID();
        const bool moved = child->SetParent(nullptr, KeepWorldPose);
        if (!IsSameLiveObject(&self, selfID))
            return;
        if (!moved && next < self.GetChildrenCount() && self.GetChild(next) == child &&
            IsSameLiveObject(child, childID))
            ++next;
    }
}

void Transform_CUSTOM_SetAsFirstSibling(Transform& self)
{
    self.SetSiblingIndex(0, true);
}

void Transform_CUSTOM_SetAsLastSibling(Transform& self)
{
    self.SetSiblingIndex(kLastSiblingIndex, true);
}

void Transform_CUSTOM_SetSiblingIndex(Transform& self, int32_t index)
{
    self.SetSiblingIndex(static_cast<uint32_t>(index), true);
}

int32_t Transform_CUSTOM_GetSiblingIndex(Transform& self)
{
    return self.GetSiblingIndex();
}

ScriptingObject* Transform_CUSTOM_Find(Transform& self, ScriptingObject* name)
{
    ScriptingObjectRef holder;
    StoreScriptingObjectRef(holder, name);
    Transform* found = nullptr;
    {
        const std::string path = ScriptingStringToCpp(holder);
        // The hierarchy answers an empty path with the transform itself; scripts asking for no name
        // find nothing.
        if (!path.empty())
            found = self.Find(path.c_str(), false);
    }
    return WrapperOf(found);
}

void Transform_CUSTOM_INTERNAL_get_lossyScale(Transform& self, Vector3f* value)
{
    const Vector3f result = self.GetLossyScale();
    *value = result;
}

bool Transform_CUSTOM_IsChildOf(Transform& self, Transform& parent)
{
    return self.IsChildOf(&parent);
}

bool Transform_Get_Custom_PropHasChanged(Transform& self)
{
    return self.GetHasChanged();
}

void Transform_Set_Custom_PropHasChanged(Transform& self, uint8_t value)
{
    self.SetHasChanged(value != 0);
}

void Transform_CUSTOM_INTERNAL_CALL_RotateAround(Transform& self, const Vector3f* axis, float angle)
{
    self.RotateAround(*axis, angle);
}

void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(Transform& self, const Vector3f* axis, float angle)
{
    self.RotateAroundLocal(*axis, angle);
}

ScriptingObject* Transform_CUSTOM_GetChild(Transform& self, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= self.GetChildrenCount())
        RaiseZanthException("%s", kChildOutOfBoundsMessage);
    return WrapperOf(self.GetChild(static_cast<size_t>(index)));
}

int32_t Transform_CUSTOM_GetChildCount(Transform& self)
{
    return static_cast<int32_t>(self.GetChildrenCount());
}

int32_t Transform_Get_Custom_PropHierarchyCapacity(Transform& self)
{
    return static_cast<int32_t>(self.GetHierarchyCapacity());
}

void Transform_Set_Custom_PropHierarchyCapacity(Transform& self, int32_t capacity)
{
    // Compared as written: a negative request is below any count.
    const int64_t count = self.GetHierarchyCount();
    int64_t used = capacity;
    if (count > used)
    {
        char message[160];
        snprintf(message, sizeof(message), kCapacityBelowCountFormat, static_cast<int>(capacity), static_cast<int>(count));
        EmitLogMessage(message, 0, "", 0, kLogModeWarning, self.GetInstanceID(), 0, 0);
        used = count;
    }
    self.SetHierarchyCapacity(static_cast<uint32_t>(used));
}

int32_t Transform_Get_Custom_PropHierarchyCount(Transform& self)
{
    return static_cast<int32_t>(self.GetHierarchyCount());
}

namespace
{
// Scripts ask for transforms far more often than wrappers are made: the one the transform keeps is
// the answer, and the general path runs only for a transform that has none yet.
ScriptingObjectPtr WrapperOf(Transform* transform)
{
    if (transform == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = transform->GetCachedScriptingObject())
        return cached;
    return GetManagedWrapper(transform);
}

Transform* OptionalTransform(ScriptingObjectPtr wrapper)
{
    return static_cast<Transform*>(GetScriptingObjectNativePointer(wrapper));
}

// Script handlers may destroy an object outright; one whose id no longer leads to it is gone. Objects
// outside the object table (id 0) cannot be looked up and count as alive.
bool IsSameLiveObject(const Object* object, int32_t instanceID)
{
    return instanceID == 0 || Object::FindByInstanceID(instanceID) == object;
}
}
