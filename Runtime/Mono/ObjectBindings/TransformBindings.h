#pragma once
// The bodies of the ZanthEngine.Transform bindings (area 29). The generated entries check every
// `Transform&` parameter before the body runs (the later one first, self last), raising
// NullReferenceException with an empty message for a null wrapper or a destroyed object, so a body
// always holds live transforms and changes nothing before those checks. Value types come in and go
// out by address; a result is computed into a local first, so an output may share storage with an
// input. Transforms go out as their wrappers: the cached one when the transform has it, a new one
// only when it has none. Other object arguments (a parent) may be null or destroyed and then mean
// no object.
//
// Main thread (the thread that runs scripts); no locks beyond what making a wrapper takes.

#include <cstdint>

class Transform;
struct Matrix4x4f;
struct Quaternionf;
struct ScriptingObject;
struct Vector3f;

// Positions and rotations.
void Transform_CUSTOM_INTERNAL_get_position(Transform& self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_position(Transform& self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localPosition(Transform& self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localPosition(Transform& self, const Vector3f* value);
// Degrees; the order is handed on as it arrives (another than 0-5 reads zero and sets nothing).
void Transform_CUSTOM_INTERNAL_CALL_GetLocalEulerAngles(Transform& self, int32_t order, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_SetLocalEulerAngles(Transform& self, const Vector3f* euler, int32_t order);
void Transform_CUSTOM_INTERNAL_get_rotation(Transform& self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_set_rotation(Transform& self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localRotation(Transform& self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_set_localRotation(Transform& self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localScale(Transform& self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localScale(Transform& self, const Vector3f* value);

// Parent and re-parenting. A null or destroyed parent makes self a root; a refused change leaves
// everything as it was and raises nothing.
ScriptingObject* Transform_Get_Custom_PropParentInternal(Transform& self);
void Transform_Set_Custom_PropParentInternal(Transform& self, ScriptingObject* parent);
void Transform_CUSTOM_SetParent(Transform& self, ScriptingObject* parent, uint8_t worldPositionStays);

// Matrices and rotations about axes (radians).
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(Transform& self, Matrix4x4f* value);
void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(Transform& self, Matrix4x4f* value);
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal(Transform& self, const Vector3f* axis, float angle);
// Turns self so that its forward axis points at the target; a target at self's own position (or a
// non-finite distance) changes nothing.
void Transform_CUSTOM_INTERNAL_CALL_LookAt(Transform& self, const Vector3f* worldPosition, const Vector3f* worldUp);

// Space conversions.
void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(Transform& self, const Vector3f* direction, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(Transform& self, const Vector3f* direction, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_TransformVector(Transform& self, const Vector3f* vector, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformVector(Transform& self, const Vector3f* vector, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(Transform& self, const Vector3f* point, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(Transform& self, const Vector3f* point, Vector3f* value);

// Root, children and sibling order.
ScriptingObject* Transform_Get_Custom_PropRoot(Transform& self);
int32_t Transform_Get_Custom_PropChildCount(Transform& self);
// Every child that can move becomes a root that keeps its world pose, first child first; a child
// that the hierarchy refuses to move stays, and the pass still ends.
void Transform_CUSTOM_DetachChildren(Transform& self);
void Transform_CUSTOM_SetAsFirstSibling(Transform& self);
void Transform_CUSTOM_SetAsLastSibling(Transform& self);
// Taken as unsigned: every negative index means the last place.
void Transform_CUSTOM_SetSiblingIndex(Transform& self, int32_t index);
int32_t Transform_CUSTOM_GetSiblingIndex(Transform& self);
// The path below self, inactive children included; null when nothing matches.
ScriptingObject* Transform_CUSTOM_Find(Transform& self, ScriptingObject* name);
void Transform_CUSTOM_INTERNAL_get_lossyScale(Transform& self, Vector3f* value);
// True when self is parent or lies below it.
bool Transform_CUSTOM_IsChildOf(Transform& self, Transform& parent);
bool Transform_Get_Custom_PropHasChanged(Transform& self);
void Transform_Set_Custom_PropHasChanged(Transform& self, uint8_t value);
void Transform_CUSTOM_INTERNAL_CALL_RotateAround(Transform& self, const Vector3f* axis, float angle);
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(Transform& self, const Vector3f* axis, float angle);
// ZanthException "Transform child out of bounds" for an index outside 0 .. child count - 1.
ScriptingObject* Transform_CUSTOM_GetChild(Transform& self, int32_t index);
int32_t Transform_CUSTOM_GetChildCount(Transform& self);

// The storage of self's hierarchy. A capacity below the number of transforms in it is raised to
// that number, with a warning.
int32_t Transform_Get_Custom_PropHierarchyCapacity(Transform& self);
void Transform_Set_Custom_PropHierarchyCapacity(Transform& self, int32_t capacity);
int32_t Transform_Get_Custom_PropHierarchyCount(Transform& self);
