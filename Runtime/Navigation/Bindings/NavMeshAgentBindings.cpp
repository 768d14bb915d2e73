// The natives of the managed class NavMeshAgent's first members: destination, motion, off-mesh
// links and whether the agent stands on the mesh. A null or destroyed agent never reaches them (the
// registered entries raise first); each passes its values to the agent's operation, which answers
// for an agent without crowd agent. Managed bools arrive as a byte, any non-zero one meaning true.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"

#include <cstdint>

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination(NavMeshAgent& self, const Vector3f* target)
{
    return self.SetDestination(*target);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_destination(NavMeshAgent& self, Vector3f* value)
{
    *value = self.GetDestination();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_destination(NavMeshAgent& self, const Vector3f* value)
{
    self.SetDestination(*value);
}

float NavMeshAgent_Get_Custom_PropStoppingDistance(NavMeshAgent& self)
{
    return self.GetStoppingDistance();
}

void NavMeshAgent_Set_Custom_PropStoppingDistance(NavMeshAgent& self, float value)
{
    self.SetStoppingDistance(value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_velocity(NavMeshAgent& self, Vector3f* value)
{
    *value = self.GetVelocity();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_velocity(NavMeshAgent& self, const Vector3f* value)
{
    self.SetVelocity(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_nextPosition(NavMeshAgent& self, Vector3f* value)
{
    *value = self.GetNextPosition();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_nextPosition(NavMeshAgent& self, const Vector3f* value)
{
    self.SetNextPosition(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_steeringTarget(NavMeshAgent& self, Vector3f* value)
{
    *value = self.GetSteeringTarget();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_desiredVelocity(NavMeshAgent& self, Vector3f* value)
{
    *value = self.GetDesiredVelocity();
}

float NavMeshAgent_Get_Custom_PropRemainingDistance(NavMeshAgent& self)
{
    return self.GetRemainingDistance();
}

float NavMeshAgent_Get_Custom_PropBaseOffset(NavMeshAgent& self)
{
    return self.GetBaseOffset();
}

void NavMeshAgent_Set_Custom_PropBaseOffset(NavMeshAgent& self, float value)
{
    self.SetBaseOffset(value);
}

bool NavMeshAgent_Get_Custom_PropIsOnOffMeshLink(NavMeshAgent& self)
{
    return self.IsOnOffMeshLink();
}

void NavMeshAgent_CUSTOM_ActivateCurrentOffMeshLink(NavMeshAgent& self, uint8_t activated)
{
    self.ActivateCurrentOffMeshLink(activated != 0);
}

OffMeshLinkData NavMeshAgent_CUSTOM_GetCurrentOffMeshLinkDataInternal(NavMeshAgent& self)
{
    OffMeshLinkData data;
    self.GetCurrentOffMeshLinkData(data);
    return data;
}

OffMeshLinkData NavMeshAgent_CUSTOM_GetNextOffMeshLinkDataInternal(NavMeshAgent& self)
{
    OffMeshLinkData data;
    self.GetNextOffMeshLinkData(data);
    return data;
}

void NavMeshAgent_CUSTOM_CompleteOffMeshLink(NavMeshAgent& self)
{
    self.CompleteOffMeshLink();
}

bool NavMeshAgent_Get_Custom_PropAutoTraverseOffMeshLink(NavMeshAgent& self)
{
    return self.GetAutoTraverseOffMeshLink();
}

void NavMeshAgent_Set_Custom_PropAutoTraverseOffMeshLink(NavMeshAgent& self, uint8_t value)
{
    self.SetAutoTraverseOffMeshLink(value != 0);
}

bool NavMeshAgent_Get_Custom_PropIsOnNavMesh(NavMeshAgent& self)
{
    return self.IsOnNavMesh();
}
