// The natives of the managed class NavMeshObstacle: its shape, size and carving settings read in
// place and set through the obstacle, which clamps radius and height and marks shape changes for
// the carving pass. Sizes and heights cross as full lengths while the obstacle keeps half extents.
// A null or destroyed obstacle never reaches them (the registered entries raise first). Managed
// bools arrive as a byte, any non-zero one meaning true. Main thread.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"

#include <cstdint>

float NavMeshObstacle_Get_Custom_PropHeight(NavMeshObstacle& self)
{
    return 2.0f * self.GetExtents().y;
}

void NavMeshObstacle_Set_Custom_PropHeight(NavMeshObstacle& self, float value)
{
    self.SetHeight(value);
}

float NavMeshObstacle_Get_Custom_PropRadius(NavMeshObstacle& self)
{
    return self.GetExtents().x;
}

void NavMeshObstacle_Set_Custom_PropRadius(NavMeshObstacle& self, float value)
{
    self.SetRadius(value);
}

void NavMeshObstacle_CUSTOM_INTERNAL_get_velocity(NavMeshObstacle& self, Vector3f* value)
{
    *value = self.GetVelocity();
}

void NavMeshObstacle_CUSTOM_INTERNAL_set_velocity(NavMeshObstacle& self, const Vector3f* value)
{
    self.SetVelocity(*value);
}

bool NavMeshObstacle_Get_Custom_PropCarving(NavMeshObstacle& self)
{
    return self.GetCarving();
}

void NavMeshObstacle_Set_Custom_PropCarving(NavMeshObstacle& self, uint8_t value)
{
    self.SetCarving(value != 0);
}

bool NavMeshObstacle_Get_Custom_PropCarveOnlyStationary(NavMeshObstacle& self)
{
    return self.GetCarveOnlyStationary();
}

void NavMeshObstacle_Set_Custom_PropCarveOnlyStationary(NavMeshObstacle& self, uint8_t value)
{
    self.SetCarveOnlyStationary(value != 0);
}

float NavMeshObstacle_Get_Custom_PropCarvingMoveThreshold(NavMeshObstacle& self)
{
    return self.GetMoveThreshold();
}

void NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold(NavMeshObstacle& self, float value)
{
    self.SetMoveThreshold(value);
}

float NavMeshObstacle_Get_Custom_PropCarvingTimeToStationary(NavMeshObstacle& self)
{
    return self.GetTimeToStationary();
}

void NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary(NavMeshObstacle& self, float value)
{
    self.SetTimeToStationary(value);
}

int32_t NavMeshObstacle_Get_Custom_PropShape(NavMeshObstacle& self)
{
    return self.GetShape();
}

void NavMeshObstacle_Set_Custom_PropShape(NavMeshObstacle& self, int32_t value)
{
    self.SetShape(value);
}

void NavMeshObstacle_CUSTOM_INTERNAL_get_center(NavMeshObstacle& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void NavMeshObstacle_CUSTOM_INTERNAL_set_center(NavMeshObstacle& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

void NavMeshObstacle_CUSTOM_INTERNAL_get_size(NavMeshObstacle& self, Vector3f* value)
{
    *value = self.GetExtents() * 2.0f;
}

void NavMeshObstacle_CUSTOM_INTERNAL_set_size(NavMeshObstacle& self, const Vector3f* value)
{
    self.SetExtents(*value * 0.5f);
}

void NavMeshObstacle_CUSTOM_FitExtents(NavMeshObstacle& self)
{
    self.FitExtents();
}
