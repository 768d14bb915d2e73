#include "Runtime/Mono/ObjectBindings/RectTransformBindings.h"

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Transform/RectTransform.h"

bool DrivenRectTransformTracker_CUSTOM_CanRecordModifications()
{
    return true;
}

void RectTransform_CUSTOM_INTERNAL_get_rect(RectTransform& self, Rectf* value)
{
    const Rectf result = self.GetRect();
    *value = result;
}

void RectTransform_CUSTOM_INTERNAL_get_anchorMin(RectTransform& self, Vector2f* value)
{
    *value = self.GetAnchorMin();
}

void RectTransform_CUSTOM_INTERNAL_set_anchorMin(RectTransform& self, const Vector2f* value)
{
    self.SetAnchorMin(*value);
}

void RectTransform_CUSTOM_INTERNAL_get_anchorMax(RectTransform& self, Vector2f* value)
{
    *value = self.GetAnchorMax();
}

void RectTransform_CUSTOM_INTERNAL_set_anchorMax(RectTransform& self, const Vector2f* value)
{
    self.SetAnchorMax(*value);
}

void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(RectTransform& self, Vector2f* value)
{
    *value = self.GetAnchoredPosition();
}

void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(RectTransform& self, const Vector2f* value)
{
    self.SetAnchoredPosition(*value);
}

void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(RectTransform& self, Vector2f* value)
{
    *value = self.GetSizeDelta();
}

void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(RectTransform& self, const Vector2f* value)
{
    self.SetSizeDelta(*value);
}

void RectTransform_CUSTOM_INTERNAL_get_pivot(RectTransform& self, Vector2f* value)
{
    *value = self.GetPivot();
}

void RectTransform_CUSTOM_INTERNAL_set_pivot(RectTransform& self, const Vector2f* value)
{
    self.SetPivot(*value);
}

ScriptingObject* RectTransform_Get_Custom_PropDrivenByObject(RectTransform& self)
{
    return GetManagedWrapper(self.GetDrivenByObject());
}

void RectTransform_Set_Custom_PropDrivenByObject(RectTransform& self, ScriptingObject* value)
{
    // Any object, live, destroyed or none, is accepted and has no effect.
    self.SetDrivenByObject(GetScriptingObjectNativePointer(value));
}

int32_t RectTransform_Get_Custom_PropDrivenProperties(RectTransform& self)
{
    return self.GetDrivenProperties();
}

void RectTransform_Set_Custom_PropDrivenProperties(RectTransform& self, int32_t value)
{
    self.SetDrivenProperties(value);
}
