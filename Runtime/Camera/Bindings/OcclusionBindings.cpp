// The natives of the managed OcclusionArea and OcclusionPortal. A null or destroyed self raises
// NullReferenceException in the generated entry before these run. The area's box is copied as the
// script gives it (negative sizes included); the portal's setter goes through SetOpen, so an indexed
// portal's culling state changes at once.
//
// Main thread, like every script.

#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

void OcclusionArea_CUSTOM_INTERNAL_get_center(OcclusionArea& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void OcclusionArea_CUSTOM_INTERNAL_set_center(OcclusionArea& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

void OcclusionArea_CUSTOM_INTERNAL_get_size(OcclusionArea& self, Vector3f* value)
{
    *value = self.GetSize();
}

void OcclusionArea_CUSTOM_INTERNAL_set_size(OcclusionArea& self, const Vector3f* value)
{
    self.SetSize(*value);
}

bool OcclusionPortal_Get_Custom_PropOpen(OcclusionPortal& self)
{
    return self.GetOpen();
}

void OcclusionPortal_Set_Custom_PropOpen(OcclusionPortal& self, uint8_t value)
{
    self.SetOpen(value != 0);
}
