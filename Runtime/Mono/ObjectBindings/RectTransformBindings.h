#pragma once
// The bodies of the ZanthEngine.RectTransform bindings and of
// ZanthEngine.DrivenRectTransformTracker::CanRecordModifications (area 51). As in the Transform
// bindings, the generated entries check self before a body runs (NullReferenceException with an
// empty message for a null wrapper or a destroyed object, also for the inert driven-property
// members), and values cross by address.
//
// The layout setters store nothing when both components lie within 10 units in the last place of
// the stored ones (+0 and -0 count as equal; values of opposite signs otherwise differ); any other
// value is stored whole and the rectangle brought up to date with messages. The getters of the
// layout fields read the stored values; only the rectangle's getter updates first.
//
// Main thread; no locks.

#include <cstdint>

class RectTransform;
struct Rectf;
struct ScriptingObject;
struct Vector2f;

bool DrivenRectTransformTracker_CUSTOM_CanRecordModifications();

void RectTransform_CUSTOM_INTERNAL_get_rect(RectTransform& self, Rectf* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(RectTransform& self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(RectTransform& self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(RectTransform& self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(RectTransform& self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(RectTransform& self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(RectTransform& self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(RectTransform& self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(RectTransform& self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_pivot(RectTransform& self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_pivot(RectTransform& self, const Vector2f* value);

// The player keeps no driven properties: the getters answer null and 0, the setters do nothing.
ScriptingObject* RectTransform_Get_Custom_PropDrivenByObject(RectTransform& self);
void RectTransform_Set_Custom_PropDrivenByObject(RectTransform& self, ScriptingObject* value);
int32_t RectTransform_Get_Custom_PropDrivenProperties(RectTransform& self);
void RectTransform_Set_Custom_PropDrivenProperties(RectTransform& self, int32_t value);
